// The sale window's list pages: products, pre-sale orders and counter sellers.

#include "app/ErrorGuard.h"
#include "app/KeyFilter.h"
#include "app/emission/SaleAmounts.h"
#include "app/TDBGrid.h"
#include "app/TFormClientes.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "app/emission/UsedNumbers.h"
#include "app/WaitCursor.h"
#include "platform/Exception.h"
#include "platform/Text.h"

#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace app
{

namespace
{

constexpr const char *kCaixaLivre = "CAIXA LIVRE";
constexpr const char *kListaProdutos = "LISTA DE PRODUTOS";
constexpr const char *kListaPedidos = "LISTA DE PEDIDOS";
constexpr const char *kListaVendedores = "LISTA DE VENDEDORES";
constexpr const char *kPedidosOffLine = "Não é possível listar os pedidos em modo Off-Line!";
constexpr const char *kPedidoJaAdicionado = "Esse pedido já foi adicionado na venda.";
constexpr const char *kAlterarVendedor = "Deseja alterar o vendedor atual?";
constexpr const char *kOutroVendedor =
    "Esse pedido não pertence ao vendedor da venda atual. \rDeseja alterar o vendedor atual?";
constexpr const char *kOutroCliente =
    "Esse pedido não pertence ao Clente da venda atual. \rDeseja incluir o pedido na venda mesmo assim?";

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string digits(const std::string &text)
{
    std::string out;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

TDBGrid *listGrid(platform::MemTable &table, std::vector<TDBGrid::Column> columns)
{
    auto *grid = new TDBGrid;
    grid->setDataSet(&table, std::move(columns));
    return grid;
}

// An order kept from the sale: held (invoiced, its update not taken by the data service yet) or
// named by a record of a sale whose close is not done (its NFC-e may be authorised).
struct PedidoFora {
    std::string id;
    std::int32_t nfce = 0;
    bool emVenda = false; // in a record; else held
};

// Why the order is kept from the sale, after "O pedido N ".
std::string motivoRetido(const PedidoFora &pedido)
{
    const std::string nfce = std::to_string(pedido.nfce);
    return pedido.emVenda
               ? "está na NFC-e " + nfce +
                     " de uma venda interrompida que ainda não foi encerrada, e essa NFC-e pode já ter "
                     "sido autorizada"
               : "já foi faturado na NFC-e " + nfce +
                     ", e o serviço de dados ainda não recebeu essa atualização";
}

// What the cashier does instead of ringing the goods of `count` such orders up by hand.
std::string confiraRetidos(std::size_t count)
{
    return std::string("Confira a lista de NFC-e (F7) antes de registrar à mão os itens ") +
           (count == 1 ? "desse pedido." : "desses pedidos.");
}

// One item of an order as it goes into the sale.
struct OrderItem {
    std::int32_t pedido = 0;
    std::int32_t codigo = 0;
    std::string descricao;
    std::string unidade;
    std::int32_t quantidade = 0;
    platform::Currency preco;
    platform::Currency total;
    std::string serial;
    std::string ean;
    std::string ncm;
    std::string cst;
    std::string cest;
    double icms = 0;
    std::int32_t cfop = 0;
    std::int32_t origem = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The pages

QWidget *TFormPrincipal::buildProductsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    DBGrid2 = listGrid(m_dm.rvProdutos, {
                                            {"id", QStringLiteral("ID")},
                                            {"classe", QStringLiteral("Classe")},
                                            {"fabricante", QStringLiteral("Fabricante")},
                                            {"descricaodfe", QStringLiteral("Descrição"), 400},
                                            {"unidadedfe", QStringLiteral("Unidade")},
                                            {"embalagem", QStringLiteral("Embalagem")},
                                            {"ean", QStringLiteral("GTIM")},
                                            {"estoque", QStringLiteral("Estoque")},
                                            {"precominimo", QStringLiteral("Preço Míinimo")},
                                            {"preco1", QStringLiteral("Preço 1")},
                                            {"preco2", QStringLiteral("Preço 2")},
                                            {"ncm", QStringLiteral("NCM")},
                                            {"cest", QStringLiteral("CEST")},
                                            {"cfop", QStringLiteral("CFOP")},
                                            {"cst", QStringLiteral("CST")},
                                            {"icms", QStringLiteral("ICMS")},
                                            {"origem", QStringLiteral("Origem")},
                                        });
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this, guarded([this] { DBGrid2DblClick(); }));
    layout->addWidget(DBGrid2);
    return page;
}

QWidget *TFormPrincipal::buildOrdersPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Vertical);
    GridPedidos = listGrid(m_dm.rvPedidos, {
                                               {"id", QStringLiteral("Pedido")},
                                               {"data", QStringLiteral("Data")},
                                               {"vendedor", QStringLiteral("Vendedor"), 200},
                                               {"codigocliente", QStringLiteral("ID Cliente"), 60},
                                               {"cliente", QStringLiteral("Cliente"), 200},
                                               {"cpfcnpj", QStringLiteral("CPF / CNPJ")},
                                               {"total", QStringLiteral("Valor")},
                                           });
    GridPedidosItens = listGrid(m_dm.rvPedidosItens, {
                                                         {"pedido", QStringLiteral("Pedido")},
                                                         {"codigo", QStringLiteral("Código")},
                                                         {"descricao", QStringLiteral("Descrição"), 200},
                                                         {"unidade", QStringLiteral("Unidade")},
                                                         {"quantidade", QStringLiteral("Quantidade")},
                                                         {"preco", QStringLiteral("P. Unitário")},
                                                         {"total", QStringLiteral("Total")},
                                                         {"ean", QStringLiteral("GTIM")},
                                                         {"ncm", QStringLiteral("NCM")},
                                                         {"cest", QStringLiteral("CEST")},
                                                         {"cfop", QStringLiteral("CFOP")},
                                                         {"cst", QStringLiteral("CST")},
                                                         {"icms", QStringLiteral("ICMS")},
                                                         {"origem", QStringLiteral("Origem")},
                                                     });
    connect(GridPedidos, &QAbstractItemView::doubleClicked, this, guarded([this] { GridPedidosDblClick(); }));
    split->addWidget(GridPedidos);
    split->addWidget(GridPedidosItens);
    layout->addWidget(split);
    return page;
}

QWidget *TFormPrincipal::buildSellersPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    DBGrid3 = listGrid(m_dm.rvVendedores, {
                                              {"id", QStringLiteral("ID"), 50},
                                              {"nome", QStringLiteral("Nome")},
                                              {"email", QStringLiteral("e-Mail"), 200},
                                              {"telefone", QStringLiteral("Telefone")},
                                              {"celular", QStringLiteral("Celular")},
                                              {"filo", QStringLiteral("Filo")},
                                              {"cpfCnpj", QStringLiteral("CPF / CNPJ")},
                                              {"funcao", QStringLiteral("Função")},
                                              {"supervisao", QStringLiteral("Supervisor")},
                                          });
    connect(DBGrid3, &QAbstractItemView::doubleClicked, this, guarded([this] { DBGrid3DblClick(); }));
    layout->addWidget(DBGrid3);
    return page;
}

void TFormPrincipal::showList(int page, const char *display, QWidget *focus)
{
    eDisplay->setText(QString::fromUtf8(display));
    ShowPage(page);
    focus->setFocus();
}

void TFormPrincipal::listKeyPreview(QObject *watched, int key)
{
    if (watched == DBGrid2)
        guard([this, key] { DBGrid2KeyDown(key); });
    else if (watched == GridPedidos)
        guard([this, key] { GridPedidosKeyDown(key); });
    else if (watched == DBGrid3)
        guard([this, key] { DBGrid3KeyDown(key); });
}

// ---------------------------------------------------------------------------------------------
// Products

void TFormPrincipal::ListarProdutos()
{
    // The list is the one loaded with the window (or its offline copy); it is not fetched again.
    showList(pgProdutos, kListaProdutos, DBGrid2);
}

void TFormPrincipal::GradeProduto()
{
    platform::MemTable &produtos = m_dm.rvProdutos;
    if (produtos.IsEmpty())
        return;
    const std::string id = produtos.FieldByName("id").AsString();
    ShowPage(pgVenda);
    eCodigo->setText(qs(id));
    GetProduct();
}

void TFormPrincipal::DBGrid2DblClick()
{
    GradeProduto();
}

void TFormPrincipal::DBGrid2KeyDown(int key)
{
    if (isEnterKey(key))
        GradeProduto();
}

// ---------------------------------------------------------------------------------------------
// Sellers

void TFormPrincipal::ListarVendedores()
{
    showList(pgVendedores, kListaVendedores, DBGrid3);
}

void TFormPrincipal::DBGrid3DblClick()
{
    platform::MemTable &vendedores = m_dm.rvVendedores;
    if (vendedores.IsEmpty())
        return;
    if (FVendedor == 0 || m_dm.Confirma(kAlterarVendedor)) {
        FVendedor = vendedores.FieldByName("id").AsInteger();
        lbVendedor->setText(
            qs(vendedores.FieldByName("id").AsString() + " - " + vendedores.FieldByName("nome").AsString()));
    }
    ShowPage(pgVenda);
    eDisplay->setText(FOpen ? QString::fromUtf8(kCaixaLivre) : QString());
    eCodigo->setFocus();
}

void TFormPrincipal::DBGrid3KeyDown(int key)
{
    if (isEnterKey(key))
        DBGrid3DblClick();
}

// ---------------------------------------------------------------------------------------------
// Orders

void TFormPrincipal::ListarVendas()
{
    if (!m_dm.FOnLine) {
        m_dm.Aviso(kPedidosOffLine);
        return;
    }
    // Orders already invoiced whose update the service has not taken yet go first; any still
    // held are not offered.
    waitFor([this] { m_dm.ReenviarPedidos(); });
    // The items follow the current order again once both views hold the service's rows.
    m_dm.SetPedidosLinkEnabled(false);
    try {
        GetPedidos();
        GetPedidosItens();
    } catch (...) {
        m_dm.SetPedidosLinkEnabled(true);
        throw;
    }
    m_dm.SetPedidosLinkEnabled(true);
    showList(pgPedidos, kListaPedidos, GridPedidos);
    // The orders the list leaves out are named over it, so that none is rung up again by hand.
    if (!FPedidosFora.empty())
        m_dm.Aviso(std::exchange(FPedidosFora, std::string()));
}

namespace
{

// Reloads a whole order view of the store. An unanswered reload leaves the view empty and says
// why, so that a list the service could not send is never taken for a store without orders.
void reloadOrderView(TdmPrincipalTables &dm, dataplatform::TCorvaleView &view, const char *model)
{
    view.EmptyDataSet();
    view.Params().ParamByName("route").SetAsString("standard/:db/:model");
    view.Params().ParamByName("db").SetAsString(platform::asciiLower(dm.FEnterprise));
    view.Params().ParamByName("model").SetAsString(model);
    if (!waitFor([&] { return view.Reload(); })) {
        const dataplatform::TDB *db = dm.Connection.DB();
        const std::string reason = db && !db->LastError().empty() ? db->LastError() : "sem resposta";
        throw platform::Exception("Não foi possível listar os pedidos no serviço de dados: " + reason);
    }
}

} // namespace

void TFormPrincipal::GetPedidos()
{
    FPedidosFora.clear();
    m_dm.rvPedidos.SetFiltered(false);
    reloadOrderView(m_dm, m_dm.rvPedidos, "viewpedidovarejo");
    // Orders held, and orders of a sale whose close is not done (its NFC-e may be authorised), are
    // not offered: their goods must not go out twice.
    const std::string loja = platform::asciiLower(m_dm.FEnterprise);
    const UsedNumbers::Contents journal = UsedNumbers().read();
    m_dm.AvisosDoDiario();
    std::vector<PedidoFora> fora;
    const auto add = [&fora](const UsedNumbers::HeldOrder &held, bool emVenda) {
        const std::int32_t numero = platform::strToIntDef(held.order, 0);
        if (numero <= 0)
            return;
        const std::string id = std::to_string(numero);
        // A hold is named before a record: the order was invoiced, whatever its record says.
        if (std::none_of(fora.begin(), fora.end(), [&](const PedidoFora &p) { return p.id == id; }))
            fora.push_back({id, held.number, emVenda});
    };
    for (const UsedNumbers::HeldOrder &held : journal.heldOrders(loja))
        add(held, false);
    for (const UsedNumbers::HeldOrder &held : journal.ordersInRecords(loja))
        add(held, true);
    std::string retidos;
    for (const PedidoFora &pedido : fora)
        retidos += (retidos.empty() ? "id <> " : " and id <> ") + pedido.id;
    // The orders the service lists are the ones the cashier would look for: each is named, in the
    // list's order, with its NFC-e and why it is left out.
    std::size_t naLista = 0;
    platform::MemTable &pedidos = m_dm.rvPedidos;
    for (pedidos.First(); !fora.empty() && !pedidos.Eof(); pedidos.Next()) {
        const std::string id = pedidos.FieldByName("id").AsString();
        const auto it =
            std::find_if(fora.begin(), fora.end(), [&](const PedidoFora &p) { return p.id == id; });
        if (it == fora.end())
            continue;
        FPedidosFora += "O pedido " + id + " não aparece na lista: ele " + motivoRetido(*it) + ".\r";
        ++naLista;
    }
    if (naLista > 0)
        FPedidosFora += confiraRetidos(naLista);
    if (!retidos.empty()) {
        m_dm.rvPedidos.SetFilter(retidos);
        m_dm.rvPedidos.SetFiltered(true);
    }
    m_dm.rvPedidos.First();
}

void TFormPrincipal::GetPedidosItens()
{
    reloadOrderView(m_dm, m_dm.rvPedidosItens, "viewpedidovarejoitens");
}

void TFormPrincipal::GridPedidosDblClick()
{
    GradePedido();
}

void TFormPrincipal::GridPedidosKeyDown(int key)
{
    if (isEnterKey(key))
        GradePedido();
}

void TFormPrincipal::GradePedido()
{
    platform::MemTable &pedidos = m_dm.rvPedidos;
    // No order, nothing to import: no order id may reach the sale without an order behind it.
    if (pedidos.IsEmpty())
        return;
    const std::string id = pedidos.FieldByName("id").AsString();
    // An order goes into a sale once, whether or not it brought items.
    if (std::find(FPedidos.begin(), FPedidos.end(), id) != FPedidos.end() || tbVenda.Locate("Pedido", {id})) {
        m_dm.Aviso(kPedidoJaAdicionado);
        return;
    }
    // Invoiced already, though the service does not know it yet: its goods must not go out twice.
    bool emVenda = false;
    if (const std::int32_t nfce = m_dm.PedidoRetido(id, &emVenda); nfce > 0) {
        m_dm.Aviso("O pedido " + id + " " + motivoRetido({id, nfce, emVenda}) + ".\r" + confiraRetidos(1));
        return;
    }

    // The questions come first: an order the cashier refuses leaves the sale's customer and
    // seller as they were.
    const std::int32_t codigoCliente = pedidos.FieldByName("codigocliente").AsInteger();
    const std::string cpfcnpj = pedidos.FieldByName("cpfcnpj").AsString();
    const bool ownCustomer = codigoCliente != 0 && platform::intToStr(codigoCliente) != m_dm.FCustomer;
    bool loadCustomer = false;
    if (FCliente->FID != 0) {
        // An order of the sale's own customer, or of the walk-in customer, raises no question.
        const std::string document = digits(cpfcnpj);
        if (ownCustomer && (document.empty() || document != digits(FCliente->FCPFCNPJ))) {
            if (!m_dm.Confirma(kOutroCliente))
                return;
            loadCustomer = true;
        }
    } else {
        loadCustomer = ownCustomer;
    }
    std::unique_ptr<dataplatform::TCustomer> customer;
    if (loadCustomer) {
        // A fresh record: nothing of the sale's previous customer may survive in it.
        auto fresh = std::make_unique<dataplatform::TCustomer>();
        if (LoadOrderCustomer(*fresh, cpfcnpj))
            customer = std::move(fresh);
    }

    const std::int32_t codigoVendedor = pedidos.FieldByName("codigovendedor").AsInteger();
    if (FVendedor != 0 && codigoVendedor != FVendedor && !m_dm.Confirma(kOutroVendedor))
        return;
    const std::string vendedor =
        pedidos.FieldByName("codigovendedor").AsString() + " - " + pedidos.FieldByName("vendedor").AsString();

    GetPedido();

    if (customer) {
        FCliente = std::move(customer);
        lbCliente->setText(qs(FCliente->FCPFCNPJ + " - " + FCliente->FName));
    }
    FVendedor = codigoVendedor;
    lbVendedor->setText(qs(vendedor));
    ShowPage(pgVenda);
    FOpen = false;
    FStatus = ssVenda;
    FPedidos.push_back(id);
    ClearFields();
}

void TFormPrincipal::GetPedido()
{
    // The whole order, from its first item whatever row the cashier left current in the items
    // grid: an order is later marked as invoiced, so none of its items may be left out. Every
    // amount is worked out before the first row goes in, so an order whose amounts do not fit
    // leaves the sale as it was.
    platform::MemTable &itens = m_dm.rvPedidosItens;
    std::vector<OrderItem> rows;
    platform::Currency saleTotal = toCurrency(FValorVenda);
    for (itens.First(); !itens.Eof(); itens.Next()) {
        OrderItem row;
        row.pedido = itens.FieldByName("pedido").AsInteger();
        row.codigo = itens.FieldByName("codigo").AsInteger();
        row.descricao = itens.FieldByName("descricao").AsString();
        row.unidade = itens.FieldByName("unidade").AsString();
        row.quantidade = itens.FieldByName("quantidade").AsInteger();
        row.preco = toCurrency(itens.FieldByName("preco").AsFloat());
        row.total = multiplyCurrency(row.preco, row.quantidade);
        row.serial = itens.FieldByName("serial").AsString();
        row.ean = itens.FieldByName("EAN").AsString();
        row.ncm = itens.FieldByName("NCM").AsString();
        row.cst = itens.FieldByName("CST").AsString();
        row.cest = itens.FieldByName("CEST").AsString();
        row.icms = itens.FieldByName("ICMS").AsFloat();
        row.cfop = itens.FieldByName("CFOP").AsInteger();
        row.origem = itens.FieldByName("Origem").AsInteger();
        saleTotal = addCurrency(saleTotal, row.total);
        rows.push_back(std::move(row));
    }
    itens.First();

    platform::Currency running = toCurrency(FValorVenda);
    for (const OrderItem &row : rows) {
        const std::string numeroSerie = row.serial == "S" ? askSerialNumber() : std::string();
        const int item = tbVenda.RecordCount() + 1;
        tbVenda.Append();
        try {
            tbVenda.FieldByName("Item").SetAsInteger(item);
            tbVenda.FieldByName("Pedido").SetAsInteger(row.pedido);
            tbVenda.FieldByName("Codigo").SetAsInteger(row.codigo);
            tbVenda.FieldByName("Descricao").SetAsString(row.descricao);
            tbVenda.FieldByName("Unidade").SetAsString(row.unidade);
            tbVenda.FieldByName("Quantidade").SetAsInteger(row.quantidade);
            tbVenda.FieldByName("Preco").SetAsCurrency(row.preco);
            tbVenda.FieldByName("TotalItem").SetAsCurrency(row.total);
            tbVenda.FieldByName("Serie").SetAsString(row.serial);
            tbVenda.FieldByName("NumeroSerie").SetAsString(numeroSerie);
            tbVenda.FieldByName("ean").SetAsString(row.ean);
            tbVenda.FieldByName("NCM").SetAsString(row.ncm);
            tbVenda.FieldByName("CST").SetAsString(row.cst);
            tbVenda.FieldByName("CEST").SetAsString(row.cest);
            tbVenda.FieldByName("ICMS").SetAsFloat(row.icms);
            tbVenda.FieldByName("CFOP").SetAsInteger(row.cfop);
            tbVenda.FieldByName("Origem").SetAsInteger(row.origem);
            tbVenda.Post();
        } catch (...) {
            tbVenda.Cancel();
            throw;
        }
        running = addCurrency(running, row.total);
        FValorVenda = running.toDouble();
        eTotalCupom->setText(qs(formatAmount(FValorVenda)));
        FSaldo = FValorVenda;
    }
}

bool TFormPrincipal::LoadOrderCustomer(dataplatform::TCustomer &ACustomer, const std::string &FCorporateCode)
{
    // The customer loader belongs to the customer dialog; it uses nothing of a shown dialog.
    TFormClientes loader(m_dm, this);
    return loader.GetCustomer(ACustomer, FCorporateCode);
}

} // namespace app
