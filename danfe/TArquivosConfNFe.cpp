/*
 * Extends the base file settings with the NF-e folders. Each GetPath... helper picks its own base
 * folder and literal, then delegates to TArquivosConf::GetPath, which applies the ordering levels
 * and creates the folder. Assign, GravarIni and LerIni run the base version first. They then
 * handle the NF-e fields under the same INI section, and GravarIni and LerIni skip those fields
 * when the section name is empty.
 */
#include "danfe/TArquivosConfNFe.h"

#include "danfe/IniValues.h"
#include "danfe/TConfiguracoes.h"
#include "danfe/TFisDFe.h"
#include "fiscal/FisUtil.h"

#include <filesystem>

namespace danfe
{

TArquivosConfNFe::TArquivosConfNFe(TConfiguracoes &AConfiguracoes) : TArquivosConf(AConfiguracoes) {}

void TArquivosConfNFe::Assign(const TArquivosConf &DeArquivosConf)
{
    TArquivosConf::Assign(DeArquivosConf);
    // The base settings are always copied; the NF-e fields are copied only when the source is
    // itself a TArquivosConfNFe.
    const auto *de = dynamic_cast<const TArquivosConfNFe *>(&DeArquivosConf);
    if (de == nullptr)
        return;
    EmissaoPathNFe = de->EmissaoPathNFe;
    SalvarEvento = de->SalvarEvento;
    SalvarApenasNFeProcessadas = de->SalvarApenasNFeProcessadas;
    NormatizarMunicipios = de->NormatizarMunicipios;
    PathNFe = de->PathNFe;
    PathInu = de->PathInu;
    PathEvento = de->PathEvento;
    PathArquivoMunicipios = de->PathArquivoMunicipios;
    DownloadNFe = de->DownloadNFe;
}

std::string TArquivosConfNFe::GetPathNFe(platform::TDateTime Data, const std::string &CNPJ, int Modelo)
{
    std::string modelo;
    // Any other model leaves the text empty. The literal level is then skipped, and the model
    // level falls back to the owner's model name when there is an owner.
    switch (Modelo) {
    case 0:
        modelo = fpConfiguracoes.Owner() != nullptr ? fpConfiguracoes.Owner()->GetNomeModeloDFe() : "NFe";
        break;
    case 55:
        modelo = "NFe";
        break;
    case 65:
        modelo = "NFCe";
        break;
    default:
        break;
    }
    // The model text serves as both literal and model description; for example, 65 gives "NFCe"
    // for each. An empty PathNFe makes GetPath start from PathSalvar.
    return GetPath(PathNFe, modelo, CNPJ, Data, modelo);
}

std::string TArquivosConfNFe::GetPathEvento(fiscal::TnfTpEvento tipoEvento, const std::string &CNPJ,
                                            platform::TDateTime Data)
{
    // Events pass "Evento" as the literal and leave the model level to the owner's model name.
    std::string dir = GetPath(PathEvento, "Evento", CNPJ, Data, "");
    // With AdicionarLiteral on, one more level named after the event type goes below. It is
    // created here because GetPath has only made the folder above it.
    if (AdicionarLiteral) {
        dir = fiscal::FisUtil::PathWithDelim(dir) + fiscal::TpEventoToDescStr(tipoEvento);
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
    }
    return dir;
}

std::string TArquivosConfNFe::GetPathInu(const std::string &CNPJ)
{
    // Voiding folders pass date 0, so any date level uses the current clock.
    return GetPath(PathInu, "Inu", CNPJ, 0, "");
}

std::string TArquivosConfNFe::GetPathDownload(const std::string &xNome, const std::string &CNPJ,
                                              platform::TDateTime Data)
{
    // On first use, the download base is set to PathSalvar and then kept, so GravarIni writes that
    // value afterwards.
    if (DownloadNFe.PathDownload.empty())
        DownloadNFe.PathDownload = PathSalvar();
    std::string dir = DownloadNFe.PathDownload;
    // The name becomes one level made of its letters and digits only, and it sits above the
    // ordering levels that GetPath adds.
    if (DownloadNFe.SepararPorNome && !xNome.empty())
        dir = fiscal::FisUtil::PathWithDelim(dir) + fiscal::FisUtil::OnlyAlphaNum(xNome);
    return GetPath(dir, "Down", CNPJ, Data, "");
}

void TArquivosConfNFe::GravarIni(platform::IniFile &AIni) const
{
    using namespace IniValues;
    TArquivosConf::GravarIni(AIni);
    const std::string &sessao = fpConfiguracoes.SessaoIni();
    if (sessao.empty())
        return;
    writeBool(AIni, sessao, "SalvarEvento", SalvarEvento);
    writeBool(AIni, sessao, "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
    writeBool(AIni, sessao, "EmissaoPathNFe", EmissaoPathNFe);
    writeBool(AIni, sessao, "NormatizarMunicipios", NormatizarMunicipios);
    AIni.writeString(sessao, "PathNFe", PathNFe);
    AIni.writeString(sessao, "PathInu", PathInu);
    AIni.writeString(sessao, "PathEvento", PathEvento);
    AIni.writeString(sessao, "PathArquivoMunicipios", PathArquivoMunicipios);
    AIni.writeString(sessao, "Download.PathDownload", DownloadNFe.PathDownload);
    writeBool(AIni, sessao, "Download.SepararPorNome", DownloadNFe.SepararPorNome);
}

void TArquivosConfNFe::LerIni(const platform::IniFile &AIni)
{
    using namespace IniValues;
    TArquivosConf::LerIni(AIni);
    const std::string &sessao = fpConfiguracoes.SessaoIni();
    if (sessao.empty())
        return;
    SalvarEvento = readBool(AIni, sessao, "SalvarEvento", SalvarEvento);
    SalvarApenasNFeProcessadas =
        readBool(AIni, sessao, "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
    EmissaoPathNFe = readBool(AIni, sessao, "EmissaoPathNFe", EmissaoPathNFe);
    NormatizarMunicipios = readBool(AIni, sessao, "NormatizarMunicipios", NormatizarMunicipios);
    // Each path is read with its current value as the default. A path left empty makes GetPath
    // fall back to PathSalvar.
    PathNFe = AIni.readString(sessao, "PathNFe", PathNFe);
    PathInu = AIni.readString(sessao, "PathInu", PathInu);
    PathEvento = AIni.readString(sessao, "PathEvento", PathEvento);
    PathArquivoMunicipios = AIni.readString(sessao, "PathArquivoMunicipios", PathArquivoMunicipios);
    DownloadNFe.PathDownload = AIni.readString(sessao, "Download.PathDownload", DownloadNFe.PathDownload);
    DownloadNFe.SepararPorNome =
        readBool(AIni, sessao, "Download.SepararPorNome", DownloadNFe.SepararPorNome);
}

} // namespace danfe
