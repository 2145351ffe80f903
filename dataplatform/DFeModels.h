#pragma once

// The parameter and reply models of the fiscal-document service's NFC-e jobs. Each model lists
// its fields once, in wire order; a parameter's inherited "enterprise" is its last key.

#include "dataplatform/TJobRequest.h"
#include "fiscal/nfConversao.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dataplatform
{

class TDFeNatureOperation : public TModel
{
public:
    std::int32_t FId = 0;
    std::string FName;

protected:
    void DescribeFields(ModelFields &f) override;
};

// The issuer as the sale screen holds it (filled from the data service's "viewemitente").
class TDFeIssuer : public TModel
{
public:
    std::int32_t FID = 0;
    std::string FCorporateCode; // CNPJ
    std::string FIE;
    std::string FName;
    std::string FTrade;
    std::string FPhone;
    std::int32_t FZipCode = 0;
    std::string FStreet;
    std::string FNumber;
    std::string FComplement;
    std::string FNeighborhood;
    std::int32_t FCodeCity = 0;
    std::string FCity;
    std::string FState;
    std::int32_t FCRT = 0;

protected:
    void DescribeFields(ModelFields &f) override;
};

// The NFC-e's recipient.
class TDFeCustomer : public TModel
{
public:
    std::string FCorporateCode; // CPF or CNPJ
    std::string FIE;
    std::string FName;
    std::string FPhone;
    std::int32_t FZipCode = 0;
    std::string FStreet;
    std::string FNumber;
    std::string FComplement;
    std::string FNeighborhood;
    std::int32_t FCodeCity = 0;
    std::string FCity;
    std::string FState;

protected:
    void DescribeFields(ModelFields &f) override;
};

// One item of the sale.
class TDFeProduct : public TModel
{
public:
    std::int32_t FId = 0;
    std::string FEAN;
    std::string FName;
    std::string FNCM;
    std::string FCFOP;
    std::string FUnity;
    std::int32_t FAmmount = 0; // whole quantity
    double FPrice = 0;
    std::string FCEST;
    std::string FCST;
    double FICMS = 0;
    std::int32_t FOrigin = 0;

protected:
    void DescribeFields(ModelFields &f) override;
};

// One payment of the sale; the three codes travel as their values' identifiers ("fpDinheiro").
class TPaymentForm : public TModel
{
public:
    fiscal::TnfFormaPagamento FPayment = fiscal::fpDinheiro;
    double FValue = 0;
    fiscal::TtpIntegra FInt = fiscal::tiNaoInformado;
    std::string FCNPJ; // the card acquirer's
    fiscal::TnfBandeiraCartao FBand = fiscal::bcVisa;
    std::string FAut; // the card's authorisation code

protected:
    void DescribeFields(ModelFields &f) override;
};

using TArrayDFeProduct = std::vector<TDFeProduct>;
using TPaymentCollection = std::vector<TPaymentForm>;

// Parameter of "CreateNFCe".
class TDFeParam : public TBasicParam
{
public:
    std::int32_t FNumber = 0;
    std::int32_t FLot = 0;
    std::unique_ptr<TDFeNatureOperation> FNatureOperation;
    std::unique_ptr<TDFeIssuer> FIssuer;
    std::unique_ptr<TDFeCustomer> FCustomer; // none: a sale to an unidentified consumer
    TArrayDFeProduct FProducts;
    TPaymentCollection FPayment;
    std::string FObs;
    std::int32_t FCashier = 0;
    std::int32_t FCustomerID = 0;
    std::int32_t FSalerID = 0;
    std::int32_t FIssuerID = 0;
    std::string FCancelMotive;

protected:
    void DescribeFields(ModelFields &f) override;
};

// Parameter of "Cancel".
class TDFeCancelParam : public TBasicParam
{
public:
    std::string FKey;
    std::string FProtocol;
    std::string FJustify;

protected:
    void DescribeFields(ModelFields &f) override;
};

// Parameter of "SendMail".
class TDFeMailParam : public TBasicParam
{
public:
    std::string FKey;
    std::string FAddress;
    std::int32_t FMonth = 0;
    std::int32_t FYear = 0;

protected:
    void DescribeFields(ModelFields &f) override;
};

// Parameter of "ListXML" and "ListEventXML": the issuer's documents of one month.
class TDFeListXMLParam : public TBasicParam
{
public:
    std::string FCorporateCode;
    std::int32_t FMonth = 0;
    std::int32_t FYear = 0;

protected:
    void DescribeFields(ModelFields &f) override;
};

// Reply of "CreateNFCe", "Cancel", "Status" and "SendMail".
class TDFeBasicResponse : public TModel
{
public:
    std::int32_t FStat = 0; // the service's status code (100 authorised, 135 cancelled...)
    std::string FMotive;
    std::string FKey; // access key
    std::string FProtocol;
    double FTotal = 0;

protected:
    void DescribeFields(ModelFields &f) override;
};

// One NFC-e of a month's list.
class TDFeFileXML : public TModel
{
public:
    std::int32_t FNumber = 0;
    std::string FKey;
    std::string FNatOp;
    std::int32_t FModel = 0;
    std::int32_t FSerie = 0;
    // The emission's date and time as the service states them: a zone written after the time is
    // not applied, so an NFC-e of 31 March at 22:30 stays in March.
    platform::TDateTime FDate = 0;
    std::string FIssuerCorporateCode;
    std::string FIssuerName;
    std::string FIssuerTrade;
    std::string FIssuerState;
    std::string FCustomerCorporateCode;
    std::string FCustomerName;
    std::string FCustomerState;
    double FTotalBC = 0;
    double FTotalICMS = 0;
    double FTotalBCST = 0;
    double FTotalST = 0;
    double FTotalProduct = 0;
    double FTotalFreight = 0;
    double FTotalSec = 0;
    double FTotalDisc = 0;
    double FTotalII = 0;
    double FTotalIPI = 0;
    double FTotalPIS = 0;
    double FTotalCOFINS = 0;
    double FTotalOther = 0;
    double FTotalNF = 0;
    std::string FStatus;
    std::string FProtocol;

    // The service states an authorised NFC-e by "Autorizado" in its status text.
    bool Autorizada() const { return FStatus.find("Autorizado") != std::string::npos; }

protected:
    void DescribeFields(ModelFields &f) override;
};

using TArrayDFeFileXML = std::vector<TDFeFileXML>;

// Reply of "ListXML".
class TDFeListXMLResponse : public TModel
{
public:
    std::int32_t FStat = 0;
    std::string FMotive;
    TArrayDFeFileXML FList;

protected:
    void DescribeFields(ModelFields &f) override;
};

// One event (a cancellation, say) of a month's list.
class TDFeEventFileXML : public TModel
{
public:
    std::string FKey;
    std::string FDescription;
    std::string FProtocol;
    std::string FJustify;

protected:
    void DescribeFields(ModelFields &f) override;
};

using TArrayDFeEventFileXML = std::vector<TDFeEventFileXML>;

// Reply of "ListEventXML".
class TDFeEventListXMLResponse : public TModel
{
public:
    std::int32_t FStat = 0;
    std::string FMotive;
    TArrayDFeEventFileXML FList;

protected:
    void DescribeFields(ModelFields &f) override;
};

// The status code a job's reply states: its "stat" when that is a whole number from 1 up to the
// largest 32-bit one. Nothing when the reply is no object, has no "stat" (in any case of its
// letters) or holds anything else there (text, null, a fraction, 0, a negative number, a number
// beyond 32 bits): such a reply does not say what the service did with the job.
std::optional<std::int32_t> serviceStatus(const Json &reply);

// A date-time text of the service read as the wall-clock value it states, any zone after the
// time ignored ("2024-03-31T22:30:00-03:00" is 31 March, 22:30). Raises platform::EConvertError.
platform::TDateTime wallClockDateTime(std::string_view text);

} // namespace dataplatform
