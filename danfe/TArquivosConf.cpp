/*
 * Resolves and stores the file settings of the fiscal-document component. The path getters fall
 * back to folders beside the executable, and they cache that default only when the settings have
 * an owning component. GetPath builds a save folder by appending one level per OrdenacaoPath item,
 * then creates the folder. GravarIni and LerIni move every setting through the settings' INI
 * section, and they do nothing when that section name is empty. The month and day setters keep the
 * rule that day on implies month on.
 */
#include "danfe/TArquivosConf.h"

#include "danfe/IniValues.h"
#include "danfe/TConfiguracoes.h"
#include "danfe/TFisDFe.h"
#include "fiscal/FisUtil.h"

#include <array>
#include <filesystem>

namespace danfe
{

using fiscal::FisUtil::PathWithDelim;

std::string_view TagOrdenacaoPathToStr(TTagOrdenacaoPath AValue)
{
    // The array is indexed by the enum's value, so its order must match TTagOrdenacaoPath; any
    // value beyond the five gives an empty view.
    static constexpr std::array<std::string_view, 5> textos{"(nenhum)", "CNPJ", "Modelo", "Data", "Literal"};
    const auto i = static_cast<std::size_t>(AValue);
    return i < textos.size() ? textos[i] : std::string_view();
}

TArquivosConf::TArquivosConf(TConfiguracoes &AConfiguracoes) : fpConfiguracoes(AConfiguracoes) {}

void TArquivosConf::Assign(const TArquivosConf &DeArquivosConf)
{
    const TArquivosConf &de = DeArquivosConf;
    // The stored fields are copied rather than the getters' results, so an empty source path stays
    // empty in this object.
    setPathSalvar(de.FPathSalvar);
    setPathSchemas(de.FPathSchemas);
    setIniServicos(de.FIniServicos);
    Salvar = de.Salvar;
    AdicionarLiteral = de.AdicionarLiteral;
    SepararPorCNPJ = de.SepararPorCNPJ;
    SepararPorModelo = de.SepararPorModelo;
    SepararPorAno = de.SepararPorAno;
    setSepararPorMes(de.SepararPorMes());
    setSepararPorDia(de.SepararPorDia());
    OrdenacaoPath.clear();
    OrdenacaoPath = de.OrdenacaoPath;
}

std::string TArquivosConf::PathSalvar() const
{
    // The default is cached only when an owning component exists. Without one, it is rebuilt on
    // each call and the field stays empty.
    if (FPathSalvar.empty()) {
        const std::string padrao = fiscal::FisUtil::ApplicationPath() + "Docs";
        if (fpConfiguracoes.Owner() == nullptr)
            return PathWithDelim(padrao);
        FPathSalvar = padrao;
    }
    // PathWithDelim runs on every return, so a stored value without a trailing separator still
    // comes back with one.
    return PathWithDelim(FPathSalvar);
}

std::string TArquivosConf::PathSchemas() const
{
    if (FPathSchemas.empty()) {
        const std::string padrao = fiscal::FisUtil::ApplicationPath() + "Schemas";
        if (fpConfiguracoes.Owner() == nullptr)
            return PathWithDelim(padrao);
        FPathSchemas = padrao;
    }
    return PathWithDelim(FPathSchemas);
}

std::string TArquivosConf::IniServicos() const
{
    if (FIniServicos.empty()) {
        const std::string padrao =
            fiscal::FisUtil::ApplicationPath() + fpConfiguracoes.WebServices().ResourceName + ".ini";
        // Unlike the two folder paths, the service-table name is returned without a trailing
        // separator.
        if (fpConfiguracoes.Owner() == nullptr)
            return padrao;
        FIniServicos = padrao;
    }
    return FIniServicos;
}

void TArquivosConf::setSepararPorMes(bool AValue)
{
    FSepararPorMes = AValue;
    // Clearing month also clears day, which keeps the rule that day implies month.
    if (!AValue)
        FSepararPorDia = false;
}

void TArquivosConf::setSepararPorDia(bool AValue)
{
    FSepararPorDia = AValue;
    if (AValue)
        FSepararPorMes = true;
}

std::string TArquivosConf::GetPath(const std::string &APath, const std::string &ALiteral,
                                   const std::string &CNPJ, platform::TDateTime Data,
                                   const std::string &ModeloDescr)
{
    // An explicit base folder takes precedence over PathSalvar.
    std::string dir = APath.empty() ? PathSalvar() : APath;

    // The list is filled from the flags only when it is empty, and the items stay afterwards.
    // Later changes to the Separar... flags therefore do not change the levels until the list is
    // cleared. The filled order is CNPJ, model, date, literal.
    if (OrdenacaoPath.empty()) {
        if (SepararPorCNPJ)
            OrdenacaoPath.push_back({opCNPJ});
        if (SepararPorModelo)
            OrdenacaoPath.push_back({opModelo});
        // Any of the three date flags adds one date item; the opData case decides which parts it
        // writes.
        if (SepararPorAno || FSepararPorMes || FSepararPorDia)
            OrdenacaoPath.push_back({opData});
        if (AdicionarLiteral)
            OrdenacaoPath.push_back({opLiteral});
    }

    for (const TOrdenacaoPathItem &item : OrdenacaoPath) {
        switch (item.Item) {
        case opCNPJ: {
            // The facade here reads no certificate, so a missing CNPJ adds no level.
            const std::string digitos = fiscal::FisUtil::OnlyNumber(CNPJ);
            // Only the digits are kept, so a CNPJ with no digits adds no level.
            if (!digitos.empty())
                dir = PathWithDelim(dir) + digitos;
            break;
        }
        case opModelo: {
            std::string modelo = ModeloDescr;
            // With no description and no owner the name stays empty, and the level then only adds
            // a trailing separator.
            if (modelo.empty() && fpConfiguracoes.Owner() != nullptr)
                modelo = fpConfiguracoes.Owner()->GetNomeModeloDFe();
            dir = PathWithDelim(dir) + modelo;
            break;
        }
        case opData: {
            // A date of 0 means the current clock.
            const platform::DateParts d = platform::decodeDate(Data == 0 ? platform::now() : Data);
            using fiscal::FisUtil::IntToStrZero;
            if (SepararPorAno)
                dir = PathWithDelim(dir) + IntToStrZero(d.year, 4);
            // Without a year level, the month level carries the year as well. Year 987 with month
            // 3 gives "098703", and with day 5 a further "05". With SepararPorAno on, the levels
            // become "0987", then "03", then "05".
            if (FSepararPorMes) {
                if (SepararPorAno)
                    dir = PathWithDelim(dir) + IntToStrZero(d.month, 2);
                else
                    dir = PathWithDelim(dir) + IntToStrZero(d.year, 4) + IntToStrZero(d.month, 2);
                if (FSepararPorDia)
                    dir = PathWithDelim(dir) + IntToStrZero(d.day, 2);
            }
            break;
        }
        case opLiteral:
            // The literal is skipped when the path already ends with it, so a base that already
            // ends in the literal is not doubled.
            if (!ALiteral.empty() && !std::string_view(dir).ends_with(ALiteral))
                dir = PathWithDelim(dir) + ALiteral;
            break;
        case opNenhum:
            break;
        }
    }

    std::error_code ec;
    // Creation errors go into ec and are not thrown; the path is returned whether or not the
    // folder could be made.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

void TArquivosConf::GravarIni(platform::IniFile &AIni) const
{
    using namespace IniValues;
    const std::string &sessao = fpConfiguracoes.SessaoIni();
    if (sessao.empty())
        return;
    // The getters' results are written, so empty paths are saved as their defaults.
    AIni.writeString(sessao, "PathSalvar", PathSalvar());
    AIni.writeString(sessao, "PathSchemas", PathSchemas());
    AIni.writeString(sessao, "IniServicos", IniServicos());
    writeBool(AIni, sessao, "SalvarArq", Salvar);
    writeBool(AIni, sessao, "AdicionarLiteral", AdicionarLiteral);
    writeBool(AIni, sessao, "SepararPorCNPJ", SepararPorCNPJ);
    writeBool(AIni, sessao, "SepararPorModelo", SepararPorModelo);
    writeBool(AIni, sessao, "SepararPorAno", SepararPorAno);
    writeBool(AIni, sessao, "SepararPorMes", FSepararPorMes);
    writeBool(AIni, sessao, "SepararPorDia", FSepararPorDia);
}

void TArquivosConf::LerIni(const platform::IniFile &AIni)
{
    using namespace IniValues;
    const std::string &sessao = fpConfiguracoes.SessaoIni();
    if (sessao.empty())
        return;
    // Each key's default is the current value, so a missing key leaves that setting as it was.
    // With an owner, the getter calls here may cache their defaults first.
    setPathSalvar(AIni.readString(sessao, "PathSalvar", PathSalvar()));
    setPathSchemas(AIni.readString(sessao, "PathSchemas", PathSchemas()));
    setIniServicos(AIni.readString(sessao, "IniServicos", IniServicos()));
    Salvar = readBool(AIni, sessao, "SalvarArq", Salvar);
    AdicionarLiteral = readBool(AIni, sessao, "AdicionarLiteral", AdicionarLiteral);
    SepararPorCNPJ = readBool(AIni, sessao, "SepararPorCNPJ", SepararPorCNPJ);
    SepararPorModelo = readBool(AIni, sessao, "SepararPorModelo", SepararPorModelo);
    SepararPorAno = readBool(AIni, sessao, "SepararPorAno", SepararPorAno);
    // Month is read before day, both through the setters. A stored day of true therefore turns
    // month back on even when month was read as false.
    setSepararPorMes(readBool(AIni, sessao, "SepararPorMes", FSepararPorMes));
    setSepararPorDia(readBool(AIni, sessao, "SepararPorDia", FSepararPorDia));
}

} // namespace danfe
