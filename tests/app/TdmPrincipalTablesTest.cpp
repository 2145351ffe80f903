/*
 * Tests the principal tables data module against the shared platform simulator. A freshly built
 * module has every view open, empty and bound to one connection, with its route template and
 * response model declared. After GetConfig reads the config written by the fixture, each view
 * loads rows that must match the simulator's tables by id. Saved offline copies change only when a
 * reload succeeds, and a cut-short copy is refused. Once the link is enabled, order items follow
 * the current order.
 */
#include "ExeFolderTest.h"

#include "app/TdmPrincipalTables.h"
#include "tests/support/PlatformSim.h"

#include <filesystem>
#include <fstream>

using app::TdmPrincipalTables;
using testsupport::PlatformSim;
using Json = nlohmann::ordered_json;

namespace
{

// Each test runs in its own executable folder from ExeFolderTest, with fresh simulator state and a
// config file already written.
class DataModuleTables : public ExeFolderTest
{
protected:
    // The simulator is one shared instance, so SetUp resets it; otherwise a failure forced or a
    // service taken down in one test would carry into the next.
    const PlatformSim &sim = PlatformSim::shared();

    void SetUp() override
    {
        ExeFolderTest::SetUp();
        sim.reset();
        // The INI text uses CRLF line endings; Host points the data connection at the simulator,
        // and CAFile comes from the simulator's endpoints.
        writeConfig("[Default]\r\nHost=" + sim.dataHost() +
                    "\r\nStore=lojanova\r\nCAFile=" + sim.endpoints().caFile + "\r\n");
    }

    // Reads the whole file in binary so copies can be compared byte for byte; a missing file
    // yields an empty string.
    std::string bytes(const std::string &path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace

TEST_F(DataModuleTables, OpenEmptyWithTheDeclaredRoutes)
{
    TdmPrincipalTables dm;
    EXPECT_FALSE(dm.Connection.Connected());
    EXPECT_EQ(dm.Connection.URL(), "http://dados.kelvora.com.br:8000/corvale/v2/kelvora");
    // Before any parameter is set, ResolvedRoute returns the template unchanged, with ":db" and
    // ":value" still in it; rvCD declares no response model, hence the empty string.
    struct Case {
        dataplatform::TCorvaleView *view;
        const char *route;
        const char *model;
    } cases[] = {
        {&dm.rvUser, "compare/suporte/usuario/nome/:value", "usuario"},
        {&dm.rvCD, "system/cds", ""},
        {&dm.rvEmitente, "standard/:db/viewemitente", "viewemitente"},
        {&dm.rvProdutos, "standard/:db/viewprodutovarejo", "viewprodutovarejo"},
        {&dm.rvPedidos, "standard/:db/viewpedidovarejo", "viewpedidovarejo"},
        {&dm.rvPedidosItens, "standard/:db/viewpedidovarejoitens", "viewpedidovarejoitens"},
        {&dm.rvProduto, "compare/:db/viewprodutovarejo/id/:value", "viewprodutovarejo"},
        {&dm.rvVendedores, "compare/:db/vendedores/balcao/s", "vendedores"},
        {&dm.rvCidades, "compare/suporte/municipio/uf/:value", "municipio"},
        {&dm.rvClienteNFCe, "compare/:db/clientenfce/cpfcnpj/:value", "clientenfce"},
        {&dm.rvCartaoCredenciadora, "compare/:db/cartaocredenciadora/enable/s", "cartaocredenciadora"},
        {&dm.rvCartaoBandeira, "compare/:db/cartaobandeira/enable/s", "cartaobandeira"},
        {&dm.rvDFeConfig, "compare/suporte/dfeconfig/cnpj/:value", "dfeconfig"},
        {&dm.rvCliente, "compare/:db/cliente/cpfcnpj/:value", "cliente"},
    };
    // Each view is active yet holds no records, so it can be used before anything is fetched.
    for (const auto &c : cases) {
        EXPECT_TRUE(c.view->Active()) << c.route;
        EXPECT_EQ(c.view->RecordCount(), 0) << c.route;
        EXPECT_EQ(c.view->ResolvedRoute(), c.route);
        EXPECT_EQ(c.view->ModelResponse(), c.model) << c.route;
        EXPECT_EQ(c.view->Connection(), &dm.Connection) << c.route;
    }
    EXPECT_TRUE(dm.tbNFCe.Active());
    EXPECT_EQ(dm.tbNFCe.FieldByName("total").Def().displayFormat, "###,###,##0.00");
    EXPECT_TRUE(dm.tbEventos.Active());
    EXPECT_EQ(dm.rvPedidos.FieldByName("total").Def().currency, true);
    EXPECT_EQ(dm.rvEmitente.FieldByName("ie").Size(), 14) << "a 12-digit state registration fits";
}

// After GetConfig connects, each view is reloaded from the simulator and its current record is
// checked against the simulator's row with the same id.
TEST_F(DataModuleTables, EveryViewFillsFromTheService)
{
    TdmPrincipalTables dm;
    ASSERT_TRUE(dm.GetConfig());
    ASSERT_TRUE(dm.dataServiceConnected()) << dm.Connection.DB()->LastError();

    // FEnterprise is the database name that fills each ":db" parameter.
    const std::string db = dm.FEnterprise;
    // First rows of the simulator tables supply lookup values, so every compare route finds at
    // least one known record.
    const Json firstUser = sim.table("suporte", "usuario")[0];
    const Json firstCustomer = sim.table(db, "cliente")[0];
    const Json firstNFCe = sim.table(db, "clientenfce")[0];
    const Json firstProduct = sim.table(db, "viewprodutovarejo")[0];
    struct Case {
        dataplatform::TCorvaleView *view;
        std::string value; // the "value" parameter, when the route has one to fill
        std::string table, model;
        std::string field; // compared with the first record
    } cases[] = {
        {&dm.rvUser, firstUser["nome"], "suporte", "usuario", "nome"},
        {&dm.rvCD, "", "", "", "nome"},
        {&dm.rvEmitente, "", db, "viewemitente", "ie"},
        {&dm.rvProdutos, "", db, "viewprodutovarejo", "descricao"},
        {&dm.rvPedidos, "", db, "viewpedidovarejo", "cliente"},
        {&dm.rvPedidosItens, "", db, "viewpedidovarejoitens", "descricao"},
        {&dm.rvProduto, std::to_string(firstProduct["id"].get<int>()), db, "viewprodutovarejo",
         "descricaodfe"},
        {&dm.rvVendedores, "", db, "vendedores", "nome"},
        {&dm.rvCidades, "SP", "suporte", "municipio", "municipio"},
        {&dm.rvClienteNFCe, firstNFCe["cpfcnpj"], db, "clientenfce", "name"},
        {&dm.rvCartaoCredenciadora, "", db, "cartaocredenciadora", "name"},
        {&dm.rvCartaoBandeira, "", db, "cartaobandeira", "name"},
        {&dm.rvDFeConfig, sim.table("suporte", "dfeconfig")[0]["cnpj"], "suporte", "dfeconfig", "nfce"},
        {&dm.rvCliente, firstCustomer["cpfcnpj"], db, "cliente", "nome"},
    };
    for (const auto &c : cases) {
        auto &v = *c.view;
        // "db" is set only where the route has it and it is still null, so a value already bound
        // is kept; "value" is set only when the case gives one.
        if (v.Params().FindParam("db") && v.Params().ParamByName("db").IsNull())
            v.Params().ParamByName("db").SetAsString(db);
        if (!c.value.empty())
            v.Params().ParamByName("value").SetAsString(c.value);
        ASSERT_TRUE(v.Reload()) << v.ResolvedRoute() << ": " << dm.Connection.DB()->LastError();
        EXPECT_GT(v.RecordCount(), 0) << v.ResolvedRoute();
        // rvCD has no simulator table to compare, so for it only a non-empty result is required.
        if (!c.table.empty()) {
            const Json rows = sim.table(c.table, c.model);
            const Json *match = nullptr;
            // Matching is by id rather than by position, because the view's order need not follow
            // the simulator table's order.
            for (const Json &r : rows) {
                const std::string id = std::to_string(r["id"].get<int>());
                if (id == v.FieldByName("id").AsString()) {
                    match = &r;
                    break;
                }
            }
            ASSERT_NE(match, nullptr) << v.ResolvedRoute();
            const Json &want = (*match)[c.field];
            // A string is compared without JSON quotes; any other value goes through dump, so the
            // number 470 is compared as "470".
            EXPECT_EQ(v.FieldByName(c.field).AsString(),
                      want.is_string() ? want.get<std::string>() : want.dump())
                << v.ResolvedRoute() << " " << c.field;
        }
    }
    // Dates and money from the service's forms.
    dm.rvPedidos.First();
    // The date comes back in day/month/year form, and the currency field shows the R$ sign with a
    // comma decimal separator.
    EXPECT_EQ(dm.rvPedidos.FieldByName("data").AsString(), "10/12/2026");
    EXPECT_EQ(dm.rvPedidos.FieldByName("total").DisplayText(), "R$ 41,29");
}

// A failed reload, whether an error response or an unreachable service, must leave both the loaded
// rows and the saved file untouched.
TEST_F(DataModuleTables, OfflineCopiesAreReplacedOnlyBySuccessfulReloads)
{
    TdmPrincipalTables dm;
    ASSERT_TRUE(dm.GetConfig());
    dm.rvProdutos.Params().ParamByName("db").SetAsString(dm.FEnterprise);
    const std::string path = TdmPrincipalTables::offlineCopyPath(TdmPrincipalTables::ProdutosFile);
    // The copy sits in the test's executable folder under the name produtos.dat.
    EXPECT_EQ(path, (m_folder / "produtos.dat").string());
    ASSERT_TRUE(dm.ReloadAndSave(dm.rvProdutos, TdmPrincipalTables::ProdutosFile));
    const int count = dm.rvProdutos.RecordCount();
    const std::string good = bytes(path);
    ASSERT_FALSE(good.empty());

    // The service fails: rows and copy stay.
    sim.force({{"service", "data"}, {"match", "viewprodutovarejo"}, {"status", 500}, {"body", "<html/>"}});
    EXPECT_FALSE(dm.ReloadAndSave(dm.rvProdutos, TdmPrincipalTables::ProdutosFile));
    EXPECT_EQ(dm.rvProdutos.RecordCount(), count);
    EXPECT_EQ(bytes(path), good);
    // Second failure: with the service down and the connection marked disconnected, the reload
    // must connect again and fails.
    sim.serviceDown("data");
    dm.Connection.SetConnected(false);
    dm.Connection.DB()->SetTimeOut(2000);
    EXPECT_FALSE(dm.ReloadAndSave(dm.rvProdutos, TdmPrincipalTables::ProdutosFile));
    EXPECT_EQ(bytes(path), good);
    sim.serviceUp("data");

    // Offline, a product is looked up in the list's copy.
    dm.rvProduto.LoadFromFile(path);
    dm.rvProduto.SetFilter(
        "id = " + std::to_string(sim.table(dm.FEnterprise, "viewprodutovarejo")[1]["id"].get<int>()));
    dm.rvProduto.SetFiltered(true);
    EXPECT_EQ(dm.rvProduto.RecordCount(), 1);
    EXPECT_EQ(dm.rvProduto.FieldByName("descricaodfe").AsString(),
              sim.table(dm.FEnterprise, "viewprodutovarejo")[1]["descricaodfe"]);

    // A copy cut short is refused with its name and nothing changes.
    std::ofstream(path, std::ios::binary).write(good.data(), static_cast<std::streamsize>(good.size() / 2));
    // LoadFromFile must throw platform::Exception naming the file; reaching FAIL means no throw
    // happened.
    try {
        dm.rvProdutos.LoadFromFile(path);
        FAIL();
    } catch (const platform::Exception &e) {
        EXPECT_NE(std::string(e.what()).find("produtos.dat"), std::string::npos) << e.what();
    }
    // The rows from the last good load remain.
    EXPECT_EQ(dm.rvProdutos.RecordCount(), count);
}

// Items are filtered by the current order only after SetPedidosLinkEnabled(true); emptying the
// orders leaves no items.
TEST_F(DataModuleTables, OrderItemsFollowTheCurrentOrder)
{
    TdmPrincipalTables dm;
    ASSERT_TRUE(dm.GetConfig());
    for (auto *v : {&dm.rvPedidos, &dm.rvPedidosItens})
        v->Params().ParamByName("db").SetAsString(dm.FEnterprise);
    ASSERT_TRUE(dm.rvPedidos.Reload());
    ASSERT_TRUE(dm.rvPedidosItens.Reload());
    const int allItems = dm.rvPedidosItens.RecordCount();
    dm.rvPedidos.Next();
    EXPECT_EQ(dm.rvPedidosItens.RecordCount(), allItems) << "the link is off at creation";

    // Each move of the current order sets the items filter, so order id 7 gives "pedido = 7".
    dm.SetPedidosLinkEnabled(true);
    int seen = 0;
    for (dm.rvPedidos.First(); !dm.rvPedidos.Eof(); dm.rvPedidos.Next()) {
        const int order = dm.rvPedidos.FieldByName("id").AsInteger();
        EXPECT_EQ(dm.rvPedidosItens.Filter(), "pedido = " + std::to_string(order));
        for (dm.rvPedidosItens.First(); !dm.rvPedidosItens.Eof(); dm.rvPedidosItens.Next())
            EXPECT_EQ(dm.rvPedidosItens.FieldByName("pedido").AsInteger(), order);
        seen += dm.rvPedidosItens.RecordCount();
    }
    // The per-order counts add up to all items, so every item belongs to a loaded order and none
    // is counted twice.
    EXPECT_EQ(seen, allItems);

    dm.rvPedidos.EmptyDataSet();
    EXPECT_EQ(dm.rvPedidosItens.RecordCount(), 0) << "no order, no items";
}
