#pragma once

#include "danfe/TArquivosConfNFe.h"
#include "danfe/TConfiguracoes.h"
#include "danfe/TGeralConfNFe.h"

namespace danfe
{

// The settings of the NF-e component: INI section "NFe", service table "FisNFeServicos", and
// the NF-e general and file parts.
class TConfiguracoesNFe : public TConfiguracoes
{
public:
    explicit TConfiguracoesNFe(TFisDFe *AOwner = nullptr);

    TGeralConfNFe &Geral() { return static_cast<TGeralConfNFe &>(TConfiguracoes::Geral()); }
    const TGeralConfNFe &Geral() const { return static_cast<const TGeralConfNFe &>(TConfiguracoes::Geral()); }
    TArquivosConfNFe &Arquivos() { return static_cast<TArquivosConfNFe &>(TConfiguracoes::Arquivos()); }
    const TArquivosConfNFe &Arquivos() const
    {
        return static_cast<const TArquivosConfNFe &>(TConfiguracoes::Arquivos());
    }
};

} // namespace danfe
