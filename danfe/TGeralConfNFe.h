#pragma once

#include "danfe/TGeralConf.h"
#include "fiscal/nfConversaoNFe.h"

#include <string>

namespace danfe
{

// General settings of the NF-e component: document model and layout, and the CSC token with
// its id that the NFC-e QR code is signed with.
class TGeralConfNFe : public TGeralConf
{
public:
    explicit TGeralConfNFe(TConfiguracoes &AConfiguracoes);

    void Assign(const TGeralConf &DeGeralConf) override;
    void GravarIni(platform::IniFile &AIni) const override;
    void LerIni(const platform::IniFile &AIni) override;

    fiscal::TnfModeloDF ModeloDF() const { return FModeloDF; }
    void setModeloDF(fiscal::TnfModeloDF AValue);
    int ModeloDFCodigo() const { return FModeloDFCodigo; } // 55 or 65

    const std::string &IdCSC() const { return FIdCSC; }
    // Stored as six digits: "12" reads "000012", a longer number keeps its first six digits,
    // a text that is no integer reads "000000".
    void setIdCSC(const std::string &AValue);
    const std::string &CSC() const { return FCSC; }
    void setCSC(const std::string &AValue); // kept trimmed

    fiscal::TnfVersaoDF VersaoDF = fiscal::ve400;
    bool AtualizarXMLCancelado = false;
    fiscal::TnfVersaoQrCode VersaoQRCode = fiscal::veqr000;
    bool CamposFatObrigatorios = true;

private:
    fiscal::TnfModeloDF FModeloDF = fiscal::moNFe;
    int FModeloDFCodigo = 55;
    std::string FIdCSC;
    std::string FCSC;
};

} // namespace danfe
