#pragma once

#include "danfe/TArquivosConf.h"
#include "fiscal/nfConversao.h"

#include <string>

namespace danfe
{

// Where downloaded documents go.
struct TDownloadConfNFe {
    std::string PathDownload;
    bool SepararPorNome = false;
};

// File settings of the NF-e component: the folders of documents, voidings and events.
class TArquivosConfNFe : public TArquivosConf
{
public:
    explicit TArquivosConfNFe(TConfiguracoes &AConfiguracoes);

    void Assign(const TArquivosConf &DeArquivosConf) override;
    void GravarIni(platform::IniFile &AIni) const override;
    void LerIni(const platform::IniFile &AIni) override;

    // Modelo 0 is the component's own model, 55 NF-e, 65 NFC-e.
    std::string GetPathNFe(platform::TDateTime Data = 0, const std::string &CNPJ = "", int Modelo = 0);
    std::string GetPathEvento(fiscal::TnfTpEvento tipoEvento, const std::string &CNPJ = "",
                              platform::TDateTime Data = 0);
    std::string GetPathInu(const std::string &CNPJ = "");
    std::string GetPathDownload(const std::string &xNome = "", const std::string &CNPJ = "",
                                platform::TDateTime Data = 0);

    bool EmissaoPathNFe = false;
    bool SalvarEvento = false;
    bool SalvarApenasNFeProcessadas = false;
    bool NormatizarMunicipios = false;
    std::string PathNFe;
    std::string PathInu;
    std::string PathEvento;
    std::string PathArquivoMunicipios;
    TDownloadConfNFe DownloadNFe;
};

} // namespace danfe
