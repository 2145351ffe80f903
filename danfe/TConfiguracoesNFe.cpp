/*
 * Builds the NF-e settings: the base constructor makes the NF-e general and file parts through the
 * two creators, then the INI section and the service table name are set.
 */
#include "danfe/TConfiguracoesNFe.h"

namespace danfe
{

namespace
{

std::unique_ptr<TGeralConf> createGeralConfNFe(TConfiguracoes &c)
{
    return std::make_unique<TGeralConfNFe>(c);
}

std::unique_ptr<TArquivosConf> createArquivosConfNFe(TConfiguracoes &c)
{
    return std::make_unique<TArquivosConfNFe>(c);
}

} // namespace

TConfiguracoesNFe::TConfiguracoesNFe(TFisDFe *AOwner)
    : TConfiguracoes(AOwner, createGeralConfNFe, createArquivosConfNFe)
{
    FPSessaoIni = "NFe";
    WebServices().ResourceName = "FisNFeServicos";
}

} // namespace danfe
