#pragma once

#include "danfe/TConfiguracoesNFe.h"
#include "danfe/TFisDFe.h"
#include "danfe/TNotasFiscais.h"
#include "fiscal/TEventoNFe.h"
#include "fiscal/TinutNFe.h"
#include "fiscal/nfConversao.h"
#include "fiscal/nfConversaoNFe.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <memory>
#include <string>

namespace fiscal
{
class TNFe;
} // namespace fiscal

namespace danfe
{

class TFisDFeDANFeReport;

// The NF-e/NFC-e component through which printing reaches everything fiscal: the NF-e
// settings, the document collection, the event batch and the voiding document, the link to
// a DANFE component, and the NFC-e QR-code and lookup addresses built from the service table.
class TFisNFe : public TFisDFe
{
public:
    TFisNFe();
    ~TFisNFe() override;

    TConfiguracoesNFe &Configuracoes() { return static_cast<TConfiguracoesNFe &>(TFisDFe::Configuracoes()); }
    const TConfiguracoesNFe &Configuracoes() const
    {
        return static_cast<const TConfiguracoesNFe &>(TFisDFe::Configuracoes());
    }

    TFisDFeDANFeReport *DANFE() const { return FDANFE; }
    // Links both ways; none unlinks both sides.
    void setDANFE(TFisDFeDANFeReport *Value);

    TNotasFiscais &NotasFiscais() { return *FNotasFiscais; }
    // The event batch and the voiding document that event and voiding prints read.
    fiscal::TEventoNFe &EventoNFe() { return *FEventoNFe; }
    fiscal::TinutNFe &InutNFe() { return *FInutNFe; }
    fiscal::TStatusFisNFe Status() const { return FStatus; }

    // The event batch or the voiding document through the linked DANFE component; without one
    // "Componente DANFE não associado." is reported through GerarException.
    void ImprimirEvento();
    void ImprimirEventoPDF();
    void ImprimirInutilizacao();
    void ImprimirInutilizacaoPDF();

    std::string GetNomeModeloDFe() const override;
    std::string GetNameSpaceURI() const override;
    std::string NomeServicoToNomeSchema(const std::string &NomeServico) override;

    using TFisDFe::LerServicoDeParams;
    using TFisDFe::LerVersaoDeParams;
    // The lookup for the configured document: model, state (or the contingency authoriser),
    // environment and layout version from the settings.
    void LerServicoDeParams(fiscal::TLayOut LayOutServico, double &Versao, std::string &URL,
                            std::string &Servico, std::string &SoapAction);
    // The version found for the configured document, as "4.00".
    std::string LerVersaoDeParams(fiscal::TLayOut LayOutServico);

    // The QR-code version a document of that layout gets: none up to 3.10, else 1 unless 2 is set.
    fiscal::TnfVersaoQrCode AjustarVersaoQRCode(fiscal::TnfVersaoQrCode AVersaoQRCode,
                                                fiscal::TnfVersaoDF AVersaoXML) const;
    // Where a consumer looks an NFC-e of that state, environment and layout version up.
    std::string GetURLConsultaNFCe(int CUF, fiscal::TnfTipoAmbiente TipoAmbiente, double Versao);
    // The complete QR-code text of an NFC-e, signed with Geral.CSC and Geral.IdCSC. Raises
    // fiscal::EFisDFeException when no CSC is set: a QR code no authority accepts is never made.
    std::string GetURLQRCode(int CUF, fiscal::TnfTipoAmbiente TipoAmbiente, const std::string &AChaveNFe,
                             const std::string &Destinatario, platform::TDateTime DataHoraEmissao,
                             platform::Currency ValorTotalNF, platform::Currency ValorTotalICMS,
                             const std::string &DigestValue, double Versao);
    // The 36-digit key printed on a DANFE issued in contingency, with its check digit last.
    std::string GerarChaveContingencia(const fiscal::TNFe &FNFe) const;

private:
    TFisDFeDANFeReport *FDANFE = nullptr;
    std::unique_ptr<TNotasFiscais> FNotasFiscais;
    std::unique_ptr<fiscal::TEventoNFe> FEventoNFe;
    std::unique_ptr<fiscal::TinutNFe> FInutNFe;
    fiscal::TStatusFisNFe FStatus = fiscal::stIdle;
};

} // namespace danfe
