/*
 * Builds the main data module's remote views and local tables in its constructor. Each view is
 * given the shared connection, a field layout, a response model and its route parameters, and is
 * then opened. While the link is enabled, the orders view drives a filter on the order items
 * through dsPedidosDataChange. ReloadAndSave refreshes a view and keeps a copy of its rows beside
 * the executable for offline starts. connectDataService points the connection at the configured
 * address with its CA file.
 */
#include "app/TdmPrincipalTables.h"

#include "app/emission/ExecutableFolder.h"

namespace app
{

namespace
{

using platform::FieldDef;
using platform::FieldType;
using Defs = std::vector<FieldDef>;

// These helpers build FieldDefs by type; money sets the last FieldDef member to true and gives no
// display format, which real never does.
FieldDef integer(const char *name)
{
    return {name, FieldType::Integer};
}

FieldDef text(const char *name, int size)
{
    return {name, FieldType::String, size};
}

FieldDef real(const char *name, const char *displayFormat = "")
{
    return {name, FieldType::Float, 0, displayFormat};
}

FieldDef money(const char *name)
{
    return {name, FieldType::Float, 0, "", true};
}

FieldDef date(const char *name)
{
    return {name, FieldType::Date};
}

constexpr const char *Amount = "###,###,##0.00";
// These are route templates; declare adds parameters named after their placeholders.
constexpr const char *Compare = "compare/:db/:model/:attribute/:value";
constexpr const char *Standard = "standard/:db/:model";

// Wires a view to the shared connection, gives it its fields and response model, sets its route
// and opens it. Each of db, model, attribute and value is added as a parameter even when null, so
// every view declared here carries the same four; a null one is just left without a value.
// Example: rvVendedores passes no db, so its "db" stays unset while "model", "attribute" and
// "value" get "vendedores", "balcao" and "s".
void declare(dataplatform::TCorvaleView &view, dataplatform::TCorvaleConnection &connection, Defs defs,
             const char *route, const char *modelResponse, const char *db = nullptr,
             const char *model = nullptr, const char *attribute = nullptr, const char *value = nullptr)
{
    view.SetConnection(&connection);
    view.SetFieldDefs(std::move(defs));
    view.SetModelResponse(modelResponse);
    dataplatform::TParams &params = view.Params();
    // The "route" parameter is set on one the view already has; the other four are added.
    params.ParamByName("route").SetAsString(route);
    const std::pair<const char *, const char *> named[] = {
        {"db", db}, {"model", model}, {"attribute", attribute}, {"value", value}};
    for (const auto &[name, declared] : named) {
        dataplatform::TParam &p = params.Add(name);
        if (declared)
            p.SetAsString(declared);
    }
    // Open comes last, once the connection, fields and parameters are in place.
    view.Open();
}

Defs productDefs(bool list)
{
    // The list form (true) adds the Amount display format to the prices and ICMS. It uses narrower
    // classe, fabricante and unidade columns (40, 30 and 2 against 60, 60 and 3) but wider prazo
    // fields (30 against 20).
    const char *amount = list ? Amount : "";
    return {integer("id"),
            text("classe", list ? 40 : 60),
            text("fabricante", list ? 30 : 60),
            text("descricao", 255),
            text("unidade", list ? 2 : 3),
            integer("embalagem"),
            text("ean", 14),
            text("ativo", 1),
            text("empresa", 30),
            integer("estoque"),
            text("indicado", 1),
            real("precominimo", amount),
            text("prazo1", list ? 30 : 20),
            real("preco1", amount),
            text("prazo2", list ? 30 : 20),
            real("preco2", amount),
            text("descricaodfe", 255),
            text("unidadedfe", 3),
            text("ncm", 8),
            text("cest", 7),
            integer("cfop"),
            text("cst", 3),
            real("icms", amount),
            integer("origem"),
            text("serial", 1)};
}

} // namespace

TdmPrincipalTables::TdmPrincipalTables()
{
    // This is a first address for the connection; connectDataService replaces it with the one
    // built from the configured host.
    Connection.SetURL("http://dados.kelvora.com.br:8000/corvale/v2/kelvora");

    // The user lookup compares "nome" in the "suporte" database; its value is left unset here.
    declare(rvUser, Connection,
            {integer("id"), integer("pessoa"), text("nome", 100), text("senha", 100), integer("funcao"),
             text("pdv", 1), text("erp", 1), text("wms", 1)},
            Compare, "usuario", "suporte", "usuario", "nome");

    // rvCD is set up by hand: it has no model response, and a single parameter with an empty name
    // instead of the four route ones.
    rvCD.SetConnection(&Connection);
    rvCD.SetFieldDefs({integer("id"), text("nome", 100)});
    rvCD.Params().ParamByName("route").SetAsString("system/cds");
    rvCD.Params().Add("");
    rvCD.Open();

    // "ie" holds 14 characters, not 9: state registrations run up to 14 digits (12 in São Paulo).
    declare(rvEmitente, Connection,
            {integer("id"), text("corporateCode", 14), text("ie", 14), text("name", 100), text("trade", 60),
             text("phone", 14), integer("zipCode"), text("street", 255), text("number", 10),
             text("complement", 60), text("neighborhood", 60), integer("codeCity"), text("city", 60),
             text("state", 2), integer("crt")},
            Standard, "viewemitente", nullptr, "viewemitente");

    declare(rvProdutos, Connection, productDefs(true), Standard, "viewprodutovarejo", nullptr,
            "viewprodutovarejo");

    declare(rvPedidos, Connection,
            {integer("id"), date("data"), integer("codigovendedor"), text("vendedor", 100),
             integer("codigocliente"), text("cliente", 200), text("cpfcnpj", 14), money("total")},
            Standard, "viewpedidovarejo", nullptr, "viewpedidovarejo");

    declare(rvPedidosItens, Connection,
            {integer("id"), integer("pedido"), integer("codigo"), text("descricao", 200), text("unidade", 3),
             integer("quantidade"), money("preco"), money("total"), text("ean", 14), text("ncm", 8),
             text("cest", 7), integer("cfop"), text("cst", 3), real("icms"), integer("origem"),
             text("serial", 1)},
            Standard, "viewpedidovarejoitens", nullptr, "viewpedidovarejoitens");

    // The single-product lookup uses the same columns as the list, but at full widths and with no
    // display format, compared on "id".
    declare(rvProduto, Connection, productDefs(false), Compare, "viewprodutovarejo", nullptr,
            "viewprodutovarejo", "id");

    declare(rvVendedores, Connection,
            {integer("id"),         text("nome", 30),      text("endereco", 30), text("bairro", 15),
             text("cidade", 30),    text("cep", 9),        text("uf", 2),        text("email", 80),
             text("telefone", 14),  text("celular", 14),   text("filo", 1),      date("dtNascimento"),
             text("cpfCnpj", 18),   text("ativo", 3),      text("codordem", 15), text("funcao", 20),
             integer("supervisao"), text("televendas", 3), text("empresa", 3),   text("balcao", 1),
             text("filial", 3)},
            Compare, "vendedores", nullptr, "vendedores", "balcao", "s");

    declare(rvCidades, Connection,
            {integer("id"), integer("codUf"), integer("codMunicipio"), text("uf", 2), text("municipio", 255)},
            Compare, "municipio", "suporte", "municipio", "uf");

    declare(rvClienteNFCe, Connection,
            {integer("id"), text("name", 60), text("street", 40), text("number", 50), text("complement", 50),
             text("neighborhood", 40), text("city", 40), integer("cityCode"), text("state", 2),
             text("phone", 30), text("zipCode", 9), text("cpfcnpj", 18), text("ie", 14), text("email", 100)},
            Compare, "clientenfce", nullptr, "clientenfce", "cpfcnpj");

    declare(rvCartaoCredenciadora, Connection,
            {integer("id"), text("code", 3), text("name", 150), text("corporateCode", 14), text("enable", 1)},
            Compare, "cartaocredenciadora", nullptr, "cartaocredenciadora", "enable", "s");

    declare(rvCartaoBandeira, Connection,
            {integer("id"), text("code", 3), text("name", 16), text("enable", 1), text("nameDFe", 16)},
            Compare, "cartaobandeira", nullptr, "cartaobandeira", "enable", "s");

    // This is the issuer's settings record, looked up by "cnpj", with its counters per document
    // type (nfe, nfce, mdfe).
    declare(rvDFeConfig, Connection,
            {integer("id"), text("cnpj", 14), integer("nfe"), integer("nfce"), integer("mdfe")}, Compare,
            "dfeconfig", "suporte", "dfeconfig", "cnpj");

    declare(rvCliente, Connection,
            {integer("id"), text("cpfcnpj", 14), text("ie", 19), text("nome", 100), text("fantasia", 100),
             text("contato", 100), text("logradouro", 100), text("numero", 10), text("bairro", 100),
             text("cidade", 100), text("cep", 9), text("uf", 2), text("complemento", 100), text("email", 100),
             text("telefone", 14), integer("representante"), integer("codigoCidade"), text("ativo", 20)},
            Compare, "cliente", nullptr, "cliente", "cpfcnpj");

    // tbNFCe and tbEventos are local tables with no connection; the month's lists fill them.
    tbNFCe.SetFieldDefs({integer("Numero"), date("Emissao"), text("CPFCNPJ", 18), text("Cliente", 200),
                         text("UF", 2), text("Status", 100), text("Protocolo", 60), text("Chave", 100),
                         text("CD", 60), real("Total", Amount), text("Justificativa", 200),
                         real("DataHora")});
    tbNFCe.Open();
    tbEventos.SetFieldDefs(
        {text("Chave", 200), text("Descricao", 100), text("Protocolo", 60), text("Justificativa", 100)});
    tbEventos.Open();

    // A lookup fetches a few records while the cashier waits: it keeps the connection's own
    // time-out. The whole tables (issuer, products, sellers, cards, orders) may take long.
    for (dataplatform::TCorvaleView *lookup :
         {&rvUser, &rvProduto, &rvCidades, &rvClienteNFCe, &rvDFeConfig, &rvCliente})
        lookup->SetReloadTimeOut(0);

    // Every event of the orders view re-filters the items, but only while the link is enabled.
    rvPedidos.AddListener([this](platform::TableEvent) {
        if (FPedidosLinkEnabled)
            dsPedidosDataChange();
    });
}

// Offline copies sit in the executable's folder under the name given.
std::string TdmPrincipalTables::offlineCopyPath(const std::string &fileName)
{
    return executableFolder() + fileName;
}

bool TdmPrincipalTables::ReloadAndSave(dataplatform::TCorvaleView &view, const std::string &fileName)
{
    // A failed reload writes nothing, so the previous offline copy stays as it was.
    if (!view.Reload())
        return false;
    // The rows just loaded are the best the till has: a copy that cannot be written costs the
    // next offline start, never this run's data.
    try {
        view.SaveToFile(offlineCopyPath(fileName));
    } catch (const std::exception &e) {
        Aviso("Não foi possível salvar a cópia off-line \"" + fileName + "\": os dados carregados do serviço "
              "continuam em uso, mas não estarão disponíveis off-line.\rMotivo: " + e.what());
    }
    return true;
}

void TdmPrincipalTables::SetPedidosLinkEnabled(bool enabled)
{
    FPedidosLinkEnabled = enabled;
    // Enabling re-filters at once, so the items catch up with order changes made while the link
    // was off.
    if (enabled)
        dsPedidosDataChange();
}

void TdmPrincipalTables::dsPedidosDataChange()
{
    rvPedidosItens.SetFiltered(false);
    // With no order there is no id to filter by; no order has a negative id, so the items
    // list stays empty instead of the filter failing.
    const std::string id = rvPedidos.IsEmpty() ? std::string() : rvPedidos.FieldByName("id").AsString();
    // Example: order id 42 gives the filter "pedido = 42".
    rvPedidosItens.SetFilter("pedido = " + (id.empty() ? std::string("-1") : id));
    rvPedidosItens.SetFiltered(true);
}

void TdmPrincipalTables::connectDataService(const std::string &url)
{
    // The address and CA file go in before connecting, so the probe that SetConnected(true) makes
    // uses them.
    Connection.SetURL(url);
    Connection.SetCAFile(FCAFile);
    Connection.SetConnected(true);
}

} // namespace app
