#pragma once

#include "platform/DateTime.h"
#include "platform/IniFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace danfe
{

class TConfiguracoes;

// One level of the folders that saved files are sorted into.
enum TTagOrdenacaoPath { opNenhum, opCNPJ, opModelo, opData, opLiteral };

// The text a settings screen shows for the level: "(nenhum)", "CNPJ", "Modelo", "Data", "Literal".
std::string_view TagOrdenacaoPathToStr(TTagOrdenacaoPath AValue);

struct TOrdenacaoPathItem {
    TTagOrdenacaoPath Item = opNenhum;
};

// File settings of the fiscal-document component: where documents, schemas and the service
// table live, and how saved files are sorted into folders.
class TArquivosConf
{
public:
    explicit TArquivosConf(TConfiguracoes &AConfiguracoes);
    virtual ~TArquivosConf() = default;
    TArquivosConf(const TArquivosConf &) = delete;
    TArquivosConf &operator=(const TArquivosConf &) = delete;

    virtual void Assign(const TArquivosConf &DeArquivosConf);
    virtual void GravarIni(platform::IniFile &AIni) const;
    virtual void LerIni(const platform::IniFile &AIni);
    // The folder for a saved file, below APath (PathSalvar when empty), one level per item of
    // OrdenacaoPath; the folder is created. OrdenacaoPath, when empty, is first filled from the
    // Separar... settings and keeps those items.
    virtual std::string GetPath(const std::string &APath, const std::string &ALiteral,
                                const std::string &CNPJ, platform::TDateTime Data,
                                const std::string &ModeloDescr);

    // Empty settings read as the executable's folder + "Docs", + "Schemas", + ResourceName +
    // ".ini"; with an owning component that default is stored on the first read. The first
    // two always end with a path separator.
    std::string PathSalvar() const;
    void setPathSalvar(const std::string &AValue) { FPathSalvar = AValue; }
    std::string PathSchemas() const;
    void setPathSchemas(const std::string &AValue) { FPathSchemas = AValue; }
    std::string IniServicos() const;
    void setIniServicos(const std::string &AValue) { FIniServicos = AValue; }

    bool SepararPorMes() const { return FSepararPorMes; }
    void setSepararPorMes(bool AValue); // false also clears SepararPorDia
    bool SepararPorDia() const { return FSepararPorDia; }
    void setSepararPorDia(bool AValue); // true also sets SepararPorMes

    bool Salvar = true;
    bool AdicionarLiteral = false;
    bool SepararPorCNPJ = false;
    bool SepararPorModelo = false;
    std::vector<TOrdenacaoPathItem> OrdenacaoPath;
    bool SepararPorAno = false;

protected:
    TConfiguracoes &fpConfiguracoes;

private:
    // Filled with their defaults on the first read.
    mutable std::string FPathSalvar;
    mutable std::string FPathSchemas;
    mutable std::string FIniServicos;
    bool FSepararPorMes = false;
    bool FSepararPorDia = false;
};

} // namespace danfe
