/*
 * Owns the five settings groups of a component and passes Assign, GravarIni and LerIni to each
 * group in a fixed order: general, web services, certificates, files, technical responsible. The
 * general and files groups come from creator functions, so a caller can supply subclasses such as
 * the NF-e file group. The other three are always built as their own types.
 */
#include "danfe/TConfiguracoes.h"

#include "danfe/TFisDFe.h"
#include "danfe/TextLines.h"
#include "fiscal/EFisDFeException.h"
#include "platform/TextFile.h"

#include <filesystem>

namespace danfe
{

namespace
{

std::unique_ptr<TGeralConf> createGeralConf(TConfiguracoes &c)
{
    return std::make_unique<TGeralConf>(c);
}

std::unique_ptr<TArquivosConf> createArquivosConf(TConfiguracoes &c)
{
    return std::make_unique<TArquivosConf>(c);
}

} // namespace

TConfiguracoes::TConfiguracoes(TFisDFe *AOwner) : TConfiguracoes(AOwner, createGeralConf, createArquivosConf)
{
}

TConfiguracoes::TConfiguracoes(TFisDFe *AOwner, GeralCreator CreateGeralConf,
                               ArquivosCreator CreateArquivosConf)
    : FOwner(AOwner)
{
    FPGeral = CreateGeralConf(*this);
    FPWebServices = std::make_unique<TWebServicesConf>(*this);
    FPCertificados = std::make_unique<TCertificadosConf>(*this);
    FPArquivos = CreateArquivosConf(*this);
    FPRespTec = std::make_unique<TRespTecConf>(*this);
}

TConfiguracoes::~TConfiguracoes() = default;

TDFeSSL *TConfiguracoes::Facade() const
{
    // Null results when there is no owner or the owner has not created its SSL object; the
    // certificate setters then only store their values.
    return FOwner != nullptr ? FOwner->SSLIfCreated() : nullptr;
}

void TConfiguracoes::Assign(const TConfiguracoes &DeConfiguracoes)
{
    if (&DeConfiguracoes == this)
        return;
    ChaveCryptINI = DeConfiguracoes.ChaveCryptINI;
    // Each group copies from the matching group of the source, so both sides must hold compatible
    // group types for a subclass's own fields to be copied.
    FPGeral->Assign(DeConfiguracoes.Geral());
    FPWebServices->Assign(DeConfiguracoes.WebServices());
    FPCertificados->Assign(DeConfiguracoes.Certificados());
    FPArquivos->Assign(DeConfiguracoes.Arquivos());
    FPRespTec->Assign(DeConfiguracoes.RespTec());
}

void TConfiguracoes::GravarIni(platform::IniFile &AIni) const
{
    FPGeral->GravarIni(AIni);
    FPWebServices->GravarIni(AIni);
    FPCertificados->GravarIni(AIni);
    FPArquivos->GravarIni(AIni);
    FPRespTec->GravarIni(AIni);
}

void TConfiguracoes::LerIni(const platform::IniFile &AIni)
{
    FPGeral->LerIni(AIni);
    FPWebServices->LerIni(AIni);
    FPCertificados->LerIni(AIni);
    FPArquivos->LerIni(AIni);
    FPRespTec->LerIni(AIni);
}

void TConfiguracoes::LerParams(const std::string &NomeArqParams)
{
    std::error_code ec;
    // A missing or non-regular file throws; ec keeps filesystem errors from raising their own
    // exception.
    if (!std::filesystem::is_regular_file(NomeArqParams, ec))
        throw fiscal::EFisDFeException("Arquivo de Parâmetro não encontrado: " + NomeArqParams);
    // Params is replaced by the file's lines rather than merged with them.
    FPWebServices->Params = TextLines::split(platform::loadTextFile(NomeArqParams));
}

} // namespace danfe
