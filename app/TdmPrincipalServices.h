#pragma once

#include "app/emission/EmissionServices.h"
#include "app/TdmPrincipalTables.h"
#include "app/emission/UsedNumbers.h"
#include "dataplatform/DFeModels.h"
#include "dataplatform/TCustomer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace app
{

// The main data module's service operations: the NFC-e number and the customers on the data
// service, and the jobs of the fiscal-document service (emission, cancellation, status, e-mail
// and the month's lists). Every call blocks until the service answers.
class TdmPrincipalServices : public TdmPrincipalTables
{
public:
    // --- Data service ----------------------------------------------------------------------

    // The next NFC-e number of the issuer: the highest of its "nfce" counter on the data service
    // and the number remembered as used (UsedNumbers), plus 1. When the counter cannot be read
    // (service down, hung or failing, or an answer without the issuer's settings record) the
    // remembered number plus 1; 0 when nothing is remembered either, or when the last number is
    // the layout's largest: there is then no number to give, and SemNumeroMotivo says why when
    // the service answered. The counter read is remembered. Asked in either mode. `journal`: the
    // reading of the journal the caller already made, else the file is read.
    std::int32_t GetNumero(const std::string &FCNPJ, const UsedNumbers::Contents *journal = nullptr);
    // Why the last GetNumero gave no number, when the data service answered; empty otherwise.
    const std::string &SemNumeroMotivo() const { return FSemNumeroMotivo; }
    // Remembers that the issuer's NFC-e `number` is used (and, above 0, the series it went out
    // under). A file that cannot be written is reported in a box; the sale goes on.
    void LembrarNumero(const std::string &FCNPJ, std::int32_t number, std::int32_t series = 0);
    // Reads the issuer's settings record again: its id and its "nfce" counter. False when the
    // service did not answer it, or has no such record; rvDFeConfig then holds nothing.
    bool LerContador(const std::string &FCNPJ, std::int32_t &FID, std::int32_t &FNumero);
    // Stores the last NFC-e number used in the issuer's settings record `FID`. False, after a
    // box saying why, when the service refused it or could not be reached.
    bool AtualizarNumero(std::int32_t FNumero, std::int32_t FID);
    // The active customer of the store with that CPF/CNPJ; an empty one (FID 0) when there is
    // none, when the record is not active ("ativo" other than "SIM") or when the run is offline.
    dataplatform::TCustomer GetCliente(const std::string &FCpfCnpj);
    // The same from the store's NFC-e customers (no "ativo" test).
    dataplatform::TCustomer GetClienteNFCe(const std::string &FCpfCnpj);
    // Writes the NFC-e number into the imported order `FPedido` of the store on the data service.
    // False, with what went wrong in `motivo`, when the service did not take it.
    bool AtualizarPedido(const std::string &FPedido, std::int32_t FNumero, std::string &motivo);
    // Sends again the order updates the till holds for the store (UsedNumbers); each one the
    // service takes is released. Failures are kept quietly for the next time.
    void ReenviarPedidos();
    // The NFC-e that invoiced the store's order `FPedido` while its update is held, or the number
    // of the job of a sale holding it that is not closed yet (`emVenda`); 0 when none.
    std::int32_t PedidoRetido(const std::string &FPedido, bool *emVenda = nullptr) const;
    // Tells the cashier of every journal file found damaged and moved aside.
    void AvisosDoDiario();

    // Registers a new NFC-e customer (name, phone, CPF/CNPJ and e-mail, exactly as typed) and
    // reloads the last NFC-e customer lookup. False, after a warning saying why, when refused.
    bool PostClienteNFCe(const dataplatform::TCustomer &ACustomer);

    // --- Fiscal-document service -------------------------------------------------------------

    // Posts the sale as an NFC-e of the store ("VENDA") and returns the service's answer (100
    // authorised, 204 number already used, 218 number of a cancelled NFC-e, other rejections).
    // Never raises: any failure gives Stat -1 and Motive "Erro: " followed by what happened,
    // and says whether the job may have reached the service (EmissionReply). The emission waits
    // at most EmissionReadTimeOutMs for the service's answer.
    EmissionReply CriarDFe(std::int32_t FNumero, const dataplatform::TDFeIssuer &FEmitente,
                           const dataplatform::TDFeCustomer *FCliente,
                           const std::vector<dataplatform::TDFeProduct> &FProdutos,
                           const std::vector<dataplatform::TPaymentForm> &FPagamento,
                           const std::string &FObs);
    // The parameter of the emission job CriarDFe sends, and the sending of one.
    dataplatform::TDFeParam ParametroDFe(std::int32_t FNumero, const dataplatform::TDFeIssuer &FEmitente,
                                         const dataplatform::TDFeCustomer *FCliente,
                                         const std::vector<dataplatform::TDFeProduct> &FProdutos,
                                         const std::vector<dataplatform::TPaymentForm> &FPagamento,
                                         const std::string &FObs) const;
    EmissionReply EnviarDFe(const dataplatform::TDFeParam &param);
    // The authorised XML of an access key as text, downloaded into a file of its own under
    // "TempData" (removed once read, so the print never takes it for its own). Raises on failure.
    // Given up when the service has not answered it all within `timeOutMs`.
    virtual std::string BaixarXML(const std::string &FKey, long timeOutMs = QueryReadTimeOutMs);
    // Cancels the authorised NFC-e of tbNFCe's current row after asking for the justification
    // (at least 15 characters). Says whether the service cancelled it, with its status and
    // motive when it refused. Service failures raise.
    void Cancelar();
    // The service's own words on its status. Service failures raise.
    std::string DFeStatus();
    // Asks the service to e-mail the NFC-e of that key (its month and year) and returns its
    // answer. Service failures raise.
    std::string EnviarMail(const std::string &FKey, const std::string &FMail, std::int32_t FMonth,
                           std::int32_t FYear);
    // Fills tbNFCe with the issuer's NFC-e of one month. The year is the window's text (a text
    // that is no number raises platform::EConvertError); the month runs from 1 to 12. Service
    // failures raise and leave the table as it was.
    void ListarXML(const std::string &FCorporateCode, const std::string &FAno, std::int32_t FMes);
    // The same for tbEventos with the month's events.
    void ListarEventosXML(const std::string &FCorporateCode, const std::string &FAno, std::int32_t FMes);
    // The issuer's NFC-e of one month as the service lists them. Raises when the service cannot
    // be asked or its answer is no list (not a JSON object, no status 100, no "list" array).
    // Given up when the service has not answered within `timeOutMs`.
    dataplatform::TArrayDFeFileXML ListarNFCe(const std::string &FCorporateCode, std::int32_t FAno,
                                              std::int32_t FMes, long timeOutMs = QueryReadTimeOutMs);
    // The issuer's events of one month as the service lists them. Raises like ListarNFCe.
    dataplatform::TArrayDFeEventFileXML ListarEventos(const std::string &FCorporateCode, std::int32_t FAno,
                                                      std::int32_t FMes, long timeOutMs = QueryReadTimeOutMs);
    // Marks in tbNFCe every NFC-e that tbEventos lists as cancelled.
    void AtualizarLista();

    // The access key's period: "20" and its characters 3 to 6 ("202403").
    static std::string GetAnoMes(const std::string &FChave);

    // Messages of the operations.
    static constexpr const char *CanceladaComSucesso = "NFC-e cancelada com sucesso!";

    // How long a job may wait for its whole reply: a service that falls silent or trickles its
    // answer is given up then (platform::HttpRequest). The queries give up after this many
    // milliseconds.
    static constexpr long QueryReadTimeOutMs = 60000;
    // How long the emission waits for the service's answer. Long enough for the tax
    // authority's own time-outs; past it the outcome is unknown and the sale window finds out
    // from the service's list what became of the job before sending anything again.
    long EmissionReadTimeOutMs = 180000;
    // The cancellation goes to the tax authority too and waits as long; given up, it is
    // reported as a failure, and the month's list shows whether it took effect.
    long CancelReadTimeOutMs = 180000;
    // How long the emission's lookup of NFC-e numbers (its lists, events and downloads) waits for
    // the service in all: a start, or a sale, waits for a service that does not answer once.
    long LookupTimeOutMs = QueryReadTimeOutMs;

    // The data-service client of the connection, made when no connect has made it yet.
    dataplatform::TDB &dataClient();
    // What to tell the operator about a data-service update that failed: the service's reply
    // when one came, else what went wrong with the request.
    std::string failureText(const dataplatform::Json &reply);

private:
    std::string FSemNumeroMotivo;
    // A job given up when it has not connected, or not answered in all, within `readTimeOut`.
    dataplatform::TJobRequest job(const std::string &proc, const dataplatform::TModel &param,
                                  long readTimeOut) const;
    dataplatform::TDFeListXMLParam listParam(const std::string &corporateCode, std::int32_t ano,
                                             std::int32_t mes) const;
    // A month's list job, read into `Reply`; raises when the answer is no list.
    template <typename Reply>
    auto listOf(const char *proc, const char *what, const std::string &corporateCode, std::int32_t ano,
                std::int32_t mes, long timeOutMs);
};

} // namespace app
