#pragma once

// The fiscal-document service's configuration tree, the reply of the TEF configuration job.
// It carries the certificate and mail passwords of every store: they are read into memory and
// never written back out by ToJsonString, nor quoted in an error message.

#include "dataplatform/TModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dataplatform
{

class TPath : public TModel
{
public:
    std::string FDFe;
    std::string FBalance;

protected:
    void DescribeFields(ModelFields &f) override;
};

class TWebService : public TModel
{
public:
    std::string FUF;
    std::string FEnvironment;
    std::int32_t FWaitReturn = 0;
    std::int32_t FAttempts = 0;
    std::int32_t FAttemptsInterval = 0;
    std::int32_t FTimeOut = 0;
    std::string FSSLType;

protected:
    void DescribeFields(ModelFields &f) override;
};

class TCertificate : public TModel
{
public:
    std::string FFileName;
    std::string FPassword; // secret: written out as ""
    std::string FSerial;
    std::string FSSLlib;
    std::string FSSLCryptLib;
    std::string FSSLHttpLib;
    std::string FSSLXmlSignLib;

protected:
    void DescribeFields(ModelFields &f) override;
};

// A store's fiscal-document settings.
class TDFe : public TModel
{
public:
    std::string FEnterprise;
    std::string FIssueType;
    std::string FIdToken;
    std::string FToken;
    std::string FDANFEType;
    std::string FDANFETemplate;
    std::string FDANFCETemplate;
    std::unique_ptr<TWebService> FWebService;
    std::unique_ptr<TCertificate> FCertificate;

protected:
    void DescribeFields(ModelFields &f) override;
};

class TTEFIssuer : public TModel
{
public:
    std::string FCode;
    std::string FName;
    std::string FCorporateCode;

protected:
    void DescribeFields(ModelFields &f) override;
};

// A store's TEF settings.
class TTEF : public TModel
{
public:
    std::string FEnterprise;
    std::string FGP; // name of a TEF manager
    bool FGPAuto = false;
    bool FMultiCards = false;
    std::int32_t FWaitSleep = 0;
    std::int32_t FSTS = 0;
    std::vector<TTEFIssuer> FIssuer;

protected:
    void DescribeFields(ModelFields &f) override;
};

class TBinding : public TModel
{
public:
    std::string FName;
    std::int32_t FPort = 0;

protected:
    void DescribeFields(ModelFields &f) override;
};

class TSMTP : public TModel
{
public:
    std::string FFromName;
    std::string FHost;
    std::int32_t FPort = 0;
    std::string FUser;
    std::string FPassword; // secret: written out as ""
    bool FSecureSSL = false;
    bool FSecureTLS = false;
    bool FReadConfirmation = false;
    std::string FSubject;
    std::string FBody;

protected:
    void DescribeFields(ModelFields &f) override;
};

class TSchedule : public TModel
{
public:
    std::string FName;
    std::string FTime;
    std::string FModule;
    std::string FProc;

protected:
    void DescribeFields(ModelFields &f) override;
};

class TTriggers : public TModel
{
public:
    std::int32_t FInterval = 0;
    std::vector<TSchedule> FSchedules;

protected:
    void DescribeFields(ModelFields &f) override;
};

class TJobs : public TModel
{
public:
    std::unique_ptr<TPath> FPath;
    std::vector<TDFe> FDFe;
    std::vector<TTEF> FTEF;
    std::vector<TBinding> FBindings;
    std::unique_ptr<TTriggers> FTriggers;
    std::unique_ptr<TSMTP> FSMTP;

    // The service's reply text read into a tree. A text that is not a JSON object raises
    // "The input value is not a valid Object"; a value of the wrong kind raises without quoting it.
    static TJobs FromReply(std::string_view text);

    // The first entry of the store (ASCII letter case aside); an empty entry when none matches.
    const TDFe &GetDFe(std::string_view Enterprise) const;
    const TTEF &GetTEF(std::string_view Enterprise) const;

protected:
    void DescribeFields(ModelFields &f) override;
};

} // namespace dataplatform
