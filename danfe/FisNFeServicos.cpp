/*
 * Maps each NF-e layout service to its service name and message schema through one constant table
 * of 17 rows. Each lookup scans the table from the top and returns its first match. The three
 * event layouts share the name "RecepcaoEvento", so a name leads back only to LayNFeCCe. A layout
 * with no row gets an empty name or schErro.
 */
#include "danfe/FisNFeServicos.h"

#include "fiscal/CodeTable.h"

#include <array>

namespace danfe
{

namespace
{

struct ServicoRow {
    fiscal::TLayOut layOut;
    std::string_view servico;
    fiscal::TSchemaNFe schema;
};

using namespace fiscal;

// In the order of TLayOut. The three event services share one name, so a name leads back to
// the first of them.
constexpr std::array<ServicoRow, 17> Servicos{{
    {LayNfeRecepcao, "NfeRecepcao", schNfe},
    {LayNfeRetRecepcao, "NfeRetRecepcao", schconsReciNFe},
    {LayNfeCancelamento, "NfeCancelamento", schcancNFe},
    {LayNfeInutilizacao, "NfeInutilizacao", schInutNFe},
    {LayNfeConsulta, "NfeConsultaProtocolo", schconsSitNFe},
    {LayNfeStatusServico, "NfeStatusServico", schconsStatServ},
    {LayNfeCadastro, "NfeConsultaCadastro", schconsCad},
    {LayNFeCCe, "RecepcaoEvento", schenvEvento},
    {LayNFeEvento, "RecepcaoEvento", schenvEvento},
    {LayNFeEventoAN, "RecepcaoEvento", schenvEvento},
    {LayNFeConsNFeDest, "NfeConsultaDest", schconsNFeDest},
    {LayNFeDownloadNFe, "NfeDownloadNF", schdownloadNFe},
    {LayNfeAutorizacao, "NfeAutorizacao", schNfe},
    {LayNfeRetAutorizacao, "NfeRetAutorizacao", schretEnviNFe},
    {LayAdministrarCSCNFCe, "AdministrarCSCNFCe", schadmCscNFCe},
    {LayDistDFeInt, "NFeDistribuicaoDFe", schdistDFeInt},
    {LayNFCeEPEC, "EventoEPEC", scheventoEPEC},
}};

} // namespace

// A layout with no row in the table returns an empty string.
std::string LayOutToServico(fiscal::TLayOut AValue)
{
    for (const ServicoRow &row : Servicos)
        if (row.layOut == AValue)
            return std::string(row.servico);
    return std::string();
}

// Names are compared ignoring ASCII letter case, so "recepcaoevento" gives LayNFeCCe. An unknown
// name sets ok false and returns the first row's layout, LayNfeRecepcao, which means nothing
// unless ok is true.
fiscal::TLayOut ServicoToLayOut(bool &ok, std::string_view AValue)
{
    for (const ServicoRow &row : Servicos) {
        if (platform::sameTextAscii(row.servico, AValue)) {
            ok = true;
            return row.layOut;
        }
    }
    ok = false;
    return Servicos.front().layOut;
}

fiscal::TSchemaNFe LayOutToSchema(fiscal::TLayOut AValue)
{
    for (const ServicoRow &row : Servicos)
        if (row.layOut == AValue)
            return row.schema;
    // Reached only by a layout with no row in the table.
    return fiscal::schErro;
}

std::string SchemaNFeToStr(fiscal::TSchemaNFe AValue)
{
    const std::string_view identificador = fiscal::enumIdentifier(AValue);
    // The "sch" prefix is cut only when present: schconsStatServ becomes "consStatServ", while an
    // identifier without it is returned whole.
    return std::string(identificador.starts_with("sch") ? identificador.substr(3) : identificador);
}

} // namespace danfe
