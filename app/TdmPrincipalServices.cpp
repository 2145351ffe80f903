/*
 * Connects the data module to two services. Through the data service it reads and patches the
 * NFC-e counter, patches orders with their document number, and reads and posts customers, using
 * lookup views pointed at one record each. Through the fiscal-document service it sends jobs to
 * emit, cancel, query status, mail, list documents and events, and download XML. Numbering merges
 * the service's counter with the local UsedNumbers journal, which also holds orders whose patch is
 * pending until ReenviarPedidos succeeds. ListarXML and ListarEventosXML fill tbNFCe and
 * tbEventos; AtualizarLista then marks cancelled rows and needs both filled first.
 */
#include "app/TdmPrincipalServices.h"

#include "app/MessageBoxes.h"
#include "app/emission/ServiceErrorText.h"
#include "app/TdmPrincipalPrint.h"
#include "app/TempDataFile.h"
#include "app/emission/UsedNumbers.h"
#include "danfe/ModuleDFe.h"
#include "dataplatform/TJobRequest.h"
#include "fiscal/FisUtil.h"
#include "fiscal/NFeKeys.h"
#include "platform/Http.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace app
{

using dataplatform::Json;
using dataplatform::TCorvaleView;
using dataplatform::TCustomer;
using dataplatform::TDFeBasicResponse;

namespace
{

// Sent as the "route" parameter alongside the four values it names.
constexpr const char *CompareRoute = "compare/:db/:model/:attribute/:value";

void setParam(TCorvaleView &view, const char *name, const std::string &value)
{
    // Reuses an existing parameter so that repeated lookups on the same view do not add
    // duplicates.
    dataplatform::TParam *p = view.Params().FindParam(name);
    (p ? *p : view.Params().Add(name)).SetAsString(value);
}

// Points a lookup view at one record of a model and fetches it; false when no answer came.
bool compare(TCorvaleView &view, const std::string &db, const std::string &model,
             const std::string &attribute, const std::string &value)
{
    // Clears the previous record and parameters first, so a failed reload cannot leave an older
    // record looking like the answer.
    view.EmptyDataSet();
    view.Clear();
    setParam(view, "route", CompareRoute);
    setParam(view, "db", db);
    setParam(view, "model", model);
    setParam(view, "attribute", attribute);
    setParam(view, "value", value);
    return view.Reload();
}

std::string text(platform::MemTable &table, const char *field)
{
    return table.FieldByName(field).AsString();
}

// A data-service request body: {"message": ..., "data": [record]}, built by the JSON library so
// that whatever a name holds is stored as typed.
std::string requestBody(const char *message, Json record)
{
    // For ("Patch", {"nfce":5}) the body holds message "Patch" and data [{"nfce":5}].
    Json body = Json::object();
    body["message"] = message;
    body["data"] = Json::array({std::move(record)});
    return dataplatform::jsonText(body);
}

} // namespace

// --- Data service ----------------------------------------------------------------------------

dataplatform::TDB &TdmPrincipalServices::dataClient()
{
    // Without a settings file the connection may never have been made: make its client now
    // (the probe's outcome does not matter to the request that follows).
    if (!Connection.DB())
        Connection.SetConnected(true);
    return *Connection.DB();
}

std::string TdmPrincipalServices::failureText(const Json &reply)
{
    // The service's refusal is its reply; when no reply came, the last reply text belongs to an
    // earlier request, so say what went wrong with this one instead.
    dataplatform::TDB &db = dataClient();
    if (reply.is_object() && !reply.empty())
        return db.LastMessage();
    return db.LastError().empty() ? db.LastMessage() : db.LastError();
}

// Gives the next number as one more than the larger of the service's counter and the journal's
// highest for the CNPJ. A caller that has already read the journal passes it to avoid a second
// read.
std::int32_t TdmPrincipalServices::GetNumero(const std::string &FCNPJ, const UsedNumbers::Contents *journal)
{
    // Cleared on every call, so a 0 returned with no reason means neither source knew a number.
    FSemNumeroMotivo.clear();
    const std::optional<std::int32_t> remembered = journal ? journal->highest(FCNPJ) : UsedNumbers().highest(FCNPJ);
    std::optional<std::int32_t> counter;
    bool semRegistro = false;
    try {
        if (compare(rvDFeConfig, "suporte", "dfeconfig", "cnpj", FCNPJ)) {
            // An answer without the issuer's settings record holds no counter: number 1 would be
            // a guess, and a wrong one for any issuer that has ever emitted.
            semRegistro = rvDFeConfig.IsEmpty();
            if (!semRegistro)
                counter = rvDFeConfig.FieldByName("nfce").AsInteger();
        }
    } catch (const std::exception &) {
        // A record that does not read is no counter: the sale goes on from what is remembered.
        rvDFeConfig.EmptyDataSet();
        counter.reset();
    }
    // A counter out of range, such as -3, is treated as no answer.
    if (counter && (*counter < 0 || *counter > UsedNumbers::MaxNumber))
        counter.reset();
    // Only a counter past what is remembered changes the journal.
    if (counter && *counter > 0 && *counter > remembered.value_or(0))
        LembrarNumero(FCNPJ, *counter);
    // Counter 41 with remembered 45 gives 46; counter 50 with remembered 45 records 50 and gives
    // 51.
    const std::int32_t last = counter ? std::max(*counter, remembered.value_or(0)) : remembered.value_or(0);
    // The reason is set only for a missing record; an unreachable service with an empty journal
    // returns 0 with no reason.
    if (!counter && !remembered) {
        if (semRegistro)
            FSemNumeroMotivo = "Não foi possível obter o número da NFC-e: o serviço de dados não tem o registro "
                               "de configuração fiscal (dfeconfig) do CNPJ " +
                               FCNPJ + ".";
        return 0;
    }
    // At MaxNumber the next number would exceed what the NFC-e admits.
    if (last >= UsedNumbers::MaxNumber) {
        FSemNumeroMotivo = "Não foi possível obter o número da NFC-e: o último número usado (" +
                           std::to_string(last) + ") é o maior que a NFC-e admite.";
        return 0;
    }
    return last + 1;
}

bool TdmPrincipalServices::LerContador(const std::string &FCNPJ, std::int32_t &FID, std::int32_t &FNumero)
{
    try {
        // FID and FNumero are written before the check, so a record with id 0 returns false with
        // its values already in them.
        if (compare(rvDFeConfig, "suporte", "dfeconfig", "cnpj", FCNPJ) && !rvDFeConfig.IsEmpty()) {
            FID = rvDFeConfig.FieldByName("id").AsInteger();
            FNumero = rvDFeConfig.FieldByName("nfce").AsInteger();
            return FID != 0;
        }
    } catch (const std::exception &) {
        // A record that does not read is no counter.
    }
    // Reached on no answer, a missing record or a read failure; leaves the view empty for the next
    // lookup.
    rvDFeConfig.EmptyDataSet();
    return false;
}

void TdmPrincipalServices::LembrarNumero(const std::string &FCNPJ, std::int32_t number, std::int32_t series)
{
    try {
        // A journal write that fails is shown as a notice and not raised, so the caller goes on.
        UsedNumbers().record(FCNPJ, number, series);
    } catch (const std::exception &e) {
        Aviso(e.what());
    }
}

bool TdmPrincipalServices::AtualizarNumero(std::int32_t FNumero, std::int32_t FID)
{
    // Patches only the counter field of record FID; a refusal is shown and returned as false.
    const std::string body = requestBody("Patch", Json{{"nfce", FNumero}});
    dataplatform::TDB &db = dataClient();
    bool result = false;
    const Json reply = db.Patch("standard/suporte/dfeconfig/" + std::to_string(FID), body, result);
    if (!result)
        Aviso(failureText(reply));
    return result;
}

bool TdmPrincipalServices::AtualizarPedido(const std::string &FPedido, std::int32_t FNumero, std::string &motivo)
{
    // The enterprise is lower-cased and both segments are percent-encoded.
    const std::string route = "standard/" + platform::percentEncode(platform::asciiLower(FEnterprise)) +
                              "/pedidosmestre/" + platform::percentEncode(FPedido);
    // Request failures reach the caller as motivo and false, never as an exception.
    try {
        dataplatform::TDB &db = dataClient();
        bool result = false;
        const Json reply = db.Patch(route, requestBody("Patch", Json{{"dfe", FNumero}}), result);
        if (!result)
            motivo = failureText(reply);
        return result;
    } catch (const std::exception &e) {
        motivo = e.what();
        return false;
    }
}

void TdmPrincipalServices::ReenviarPedidos()
{
    const std::string loja = platform::asciiLower(FEnterprise);
    // Only orders the service accepted are released; refused ones stay held for the next call, and
    // motivo is dropped.
    for (const UsedNumbers::HeldOrder &held : UsedNumbers().heldOrders(loja)) {
        std::string motivo;
        if (!AtualizarPedido(held.order, held.number, motivo))
            continue;
        try {
            UsedNumbers().releaseOrder(loja, held.order);
        } catch (const std::exception &e) {
            Aviso(e.what());
        }
    }
}

std::int32_t TdmPrincipalServices::PedidoRetido(const std::string &FPedido, bool *emVenda) const
{
    const std::string loja = platform::asciiLower(FEnterprise);
    // Reads the journal once and answers both searches from that copy.
    const UsedNumbers::Contents journal = UsedNumbers().read();
    if (emVenda)
        *emVenda = false;
    // Held orders are searched first, with emVenda false; orders found only in the sale records
    // set it true. It returns 0 when neither has the order.
    for (const UsedNumbers::HeldOrder &held : journal.heldOrders(loja))
        if (held.order == FPedido)
            return held.number;
    for (const UsedNumbers::HeldOrder &held : journal.ordersInRecords(loja)) {
        if (held.order == FPedido) {
            if (emVenda)
                *emVenda = true;
            return held.number;
        }
    }
    return 0;
}

void TdmPrincipalServices::AvisosDoDiario()
{
    // takeNotices empties the journal's notices, so each one is shown once.
    for (const std::string &notice : UsedNumbers().takeNotices())
        Aviso(notice);
}

TCustomer TdmPrincipalServices::GetCliente(const std::string &FCpfCnpj)
{
    TCustomer c;
    // Offline, or with no matching record, the customer stays default-built.
    if (!FOnLine)
        return c;
    // The lookup's result is not checked; an empty view decides instead.
    compare(rvCliente, platform::asciiLower(FEnterprise), "cliente", "cpfcnpj", FCpfCnpj);
    // Only customers whose "ativo" is exactly "SIM" are returned.
    if (rvCliente.IsEmpty() || text(rvCliente, "ativo") != "SIM")
        return c;
    c.FID = rvCliente.FieldByName("id").AsInteger();
    c.FCPFCNPJ = text(rvCliente, "cpfcnpj");
    c.FIE = text(rvCliente, "ie");
    c.FName = text(rvCliente, "nome");
    c.FPhone = text(rvCliente, "telefone");
    c.FStreet = text(rvCliente, "logradouro");
    c.FNumber = text(rvCliente, "numero");
    c.FComplement = text(rvCliente, "complemento");
    c.FNeighborhood = text(rvCliente, "bairro");
    c.FCity = text(rvCliente, "cidade");
    c.FEMail = text(rvCliente, "email");
    // A zero city code or a ZIP that does not read as a positive number, such as "00000000",
    // leaves those fields unset.
    if (const std::int32_t city = rvCliente.FieldByName("codigoCidade").AsInteger(); city != 0)
        c.FCityCode = city;
    if (platform::strToIntDef(text(rvCliente, "cep"), 0) > 0)
        c.FZipCode = text(rvCliente, "cep");
    c.FState = text(rvCliente, "uf");
    return c;
}

TCustomer TdmPrincipalServices::GetClienteNFCe(const std::string &FCpfCnpj)
{
    TCustomer c;
    if (!FOnLine)
        return c;
    // Reads the NFC-e customer model, whose fields have English names, and has no active check.
    compare(rvClienteNFCe, platform::asciiLower(FEnterprise), "clientenfce", "cpfcnpj", FCpfCnpj);
    if (rvClienteNFCe.IsEmpty())
        return c;
    c.FID = rvClienteNFCe.FieldByName("id").AsInteger();
    c.FCPFCNPJ = text(rvClienteNFCe, "cpfcnpj");
    c.FIE = text(rvClienteNFCe, "ie");
    c.FName = text(rvClienteNFCe, "name");
    c.FPhone = text(rvClienteNFCe, "phone");
    c.FStreet = text(rvClienteNFCe, "street");
    c.FNumber = text(rvClienteNFCe, "number");
    c.FComplement = text(rvClienteNFCe, "complement");
    c.FNeighborhood = text(rvClienteNFCe, "neighborhood");
    c.FCity = text(rvClienteNFCe, "city");
    c.FEMail = text(rvClienteNFCe, "email");
    if (const std::int32_t city = rvClienteNFCe.FieldByName("cityCode").AsInteger(); city != 0)
        c.FCityCode = city;
    if (platform::strToIntDef(text(rvClienteNFCe, "zipCode"), 0) > 0)
        c.FZipCode = text(rvClienteNFCe, "zipCode");
    c.FState = text(rvClienteNFCe, "state");
    return c;
}

bool TdmPrincipalServices::PostClienteNFCe(const TCustomer &ACustomer)
{
    const std::string body = requestBody("Insert", Json{{"name", ACustomer.FName},
                                                        {"phone", ACustomer.FPhone},
                                                        {"cpfcnpj", ACustomer.FCPFCNPJ},
                                                        {"email", ACustomer.FEMail}});
    dataplatform::TDB &db = dataClient();
    bool result = false;
    const std::string route =
        "standard/" + platform::percentEncode(platform::asciiLower(FEnterprise)) + "/clientenfce";
    const Json reply = db.Post(route, body, result);
    // On success the NFC-e customer view is reloaded; on failure a warning is shown and false is
    // returned.
    if (result)
        rvClienteNFCe.Reload();
    else
        messageBoxes().warning(failureText(reply));
    return result;
}

// --- Fiscal-document service -------------------------------------------------------------------

dataplatform::TJobRequest TdmPrincipalServices::job(const std::string &proc,
                                                    const dataplatform::TModel &param, long readTimeOut) const
{
    dataplatform::TJobRequest j;
    j.FHost = FHostDFe;
    // A port that is not a number becomes 0.
    j.FPort = platform::strToIntDef(FPortDFe, 0);
    j.Module().FName = "nfce";
    j.Module().FProc = proc;
    j.Module().FParam = param.ToJsonString();
    j.ReadTimeOut = readTimeOut;
    // The connect timeout never exceeds the read timeout: a 5000 ms read caps the connect at 5000
    // ms.
    j.ConnectTimeOut = std::min(j.ConnectTimeOut, readTimeOut);
    return j;
}

dataplatform::TDFeParam TdmPrincipalServices::ParametroDFe(std::int32_t FNumero,
                                                          const dataplatform::TDFeIssuer &FEmitente,
                                                          const dataplatform::TDFeCustomer *FCliente,
                                                          const std::vector<dataplatform::TDFeProduct> &FProdutos,
                                                          const std::vector<dataplatform::TPaymentForm> &FPagamento,
                                                          const std::string &FObs) const
{
    dataplatform::TDFeParam param;
    param.FEnterprise = FEnterprise;
    param.FNumber = FNumero;
    // Every emission goes out as lot 0 with nature "VENDA", and the issuer is copied. The customer
    // is included only when given.
    param.FLot = 0;
    param.FNatureOperation = std::make_unique<dataplatform::TDFeNatureOperation>();
    param.FNatureOperation->FName = "VENDA";
    param.FIssuer = std::make_unique<dataplatform::TDFeIssuer>(FEmitente);
    if (FCliente)
        param.FCustomer = std::make_unique<dataplatform::TDFeCustomer>(*FCliente);
    param.FProducts = FProdutos;
    param.FPayment = FPagamento;
    param.FObs = FObs;
    return param;
}

EmissionReply TdmPrincipalServices::CriarDFe(std::int32_t FNumero, const dataplatform::TDFeIssuer &FEmitente,
                                             const dataplatform::TDFeCustomer *FCliente,
                                             const std::vector<dataplatform::TDFeProduct> &FProdutos,
                                             const std::vector<dataplatform::TPaymentForm> &FPagamento,
                                             const std::string &FObs)
{
    dataplatform::TDFeParam param;
    try {
        param = ParametroDFe(FNumero, FEmitente, FCliente, FProdutos, FPagamento, FObs);
    } catch (const std::exception &e) {
        EmissionReply r;
        r.outcome = EmissionReply::Outcome::NotDelivered;
        r.FStat = -1;
        r.FMotive = "Erro: " + serviceErrorText(e);
        return r;
    }
    return EnviarDFe(param);
}

EmissionReply TdmPrincipalServices::EnviarDFe(const dataplatform::TDFeParam &param)
{
    using Outcome = EmissionReply::Outcome;
    // Each failure shares FStat -1 and a motive starting "Erro: ".
    const auto failed = [](Outcome outcome, const std::string &what) {
        EmissionReply r;
        r.outcome = outcome;
        r.FStat = -1;
        r.FMotive = "Erro: " + what;
        return r;
    };
    std::string text;
    try {
        dataplatform::TJobRequest j = job("CreateNFCe", param, EmissionReadTimeOutMs);
        // The emission goes to the port of the "Port" setting.
        j.FPort = platform::strToIntDef(FPort, 0);
        text = j.Execute();
    } catch (const platform::EHttpError &e) {
        // The HTTP error tells whether the request reached the service; only one that never
        // arrived is NotDelivered.
        return failed(e.delivered() ? Outcome::Unknown : Outcome::NotDelivered, serviceErrorText(e));
    } catch (const std::exception &e) {
        // Also an HTTP failure status: a gateway may answer so after the service has acted.
        return failed(Outcome::Unknown, serviceErrorText(e));
    }

    // From here the job reached the service: a reply that does not say what it did is unknown.
    dataplatform::Json doc;
    try {
        // A parse failure leaves doc non-object, which the next check turns into Unknown.
        doc = dataplatform::parseJson(text);
    } catch (const std::exception &) {
    }
    if (!doc.is_object())
        return failed(Outcome::Unknown, "resposta inválida (The input value is not a valid Object)");
    // A reply without a status is Unknown; its first 200 characters go into the motive.
    if (!dataplatform::serviceStatus(doc))
        return failed(Outcome::Unknown, "resposta inválida (a resposta do serviço não informa a situação da NFC-e: " +
                                            platform::copy(text, 1, 200) + ")");
    EmissionReply reply;
    try {
        reply.FromJson(doc);
    } catch (const std::exception &e) {
        return failed(Outcome::Unknown, serviceErrorText(e));
    }
    // The status from the reply overrides whatever FromJson put in FStat.
    reply.FStat = *dataplatform::serviceStatus(doc);
    return reply;
}

void TdmPrincipalServices::Cancelar()
{
    // Acts only on the current row of the list, and only when it is authorised.
    if (!tbNFCe.Active() || tbNFCe.IsEmpty() || platform::asciiUpper(text(tbNFCe, "Status")) != "AUTORIZADO")
        return;
    std::string justificativa;
    // Asks until the justification has at least 15 characters counted in UTF-8; cancelling the
    // dialog abandons the whole cancellation.
    do {
        if (!messageBoxes().inputQuery("Cancelamento de NFC-e", "Justificativa", justificativa))
            return;
    } while (platform::utf8Length(justificativa) < 15);

    dataplatform::TDFeCancelParam param;
    param.FEnterprise = FEnterprise;
    param.FKey = text(tbNFCe, "Chave");
    param.FProtocol = text(tbNFCe, "Protocolo");
    param.FJustify = platform::asciiUpper(justificativa);
    const auto reply =
        dataplatform::readReply<TDFeBasicResponse>(job("Cancel", param, CancelReadTimeOutMs).Execute());
    // A cancellation counts only for the NFC-e it names.
    const std::string chave = fiscal::FisUtil::OnlyNumber(reply.FKey);
    // Status 135 or 155 counts as cancelled only when the reply's digits form the key that was
    // sent.
    if ((reply.FStat == 135 || reply.FStat == 155) && !fiscal::NFeKeys{chave, false, {}}.isOf(param.FKey))
        messageBoxes().warning("O cancelamento da NFC-e " + param.FKey +
                               " não foi confirmado: a resposta do serviço de documentos fiscais traz " +
                               (chave.empty() ? std::string("nenhuma chave") : "a chave " + chave) +
                               ". Confira os eventos da NFC-e na lista.\n" + std::to_string(reply.FStat) +
                               " - " + reply.FMotive);
    else if (reply.FStat == 135 || reply.FStat == 155)
        Aviso(CanceladaComSucesso);
    else
        messageBoxes().warning("A NFC-e não foi cancelada.\n" + std::to_string(reply.FStat) + " - " +
                               reply.FMotive);
}

std::string TdmPrincipalServices::DFeStatus()
{
    dataplatform::TBasicParam param;
    param.FEnterprise = FEnterprise;
    // Returns only the reply's motive text; request failures raise.
    return dataplatform::readReply<TDFeBasicResponse>(job("Status", param, QueryReadTimeOutMs).Execute())
        .FMotive;
}

std::string TdmPrincipalServices::EnviarMail(const std::string &FKey, const std::string &FMail,
                                             std::int32_t FMonth, std::int32_t FYear)
{
    dataplatform::TDFeMailParam param;
    param.FEnterprise = FEnterprise;
    param.FKey = FKey;
    param.FAddress = FMail;
    param.FMonth = FMonth;
    param.FYear = FYear;
    // Month and year are passed as given, together with the key.
    return dataplatform::readReply<TDFeBasicResponse>(job("SendMail", param, QueryReadTimeOutMs).Execute())
        .FMotive;
}

dataplatform::TDFeListXMLParam TdmPrincipalServices::listParam(const std::string &corporateCode,
                                                               std::int32_t ano, std::int32_t mes) const
{
    dataplatform::TDFeListXMLParam param;
    param.FEnterprise = FEnterprise;
    param.FCorporateCode = corporateCode;
    param.FYear = ano;
    param.FMonth = mes;
    return param;
}

void TdmPrincipalServices::ListarXML(const std::string &FCorporateCode, const std::string &FAno,
                                     std::int32_t FMes)
{
    // Request or reply failures raise before the table is touched.
    const auto reply = dataplatform::readReply<dataplatform::TDFeListXMLResponse>(
        job("ListXML", listParam(FCorporateCode, platform::strToInt(FAno), FMes), QueryReadTimeOutMs).Execute());
    tbNFCe.DisableControls();
    // On a failure the row being added is cancelled and the rest rethrown; rows already posted
    // remain.
    try {
        tbNFCe.EmptyDataSet();
        for (const auto &doc : reply.FList) {
            tbNFCe.Append();
            tbNFCe.FieldByName("Numero").SetAsInteger(doc.FNumber);
            // Emissao keeps the whole-day part of the date value; DataHora keeps it whole.
            tbNFCe.FieldByName("Emissao").SetAsDateTime(std::floor(doc.FDate));
            tbNFCe.FieldByName("DataHora").SetAsFloat(doc.FDate);
            tbNFCe.FieldByName("CPFCNPJ").SetAsString(doc.FCustomerCorporateCode);
            tbNFCe.FieldByName("Cliente").SetAsString(doc.FCustomerName);
            tbNFCe.FieldByName("UF").SetAsString(doc.FCustomerState);
            // Unauthorised documents leave Status at the field's default, which Cancelar and
            // AtualizarLista check.
            if (doc.Autorizada())
                tbNFCe.FieldByName("Status").SetAsString("AUTORIZADO");
            tbNFCe.FieldByName("Protocolo").SetAsString(doc.FProtocol);
            // The key is stored as digits only, so lookups by key match the events' keys only if
            // those are also digits.
            tbNFCe.FieldByName("Chave").SetAsString(fiscal::FisUtil::OnlyNumber(doc.FKey));
            tbNFCe.FieldByName("CD").SetAsString(doc.FIssuerTrade);
            tbNFCe.FieldByName("Total").SetAsFloat(doc.FTotalNF);
            tbNFCe.Post();
        }
    } catch (...) {
        tbNFCe.Cancel();
        tbNFCe.EnableControls();
        throw;
    }
    tbNFCe.First();
    tbNFCe.EnableControls();
}

template <typename Reply>
auto TdmPrincipalServices::listOf(const char *proc, const char *what, const std::string &corporateCode,
                                  std::int32_t ano, std::int32_t mes, long timeOutMs)
{
    const std::string text = job(proc, listParam(corporateCode, ano, mes), timeOutMs).Execute();
    const dataplatform::Json doc = dataplatform::parseJson(text);
    const auto list = doc.is_object() ? doc.find("list") : doc.end();
    // Stricter than readReply alone: the reply must be an object with status 100 and an array
    // "list"; otherwise this raises with its first 200 characters.
    if (!doc.is_object() || dataplatform::serviceStatus(doc) != 100 || list == doc.end() || !list->is_array())
        throw platform::Exception(std::string("O serviço de documentos fiscais não listou ") + what + " de " +
                                  std::to_string(mes) + "/" + std::to_string(ano) + ": " +
                                  platform::copy(text, 1, 200));
    return dataplatform::readReply<Reply>(text).FList;
}

dataplatform::TArrayDFeFileXML TdmPrincipalServices::ListarNFCe(const std::string &FCorporateCode,
                                                                std::int32_t FAno, std::int32_t FMes, long timeOutMs)
{
    return listOf<dataplatform::TDFeListXMLResponse>("ListXML", "as NFC-e", FCorporateCode, FAno, FMes, timeOutMs);
}

std::string TdmPrincipalServices::BaixarXML(const std::string &FKey, long timeOutMs)
{
    const std::string pasta = TdmPrincipalPrint::tempDataFolder();
    std::error_code erro;
    std::filesystem::create_directories(pasta, erro);
    const TempDataFile arquivo(pasta, "conferencia");
    // The CNPJ is the key's characters 7 to 20, and the period is "20" plus characters 3 to 6, as
    // in GetAnoMes.
    const std::string base = "http://" + FHostDFe + ":" + FPortDFe;
    danfe::DownloadTimeOuts timeOuts;
    timeOuts.ReadMs = timeOutMs;
    timeOuts.ConnectMs = std::min(timeOuts.ConnectMs, timeOutMs);
    // A refused download raises; the downloaded file lasts only as long as arquivo.
    if (!danfe::DownloadXML(base, FKey, arquivo.path(), platform::copy(FKey, 7, 14),
                            "20" + platform::copy(FKey, 3, 4), "DANFE", timeOuts))
        throw platform::Exception("O XML da NFC-e " + FKey + " não foi baixado.");
    std::ifstream in(arquivo.path(), std::ios::binary);
    if (!in)
        throw platform::Exception("Não foi possível ler o XML baixado da NFC-e " + FKey + ".");
    // Returns the file's bytes unchanged.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

dataplatform::TArrayDFeEventFileXML TdmPrincipalServices::ListarEventos(const std::string &FCorporateCode,
                                                                         std::int32_t FAno, std::int32_t FMes,
                                                                         long timeOutMs)
{
    return listOf<dataplatform::TDFeEventListXMLResponse>("ListEventXML", "os eventos", FCorporateCode, FAno, FMes,
                                                          timeOutMs);
}

void TdmPrincipalServices::ListarEventosXML(const std::string &FCorporateCode, const std::string &FAno,
                                            std::int32_t FMes)
{
    const auto reply = dataplatform::readReply<dataplatform::TDFeEventListXMLResponse>(
        job("ListEventXML", listParam(FCorporateCode, platform::strToInt(FAno), FMes), QueryReadTimeOutMs).Execute());
    tbEventos.DisableControls();
    // Same pattern as ListarXML: a failure cancels the open row, re-enables controls and rethrows.
    try {
        tbEventos.EmptyDataSet();
        for (const auto &event : reply.FList) {
            tbEventos.Append();
            tbEventos.FieldByName("Chave").SetAsString(event.FKey);
            tbEventos.FieldByName("Descricao").SetAsString(event.FDescription);
            tbEventos.FieldByName("Protocolo").SetAsString(event.FProtocol);
            tbEventos.FieldByName("Justificativa").SetAsString(event.FJustify);
            tbEventos.Post();
        }
    } catch (...) {
        tbEventos.Cancel();
        tbEventos.EnableControls();
        throw;
    }
    tbEventos.First();
    tbEventos.EnableControls();
}

// Walks every event. A cancellation whose key is found in tbNFCe marks that row CANCELADO with the
// event's justification. The NFC-e cursor is left on the last match and the events cursor at the
// end.
void TdmPrincipalServices::AtualizarLista()
{
    tbEventos.First();
    tbNFCe.First();
    while (!tbEventos.Eof()) {
        const std::string chave = text(tbEventos, "Chave");
        // The description is compared upper-cased, so "Cancelamento" also matches.
        if (tbNFCe.Locate("Chave", {chave}) &&
            platform::asciiUpper(text(tbEventos, "Descricao")) == "CANCELAMENTO") {
            tbNFCe.Edit();
            tbNFCe.FieldByName("Status").SetAsString("CANCELADO");
            tbNFCe.FieldByName("Justificativa").SetAsString(text(tbEventos, "Justificativa"));
            tbNFCe.Post();
        }
        tbEventos.Next();
    }
}

std::string TdmPrincipalServices::GetAnoMes(const std::string &FChave)
{
    // A key whose characters 3 to 6 are "2405" gives "202405".
    return "20" + platform::copy(FChave, 3, 4);
}

} // namespace app
