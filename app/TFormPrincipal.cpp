/*
 * Runs the point-of-sale main window. Items typed on the sale page collect in tbVenda, and
 * payments collect in tbPagamentos. A stacked widget switches between the sale, list, payment,
 * emission and customer pages. An event filter installed on the whole application sends every key
 * and focus change in this window through keyPreview and fieldExit. FormKeyDown then lets each
 * function key through only at certain values of FStatus. At start, FormCreate loads the issuer,
 * products, sellers and card tables. When online they come from the data service and the offline
 * copy is saved; when offline they come from that copy. ClearFields, driven by FOpen, either
 * empties the entry fields or ends the whole sale and returns the till to ssLivre.
 */
#include "app/TFormPrincipal.h"

#include "app/EmptyField.h"
#include "app/ErrorGuard.h"
#include "app/emission/ExecutableFolder.h"
#include "app/KeyFilter.h"
#include "app/MessageBoxes.h"
#include "app/emission/SaleAmounts.h"
#include "app/TDBGrid.h"
#include "app/TFormNFCe.h"
#include "app/TdmPrincipalServices.h"
#include "app/WaitCursor.h"
#include "danfe/ModuleDFe.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"
#include "platform/Text.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace app
{

namespace
{

using platform::FieldDef;
using platform::FieldType;

// These texts are shown in eDisplay or asked through m_dm.Confirma. ClearFields puts kCaixaLivre
// back whenever a sale ends.
constexpr const char *kCaixaLivre = "CAIXA LIVRE";
constexpr const char *kProdutoNaoLocalizado = "PRODUTO NÃO LOCALIZADO!";
constexpr const char *kProdutoSemPreco = "PRODUTO SEM PREÇO DE VENDA DEFINIDO!";
constexpr const char *kPrecoMinimo = "Preço unitário não pode exceder o preço mínimo!";
constexpr const char *kIncrementar =
    "Esse produto já está na venda.  Deseja incrementar a quantidade do produto na venda?";
constexpr const char *kCancelamento = "Confirma o cancelamento da venda?";
constexpr const char *kSair = "Deseja sair do PDV?";

// The width of the item entry's panel as the window is designed.
constexpr int kBodyLeftWidth = 440;

// The shortcut labels in the order of lbAtalhos, with the key each one stands for.
constexpr struct {
    // A label's index in kAtalhos is also its index in lbAtalhos. A left click on the label runs
    // FormKeyDown with this key, exactly as if the key had been pressed.
    const char *caption;
    int key;
} kAtalhos[] = {
    {"F2 - Prevenda", Qt::Key_F2}, {"F3 - Fechar Venda", Qt::Key_F3}, {"F4 - Cancelar Venda", Qt::Key_F4},
    {"F5 - Vendedor", Qt::Key_F5}, {"F6 - Cliente", Qt::Key_F6},      {"F7 - Funções NFC-e", Qt::Key_F7},
    {"F8 - Produtos", Qt::Key_F8}, {"F12 - Sair", Qt::Key_F12},
};

// The std::string texts in this program are UTF-8, which is what fromStdString reads.
QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string textOf(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

// The code or quantity in a field; a text that is not a whole number counts as 0.
std::int32_t wholeNumber(const QLineEdit *edit)
{
    // An empty field gives 0 as well, and callers treat 0 as "nothing typed": no lookup and no
    // item.
    return platform::strToIntDef(textOf(edit), 0);
}

QLabel *captionLabel(const char *text)
{
    auto *label = new QLabel(QString::fromUtf8(text));
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

// Every amount field of the sale and payment pages gets the same large, bold, right-aligned style.
QLineEdit *entryField(int pointSize)
{
    auto *edit = new QLineEdit;
    QFont font = edit->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    edit->setFont(font);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// This is the file an online load saves to and an offline load reads from.
std::string copyPath(const char *fileName)
{
    return TdmPrincipalTables::offlineCopyPath(fileName);
}

bool fileExists(const std::string &path)
{
    // With the error_code overload a path that cannot be read gives false instead of throwing, so
    // a missing copy just leaves the view as it was.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Sets a flag for the length of a scope and clears it on exit, even when an exception leaves the
// scope. It is used for FTrocandoPagina, FLimpaCampos and FSaindoCampo.
struct FlagScope {
    bool &flag;
    explicit FlagScope(bool &f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;
};

} // namespace

// The customer and the issuer start as empty objects, so code that reads them before loadIssuer
// succeeds, or after it fails, sees empty fields instead of null.
TFormPrincipal::TFormPrincipal(TdmPrincipalServices &dm, QWidget *parent)
    : QMainWindow(parent), FCliente(std::make_unique<dataplatform::TCustomer>()),
      FEmitente(std::make_unique<dataplatform::TDFeIssuer>()), m_dm(dm), m_print(dm)
{
    // The length of NumeroSerie comes from NumeroSerieMaxLength, the same limit askSerialNumber
    // enforces, so an accepted serial number always fits the column.
    tbVenda.SetFieldDefs({
        FieldDef("Pedido", FieldType::Integer),
        FieldDef("Item", FieldType::Integer),
        FieldDef("Codigo", FieldType::Integer),
        FieldDef("Descricao", FieldType::String, 200),
        FieldDef("Unidade", FieldType::String, 10),
        FieldDef("Quantidade", FieldType::Integer),
        FieldDef("Preco", FieldType::Currency, 0, "", true),
        FieldDef("TotalItem", FieldType::Currency, 0, "", true),
        FieldDef("Serie", FieldType::String, 1),
        FieldDef("NumeroSerie", FieldType::String, static_cast<int>(NumeroSerieMaxLength)),
        FieldDef("ean", FieldType::String, 14),
        FieldDef("NCM", FieldType::String, 8),
        FieldDef("CEST", FieldType::String, 7),
        FieldDef("CFOP", FieldType::Integer),
        FieldDef("CST", FieldType::String, 3),
        FieldDef("ICMS", FieldType::Float, 0, "##,##0.00"),
        FieldDef("Origem", FieldType::Integer),
    });
    // Both tables are opened before buildWindow, because the grids are bound to them there.
    tbVenda.Open();
    tbPagamentos.SetFieldDefs({
        FieldDef("id", FieldType::Integer),
        FieldDef("Nome", FieldType::String, 30),
        FieldDef("Bandeira", FieldType::String, 30),
        FieldDef("Valor", FieldType::Float, 0, FormatValor),
        FieldDef("Autorizacao", FieldType::String, 20),
        FieldDef("Parcelas", FieldType::Integer),
        FieldDef("Rede", FieldType::String, 20),
        FieldDef("NumeroNFCE", FieldType::Integer),
        FieldDef("tpPagamento", FieldType::String, 2),
        FieldDef("tBandeira", FieldType::String, 2),
    });
    tbPagamentos.Open();

    // The order matters. buildWindow creates every widget, the application-wide filter starts
    // routing keys to them, and FormCreate fills them last.
    buildWindow();
    // The filter is installed on the application, not just this window, so keys and focus changes
    // of every child control pass through eventFilter first.
    qApp->installEventFilter(this);
    FormCreate();
}

TFormPrincipal::~TFormPrincipal()
{
    // The filter is removed first, so that no event reaches handlers of a window that is already
    // being destroyed.
    qApp->removeEventFilter(this);
    // The grids hold on to the tables, which go before the widgets do.
    DBGrid1->setDataSet(nullptr, {});
    ePagamentos->setDataSet(nullptr, {});
}

// ---------------------------------------------------------------------------------------------
// The window

void TFormPrincipal::buildWindow()
{
    setWindowTitle(QStringLiteral("Kelvora PDV"));

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(buildTopStrip());

    eDisplay = new QLabel(QString::fromUtf8(kCaixaLivre));
    eDisplay->setAlignment(Qt::AlignCenter);
    eDisplay->setMinimumHeight(56);
    eDisplay->setStyleSheet(QStringLiteral(
        "background: #0b1726; color: #f5f7fa; font-size: 26pt; font-weight: bold; padding: 4px;"));
    layout->addWidget(eDisplay);

    Body = new QWidget;
    auto *body = new QHBoxLayout(Body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);

    BodyLeft = new QWidget;
    BodyLeft->setFixedWidth(kBodyLeftWidth);
    auto *left = new QVBoxLayout(BodyLeft);
    left->setContentsMargins(0, 0, 0, 0);
    pPrincipal = new QStackedWidget;
    const char *pages[] = {"Venda",     "Produtos",   "Pedidos", "Vendedores",
                           "Pagamento", "EmissaoDFe", "Cliente"};
    // Page i is built so that its index matches its pg constant. The emission page starts as an
    // empty widget, and buildEmissionPage fills it below.
    for (int i = 0; i < 7; ++i) {
        QWidget *page = i == pgVenda        ? buildSalePage()
                        : i == pgProdutos   ? buildProductsPage()
                        : i == pgPedidos    ? buildOrdersPage()
                        : i == pgVendedores ? buildSellersPage()
                        : i == pgPagamento  ? buildPaymentPage()
                        : i == pgCliente    ? buildCustomerPage()
                                            : new QWidget;
        // The object name and window title give each page the name listed in pages.
        page->setObjectName(QString::fromUtf8(pages[i]));
        page->setWindowTitle(QString::fromUtf8(pages[i]));
        pPrincipal->addWidget(page);
    }
    // buildEmissionPage creates btImprimir, Button3 and btNovamente, so the loop below has to run
    // after it.
    buildEmissionPage(pPrincipal->widget(pgEmissaoDFe));
    // The emission page is worked from the keyboard: Enter presses the button that has the focus.
    for (QPushButton *button : {btImprimir, Button3, btNovamente})
        button->setAutoDefault(true);
    left->addWidget(pPrincipal);
    body->addWidget(BodyLeft);

    // The right panel gives way whole while a list page takes the body's width.
    auto *right = new QWidget;
    // The Ignored horizontal policy lets this panel shrink to nothing when ShowPage stretches
    // BodyLeft across the body.
    right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *parties = new QGridLayout;
    lbCliente = new QLabel;
    lbVendedor = new QLabel;
    parties->addWidget(captionLabel("Cliente:"), 0, 0);
    parties->addWidget(lbCliente, 0, 1);
    parties->addWidget(captionLabel("Vendedor:"), 1, 0);
    parties->addWidget(lbVendedor, 1, 1);
    parties->setColumnStretch(1, 1);
    rightLayout->addLayout(parties);

    auto *items = new QGroupBox(QStringLiteral(" Itens da Venda "));
    auto *itemsLayout = new QVBoxLayout(items);
    DBGrid1 = new TDBGrid;
    // The grid shows tbVenda live: every Append or Edit in AddItem appears here.
    DBGrid1->setDataSet(&tbVenda, {
                                      {"Item", QStringLiteral("Item"), 30},
                                      {"Codigo", QStringLiteral("Código")},
                                      {"Descricao", QStringLiteral("Descrição"), 450},
                                      {"Unidade", QStringLiteral("Unid."), 30},
                                      {"Quantidade", QStringLiteral("Quant."), 40},
                                      {"Preco", QStringLiteral("Preço"), 80},
                                      {"TotalItem", QStringLiteral("Total Item"), 80},
                                      {"NumeroSerie", QStringLiteral("N. Série"), 70},
                                      {"ean", QStringLiteral("GTIM")},
                                      {"NCM", QStringLiteral("NCM")},
                                      {"CEST", QStringLiteral("CEST")},
                                      {"CFOP", QStringLiteral("CFOP")},
                                      {"CST", QStringLiteral("CST")},
                                      {"ICMS", QStringLiteral("ICMS")},
                                      {"Origem", QStringLiteral("Origem")},
                                  });
    itemsLayout->addWidget(DBGrid1);
    // The item grid takes all the spare height of the right panel.
    rightLayout->addWidget(items, 1);

    auto *obs = new QGroupBox(QStringLiteral(" Observação "));
    auto *obsLayout = new QVBoxLayout(obs);
    eObs = new QLineEdit;
    obsLayout->addWidget(eObs);
    rightLayout->addWidget(obs);

    auto *total = captionLabel("Total");
    total->setAlignment(Qt::AlignRight);
    rightLayout->addWidget(total);
    eTotalCupom = new QLabel;
    eTotalCupom->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    eTotalCupom->setMinimumHeight(52);
    eTotalCupom->setStyleSheet(QStringLiteral("font-size: 28pt; font-weight: bold; color: #0b3d91;"));
    rightLayout->addWidget(eTotalCupom);
    body->addWidget(right, 1);

    layout->addWidget(Body, 1);
    setCentralWidget(central);

    // These come last, because the popup menu attaches to DBGrid1, which is created above.
    buildStatusBar();
    buildPopupMenu();
    finishPaymentPage();
}

QWidget *TFormPrincipal::buildTopStrip()
{
    auto *strip = new QWidget;
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);

    // The text stays as the logo until loadIssuer finds a logo image.
    imgLogo = new QLabel(QStringLiteral("Kelvora PDV"));
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->setMinimumWidth(160);
    imgLogo->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold; color: #0b3d91;"));
    layout->addWidget(imgLogo);

    auto *issuer = new QGroupBox(QStringLiteral(" Emitente "));
    auto *issuerLayout = new QVBoxLayout(issuer);
    issuerLayout->setSpacing(1);
    // Five issuer labels are created here in display order, and loadIssuer fills their text.
    for (QLabel **label : {&eRazaoSocial, &eCNPJ, &eIE, &eTelefone, &eEndereco}) {
        *label = new QLabel;
        issuerLayout->addWidget(*label);
    }
    QFont name = eRazaoSocial->font();
    name.setBold(true);
    eRazaoSocial->setFont(name);
    layout->addWidget(issuer, 1);

    auto *keys = new QGroupBox(QStringLiteral(" Teclas de Atalho "));
    auto *keysLayout = new QGridLayout(keys);
    // Labels are placed four per column: label i goes to row i % 4, column i / 4. So F2 to F5 fill
    // the first column and F6 to F12 the second; F7 (i = 5) lands in row 1, column 1.
    for (std::size_t i = 0; i < lbAtalhos.size(); ++i) {
        auto *label = new QLabel(QString::fromUtf8(kAtalhos[i].caption));
        label->setCursor(Qt::PointingHandCursor);
        label->setStyleSheet(QStringLiteral("font-weight: bold; color: #0b3d91;"));
        lbAtalhos[i] = label;
        keysLayout->addWidget(label, static_cast<int>(i % 4), static_cast<int>(i / 4));
    }
    layout->addWidget(keys);
    return strip;
}

QWidget *TFormPrincipal::buildSalePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    eCodigo = entryField(22);
    eCodigo->setMaxLength(static_cast<int>(CodigoMaxLength));
    // Only digits are accepted, and at most CodigoMaxLength of them, so wholeNumber sees either a
    // number or an empty field.
    eCodigo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eCodigo));
    eQuantidade = entryField(22);
    eQuantidade->setMaxLength(static_cast<int>(QuantidadeMaxLength));
    eQuantidade->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eQuantidade));
    // The price may hold the points of its shown form; its whole part is kept short enough
    // that no quantity times it leaves the range of money.
    ePreco = entryField(22);
    // Dots may appear anywhere before the comma and are not counted. So "1.234,56" has four
    // integer digits, which PrecoMaxIntegerDigits bounds. Everything after the comma passes the
    // validator; StrFloat later drops whatever is not a digit or a comma.
    ePreco->setValidator(new QRegularExpressionValidator(
        QRegularExpression(
            QStringLiteral("\\.*(?:[0-9]\\.*){0,%1}(?:,[0-9.,]*)?").arg(PrecoMaxIntegerDigits)),
        ePreco));
    eTotalItem = entryField(22);
    // The item total is always computed from quantity times price; it is never typed.
    eTotalItem->setReadOnly(true);

    const std::pair<const char *, QLineEdit *> fields[] = {{"  Código", eCodigo},
                                                           {"  Quantidade", eQuantidade},
                                                           {"  Valor Unitário", ePreco},
                                                           {"  Total Item", eTotalItem}};
    for (const auto &[caption, edit] : fields) {
        layout->addWidget(captionLabel(caption));
        layout->addWidget(edit);
    }
    layout->addStretch(1);
    return page;
}

QWidget *TFormPrincipal::buildPaymentPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    ePagamento = new QComboBox;
    ePagamento->addItems({QStringLiteral("DINHEIRO"), QStringLiteral("CARTÃO DE CRÉDITO"),
                          QStringLiteral("CARTÃO DE DÉBITO")});
    // Index -1 means no payment form is chosen yet, and ClearFields puts it back to -1 after each
    // payment.
    ePagamento->setCurrentIndex(-1);
    eBandeira = new QComboBox;
    // The card fields start disabled.
    eBandeira->setEnabled(false);
    eAutorizacao = new QLineEdit;
    eAutorizacao->setEnabled(false);
    eParcelas = new QComboBox;
    // Entry i − 1 stands for i installments, from 1 to 12.
    for (int i = 1; i <= 12; ++i)
        eParcelas->addItem(QString::number(i));
    eParcelas->setCurrentIndex(-1);
    eParcelas->setEnabled(false);
    eRede = new QComboBox;
    eRede->setEnabled(false);
    eValor = entryField(18);
    eValor->setText(QStringLiteral("0,00"));

    const std::pair<const char *, QWidget *> fields[] = {
        {"  Forma de Pagamento", ePagamento}, {"  Valor", eValor},
        {"  Autorização", eAutorizacao},      {"  Bandeira", eBandeira},
        {"  Qtd. Parcelas", eParcelas},       {"  Rede Credenciadora", eRede},
    };
    for (const auto &[caption, widget] : fields) {
        layout->addWidget(captionLabel(caption));
        layout->addWidget(widget);
    }
    ePagamentos = new TDBGrid;
    ePagamentos->setDataSet(&tbPagamentos, {
                                               {"Nome", QStringLiteral("Forma de Pagto."), 100},
                                               {"Bandeira", QStringLiteral("Bandeira"), 75},
                                               {"Valor", QStringLiteral("Valor"), 75},
                                               {"Autorizacao", QStringLiteral("Autorizacao"), 60},
                                               {"Parcelas", QStringLiteral("Parcelas"), 30},
                                           });
    // Layout indexes 0 to 3 hold the form of payment and the value with their captions. So the
    // payments grid goes right after eValor and before the card fields, and it takes the spare
    // height.
    layout->insertWidget(4, ePagamentos, 1);
    return page;
}

void TFormPrincipal::buildStatusBar()
{
    // Captions sit at even positions; positions 1, 3 and 5 are user, company and mode, which
    // FormCreate fills.
    const char *texts[] = {"USUÁRIO:", "", "CD:", "", "MODO:", "", ""};
    for (std::size_t i = 0; i < StatusBar1.size(); ++i) {
        StatusBar1[i] = new QLabel(QString::fromUtf8(texts[i]));
        // Each value label is at least 120 wide; the last label stretches to fill the bar.
        StatusBar1[i]->setMinimumWidth(i % 2 ? 120 : 0);
        statusBar()->addWidget(StatusBar1[i], i + 1 == StatusBar1.size() ? 1 : 0);
    }
}

void TFormPrincipal::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    // Each menu entry goes through FormKeyDown, so it obeys the same FStatus rules as the key it
    // names.
    const auto entry = [this](const char *caption, int key) {
        QAction *action = PopupMenu1->addAction(QString::fromUtf8(caption));
        connect(action, &QAction::triggered, this, guarded([this, key] { FormKeyDown(key); }));
        return action;
    };
    entry("Funções DFe", Qt::Key_F7);
    QAction *status = PopupMenu1->addAction(QStringLiteral("Status do Serviço"));
    connect(status, &QAction::triggered, this, guarded([this] { StatusDoServico(); }));
    // This entry is listed but stays disabled.
    PopupMenu1->addAction(QStringLiteral("Funções Administrativas TEF"))->setEnabled(false);
    entry("Identificar Vendedor", Qt::Key_F5);
    entry("Identificar Cliente", Qt::Key_F6);
    entry("Sair", Qt::Key_F12);

    // Both the window and the item grid open the same menu at the clicked point.
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(DBGrid1)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &pos) { PopupMenu1->popup(w->mapToGlobal(pos)); });
    }
}

// ---------------------------------------------------------------------------------------------
// Creation

void TFormPrincipal::FormCreate()
{
    // Each loader runs under its own guard, so an exception in one is reported and the next one
    // still runs.
    const WaitCursor wait;
    // Each table stands on its own: a damaged copy of one is reported and the others still load.
    guard([this] { loadIssuer(); });
    // The customer starts empty for the first sale.
    FCliente = std::make_unique<dataplatform::TCustomer>();
    guard([this] { GetProducts(); });
    guard([this] { loadSellers(); });
    guard([this] { loadCardTables(); });
    // This runs outside the guards, so the lists are filled from whatever the card tables hold,
    // even after a failed load.
    fillCardLists();

    pPrincipal->setCurrentIndex(pgVenda);
    // BodyLeft has a fixed width, so this records kBodyLeftWidth for ShowPage to go back to.
    FBodyLeftWidth = BodyLeft->width();

    StatusBar1[1]->setText(qs(m_dm.FUser).toUpper());
    StatusBar1[3]->setText(qs(m_dm.FEnterprise).toUpper());
    // The mode shown comes from FOnLine, which login fixed for the whole run.
    StatusBar1[5]->setText(m_dm.FOnLine ? QStringLiteral("On-Line") : QStringLiteral("Off-Line"));

    // From here on, FStatus gates what the function keys do.
    FStatus = ssLivre;
}

std::string TFormPrincipal::database() const
{
    // The service's database parameter is the company name in ASCII lower case.
    return platform::asciiLower(m_dm.FEnterprise);
}

void TFormPrincipal::reloadOrLoadCopy(dataplatform::TCorvaleView &view,
                                      const std::vector<std::pair<std::string, std::string>> &params,
                                      const char *fileName)
{
    if (m_dm.FOnLine) {
        // The view is emptied before reloading, so rows from an earlier load cannot survive a
        // reload that brings nothing.
        view.EmptyDataSet();
        for (const auto &[name, value] : params)
            view.Params().ParamByName(name).SetAsString(value);
        // The copy is replaced only when the reload brought the service's rows.
        m_dm.ReloadAndSave(view, fileName);
        return;
    }
    const std::string path = copyPath(fileName);
    // Offline with no copy on disk, the view is left untouched.
    if (fileExists(path))
        view.LoadFromFile(path);
}

void TFormPrincipal::loadIssuer()
{
    // The route's :db placeholder is filled from the "db" parameter set alongside it.
    reloadOrLoadCopy(m_dm.rvEmitente, {{"route", "standard/:db/viewemitente"}, {"db", database()}},
                     TdmPrincipalTables::EmitenteFile);

    platform::MemTable &v = m_dm.rvEmitente;
    // The issuer is built separately and swapped in only at the end. If a field read throws,
    // FEmitente keeps the previous issuer.
    auto issuer = std::make_unique<dataplatform::TDFeIssuer>();
    issuer->FID = v.FieldByName("id").AsInteger();
    issuer->FCorporateCode = v.FieldByName("corporateCode").AsString();
    issuer->FIE = v.FieldByName("ie").AsString();
    issuer->FName = v.FieldByName("name").AsString();
    issuer->FTrade = v.FieldByName("trade").AsString();
    issuer->FPhone = v.FieldByName("phone").AsString();
    issuer->FZipCode = v.FieldByName("zipCode").AsInteger();
    issuer->FStreet = v.FieldByName("street").AsString();
    issuer->FNumber = v.FieldByName("number").AsString();
    issuer->FComplement = v.FieldByName("complement").AsString();
    issuer->FNeighborhood = v.FieldByName("neighborhood").AsString();
    issuer->FCodeCity = v.FieldByName("codeCity").AsInteger();
    issuer->FCity = v.FieldByName("city").AsString();
    issuer->FState = v.FieldByName("state").AsString();
    issuer->FCRT = v.FieldByName("crt").AsInteger();
    FEmitente = std::move(issuer);

    eRazaoSocial->setText(qs(FEmitente->FName));
    eCNPJ->setText(qs(FEmitente->FCorporateCode));
    eIE->setText(qs(FEmitente->FIE));
    eTelefone->setText(qs(FEmitente->FPhone));
    // The address is shown as "street, number - neighbourhood - city/state".
    eEndereco->setText(qs(FEmitente->FStreet + ", " + FEmitente->FNumber + " - " + FEmitente->FNeighborhood +
                          " - " + FEmitente->FCity + "/" + FEmitente->FState));

    // The same bitmap the receipt prints, found the same way: a store name never leads outside "report".
    const std::string logoPath = danfe::LogoPath(executableFolder(), m_dm.FEnterprise);
    // An empty path or an unreadable file gives a null pixmap, and the label keeps its text.
    const QPixmap logo(logoPath.empty() ? QString() : qs(logoPath));
    if (!logo.isNull())
        imgLogo->setPixmap(logo.scaledToHeight(96, Qt::SmoothTransformation));
}

void TFormPrincipal::GetProducts()
{
    // This loads the whole retail product list. GetProduct later looks up one product by id,
    // online with its own request or offline from this copy.
    reloadOrLoadCopy(m_dm.rvProdutos,
                     {{"route", "standard/:db/:model"}, {"db", database()}, {"model", "viewprodutovarejo"}},
                     TdmPrincipalTables::ProdutosFile);
}

void TFormPrincipal::loadSellers()
{
    // Only sellers whose balcao attribute is "s" are loaded.
    reloadOrLoadCopy(m_dm.rvVendedores,
                     {{"route", "compare/:db/:model/:attribute/:value"},
                      {"db", database()},
                      {"model", "vendedores"},
                      {"attribute", "balcao"},
                      {"value", "s"}},
                     TdmPrincipalTables::VendedoresFile);
}

void TFormPrincipal::loadCardTables()
{
    // Both card tables load only rows whose enable attribute is "s", each into its own offline
    // copy.
    const auto load = [this](dataplatform::TCorvaleView &view, const char *model, const char *fileName) {
        reloadOrLoadCopy(view,
                         {{"route", "compare/:db/:model/:attribute/:value"},
                          {"db", database()},
                          {"model", model},
                          {"attribute", "enable"},
                          {"value", "s"}},
                         fileName);
    };
    load(m_dm.rvCartaoCredenciadora, "cartaocredenciadora", TdmPrincipalTables::CrtCredenciadoraFile);
    load(m_dm.rvCartaoBandeira, "cartaobandeira", TdmPrincipalTables::CrtBandeiraFile);
}

void TFormPrincipal::fillCardLists()
{
    // The walk leaves the table's cursor on its first row again. An empty table gives an empty
    // list.
    const auto names = [](platform::MemTable &table) {
        QStringList list;
        for (table.First(); !table.Eof(); table.Next())
            list << qs(table.FieldByName("name").AsString());
        table.First();
        return list;
    };
    eBandeira->clear();
    eBandeira->addItems(names(m_dm.rvCartaoBandeira));
    eBandeira->setCurrentIndex(-1);
    eRede->clear();
    eRede->addItems(names(m_dm.rvCartaoCredenciadora));
    // When exactly one network is loaded it is preselected; otherwise none is. ClearFields applies
    // the same rule.
    eRede->setCurrentIndex(eRede->count() == 1 ? 0 : -1);
}

// ---------------------------------------------------------------------------------------------
// Keys, pages and the ways back to a clean screen

void TFormPrincipal::FormKeyDown(int key)
{
    // FStatus is compared by its order. F2, F5, F6 and F8 work only up to ssVenda, F3 only at
    // ssVenda, and F4 from ssVenda through ssEmitindo. F7, F12 and Esc work at any status.
    switch (key) {
    case Qt::Key_F2:
        if (FStatus <= ssVenda)
            ListarVendas();
        break;
    case Qt::Key_F3:
        if (FStatus == ssVenda)
            FecharVenda();
        break;
    case Qt::Key_F4:
        if (FStatus >= ssVenda && FStatus <= ssEmitindo)
            CancelarVenda();
        break;
    case Qt::Key_F5:
        if (FStatus <= ssVenda)
            ListarVendedores();
        break;
    case Qt::Key_F6:
        if (FStatus <= ssVenda)
            IdentificarCliente();
        break;
    case Qt::Key_F7:
        FuncoesDFe();
        break;
    case Qt::Key_F8:
        if (FStatus <= ssVenda)
            ListarProdutos();
        break;
    case Qt::Key_F12:
        FecharAplicacao();
        break;
    case Qt::Key_Escape:
        EscKey();
        break;
    default:
        break;
    }
}

void TFormPrincipal::ShowPage(int page)
{
    // While this flag is set, fieldExit ignores the focus-outs caused by a field being hidden with
    // its page.
    FlagScope switching(FTrocandoPagina);
    pPrincipal->setCurrentIndex(page);
    // The sale page goes back to the recorded width. The three list pages widen to the body minus
    // 4, never narrower than the sale page: a body 1200 wide gives 1196.
    if (page == pgVenda)
        BodyLeft->setFixedWidth(FBodyLeftWidth);
    else if (page >= pgProdutos && page <= pgVendedores)
        BodyLeft->setFixedWidth(std::max(FBodyLeftWidth, Body->width() - 4));
    else if (page == pgEmissaoDFe)
        focusEmissionStep();
}

void TFormPrincipal::focusEmissionStep()
{
    // This is also reached from EnabledChange events while another page is showing, and then it
    // must not move the focus.
    if (pPrincipal->currentIndex() != pgEmissaoDFe)
        return;
    // "Cancelar" is no next step: the cashier's next step is sending again while that is possible,
    // printing once the NFC-e is authorised.
    if (btNovamente->isEnabled())
        btNovamente->setFocus();
    else if (btImprimir->isEnabled())
        btImprimir->setFocus();
}

bool TFormPrincipal::LiberaVendaAutorizada()
{
    // Only a sale whose NFC-e is authorised is released here. Returning true makes the Esc and F4
    // callers skip their cancellation question.
    if (!FAutorizada)
        return false;
    // The sale is done: its NFC-e is authorised and stays so. Only its print is missing, which the
    // NFC-e list gives.
    m_dm.Aviso("A NFC-e " + std::to_string(FNCupom) +
               " desta venda está autorizada e continua válida: a venda foi encerrada, e não cancelada. A "
               "NFC-e pode ser impressa pela lista de NFC-e (F7).");
    // FOpen set to true makes ClearFields reset the whole sale, not just the entry fields.
    FOpen = true;
    ShowPage(pgVenda);
    ClearFields();
    m_emission.screenFree();
    return true;
}

void TFormPrincipal::EscKey()
{
    if (LiberaVendaAutorizada())
        return;
    std::string question = kCancelamento;
    // During emission, beforeCancel may settle the matter itself by returning true, or it may
    // change the question's text.
    if (FStatus == ssEmitindo && m_emission.beforeCancel(question))
        return;
    const bool payments = FStatus == ssPagamento && tbPagamentos.RecordCount() > 0;
    // The question is asked only while the sale has something to lose: receiving, emitting, or
    // payments already entered. Otherwise Esc only goes back to the sale page, and because FOpen
    // is still false the items stay.
    const bool cancelling = FStatus == ssRecebendo || FStatus == ssEmitindo || payments;
    if (cancelling) {
        // The default answer is No, so an Enter pressed by habit keeps the sale.
        if (!m_dm.Confirma(question, MessageBoxes::Answer::No))
            return;
        m_emission.cancelled();
        FOpen = true;
    }
    // Leaving the payment page with no payments entered returns to item entry without asking
    // anything.
    if (FStatus == ssPagamento)
        FStatus = ssVenda;
    ShowPage(pgVenda);
    eDisplay->clear();
    ClearFields();
    if (cancelling)
        m_emission.screenFree();
}

void TFormPrincipal::CancelarVenda()
{
    // The range is checked again here because this is also reachable outside FormKeyDown.
    if (FStatus < ssVenda || FStatus > ssEmitindo)
        return;
    if (LiberaVendaAutorizada())
        return;
    std::string question = kCancelamento;
    if (FStatus == ssEmitindo && m_emission.beforeCancel(question))
        return;
    // Unlike Esc, F4 always asks, even with no payments, and the default answer is No.
    if (!m_dm.Confirma(question, MessageBoxes::Answer::No))
        return;
    m_emission.cancelled();
    FOpen = true;
    ShowPage(pgVenda);
    ClearFields();
    m_emission.screenFree();
}

void TFormPrincipal::FecharAplicacao()
{
    // Leaving in the middle of a sale loses it.
    if (m_dm.Confirma(kSair, FStatus == ssLivre ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::No))
        TerminateApplication();
}

void TFormPrincipal::TerminateApplication()
{
    // Ends the application's event loop with code 0.
    QCoreApplication::exit(0);
}

void TFormPrincipal::ClearFields()
{
    // FOpen chooses between ending the sale and clearing only the entry fields. After AddItem or
    // GetProduct it is false, so the items, the total and the customer stay.
    if (FOpen) {
        eTotalCupom->clear();
        FPedidos.clear();
        FValorVenda = 0;
        FSaldo = 0;
        FValorRecebido = 0;
        FNCupom = 0;
        FVendedor = 0;
        FChave.clear();
        FAutorizada = false;
        // The emission state is reset together with the sale's totals, number and key.
        m_emission.newSale();
        lbVendedor->clear();
        lbCliente->clear();
        eDisplay->setText(QString::fromUtf8(kCaixaLivre));
        FCliente = std::make_unique<dataplatform::TCustomer>();
        // The last customer's document must not reach the next sale's NFC-e, nor their data
        // stay on the screen for the next person at the counter.
        for (QLineEdit *edit : {eCliCPF, eCliNome, eCliTelefone, eCliMail})
            emptyField(edit);
        // Both tables are emptied, so the grids show nothing for the next customer.
        tbPagamentos.EmptyDataSet();
        tbVenda.EmptyDataSet();
        emptyField(eValor);
        FStatus = ssLivre;
        // A watch the busy till skipped runs in the first moment it is free, before the next
        // customer's sale begins.
        if (FVigiaPendente)
            QTimer::singleShot(0, this, [this] { vigiarDesistidas(); });
    } else {
        eDisplay->clear();
    }

    // While fields are being emptied here, exit handlers that check FLimpaCampos do nothing, so
    // emptying the price does not trigger a price check.
    FlagScope clearing(FLimpaCampos);
    ePagamento->setCurrentIndex(-1);
    eBandeira->setCurrentIndex(-1);
    eParcelas->setCurrentIndex(-1);
    emptyField(eAutorizacao);
    eRede->setCurrentIndex(eRede->count() == 1 ? 0 : -1);

    // A product has to be looked up again before the next item can be added.
    FProdutoLocalizado = false;
    emptyField(eTotalItem);
    emptyField(ePreco);
    emptyField(eQuantidade);
    emptyField(eCodigo);
    eCodigo->setFocus();
}

void TFormPrincipal::FuncoesDFe()
{
    // The list is asked for under the issuer's CNPJ as loaded at start.
    TFormNFCe::FuncoesDFe(m_dm, printRequest(), FEmitente->FCorporateCode);
}

void TFormPrincipal::StatusDoServico()
{
    // The same status text as in the NFC-e window, but shown through Aviso and not cut to a
    // length.
    m_dm.Aviso(waitFor([this] { return m_dm.DFeStatus(); }));
}

// ---------------------------------------------------------------------------------------------
// Item entry

double TFormPrincipal::StrFloat(std::string_view ValueStr)
{
    // Only digits and the comma are kept: "1.234,56" becomes "1234,56". An empty text gives 0.
    if (ValueStr.empty())
        return 0;
    std::string kept;
    for (const char c : ValueStr)
        if (c == ',' || (c >= '0' && c <= '9'))
            kept += c;
    return platform::strToFloat(kept);
}

double TFormPrincipal::GetTotalItem(std::int32_t FQtd, double FPreco)
{
    // Quantity times unit price; the result is what eTotalItem shows.
    return multiplyAmount(FPreco, FQtd);
}

void TFormPrincipal::GetProduct()
{
    // The flag is cleared first, so a lookup that throws or finds nothing leaves no product to
    // add.
    FProdutoLocalizado = false;
    dataplatform::TCorvaleView &produto = m_dm.rvProduto;
    const std::int32_t code = wholeNumber(eCodigo);
    if (m_dm.FOnLine) {
        // Emptied first, so a reload that brings nothing leaves no previous product behind.
        produto.EmptyDataSet();
        produto.Params().ParamByName("route").SetAsString("compare/:db/:model/:attribute/:value");
        produto.Params().ParamByName("db").SetAsString(database());
        produto.Params().ParamByName("model").SetAsString("viewprodutovarejo");
        produto.Params().ParamByName("attribute").SetAsString("id");
        // The code goes as an integer, matched against the product's id.
        produto.Params().ParamByName("value").SetAsInteger(code);
        // A lookup the service did not answer is no product missing from its list.
        if (!waitFor([&] { return produto.Reload(); })) {
            const dataplatform::TDB *db = m_dm.Connection.DB();
            // The connection's own error is preferred; without one the reason is "sem resposta".
            const std::string reason = db && !db->LastError().empty() ? db->LastError() : "sem resposta";
            throw platform::Exception("Não foi possível consultar o produto no serviço de dados: " + reason);
        }
    } else {
        // Each offline lookup loads the whole copy and filters it by id. The filter is switched
        // off before the new one is set and then switched back on.
        produto.LoadFromFile(copyPath(TdmPrincipalTables::ProdutosFile));
        produto.SetFiltered(false);
        produto.SetFilter("id = " + platform::intToStr(code));
        produto.SetFiltered(true);
    }

    if (produto.IsEmpty()) {
        eDisplay->setText(QString::fromUtf8(kProdutoNaoLocalizado));
        emptyField(eQuantidade);
        emptyField(ePreco);
        emptyField(eTotalItem);
        eTotalCupom->clear();
        eCodigo->setFocus();
        eCodigo->selectAll();
        return;
    }

    const double preco2 = produto.FieldByName("preco2").AsFloat();
    // A price that rounds to 0.00 counts as no price: 0.004 shows the no-price message.
    if (roundedCents(preco2) != 0) {
        eDisplay->setText(qs(produto.FieldByName("descricaodfe").AsString()));
        ePreco->setText(qs(formatAmount(preco2)));
        eTotalItem->setText(qs(formatAmount(GetTotalItem(1, preco2))));
    } else {
        // No price of the product looked up before may stand for this one's.
        eDisplay->setText(QString::fromUtf8(kProdutoSemPreco));
        emptyField(ePreco);
        emptyField(eTotalItem);
    }
    // FOpen false keeps the sale open: from now on, ClearFields empties only the entry fields.
    FOpen = false;
    FProdutoLocalizado = true;
    eQuantidade->setText(QStringLiteral("1"));
    // A serial product is always sold one unit per row, so its quantity is fixed at 1 and the
    // cursor jumps straight to the price.
    if (produto.FieldByName("serial").AsString() != "S") {
        eQuantidade->setEnabled(true);
        eQuantidade->setFocus();
    } else {
        eQuantidade->setEnabled(false);
        ePreco->setFocus();
    }
}

bool TFormPrincipal::canAddItem(std::int32_t quantity, double price) const
{
    // The price must be at least precominimo when compared in cents; a price equal to the minimum
    // is accepted.
    if (!FProdutoLocalizado || FStatus > ssVenda || quantity < 1 || roundedCents(price) <= 0)
        return false;
    return compareCents(price, m_dm.rvProduto.FieldByName("precominimo").AsFloat()) >= 0;
}

void TFormPrincipal::ePrecoExit()
{
    // Nothing happens while ClearFields empties the field, or once the sale has moved past item
    // entry.
    if (FLimpaCampos || FStatus > ssVenda)
        return;
    // The typed price is rewritten in the long amount format, and the next line reads it back in
    // that form.
    ePreco->setText(qs(formatAmount(StrFloat(textOf(ePreco)), FormatValorLongo)));

    const std::int32_t quantity = wholeNumber(eQuantidade);
    const double xPreco = StrFloat(textOf(ePreco));
    // With no quantity, a zero price or no product looked up, the field is only reformatted.
    if (quantity == 0 || roundedCents(xPreco) == 0 || !FProdutoLocalizado)
        return;

    const double xPrecoMinimo = m_dm.rvProduto.FieldByName("precominimo").AsFloat();
    eTotalItem->setText(qs(formatAmount(GetTotalItem(quantity, xPreco))));
    if (compareCents(xPreco, xPrecoMinimo) >= 0) {
        offerItem();
        return;
    }
    // A price below the minimum is replaced by the minimum and the total recomputed: 8,00 typed
    // with a minimum of 10,00 and quantity 3 becomes 10,00 with a total of 30,00.
    m_dm.Aviso(kPrecoMinimo);
    ePreco->setText(qs(formatAmount(xPrecoMinimo)));
    eTotalItem->setText(qs(formatAmount(GetTotalItem(quantity, xPrecoMinimo))));
    // The corrected price stays selected, so the cashier sees it and can type over it.
    ePreco->selectAll();
}

void TFormPrincipal::offerItem()
{
    dataplatform::TCorvaleView &produto = m_dm.rvProduto;
    // A product that is not serial and is already in the sale is added again only if the cashier
    // says yes; a serial product always gets a new row.
    if (produto.FieldByName("serial").AsString() != "S" &&
        tbVenda.Locate("Codigo", {produto.FieldByName("id").AsString()}) && !m_dm.Confirma(kIncrementar))
        return;
    AddItem();
}

std::string TFormPrincipal::askSerialNumber()
{
    std::string answer;
    // Asks until the answer fits or the prompt is cancelled; a cancelled prompt gives an empty
    // serial number.
    for (;;) {
        std::string typed;
        if (!messageBoxes().inputQuery("Produto com número de série", "Número de Série", typed))
            return {};
        // The answer is upper-cased through QString, so accented letters change case too. Its
        // length is counted in UTF-8 characters.
        answer = qs(typed).toUpper().toStdString();
        if (platform::utf8Length(answer) <= NumeroSerieMaxLength)
            return answer;
        m_dm.Aviso("O número de série pode ter no máximo " + std::to_string(NumeroSerieMaxLength) +
                   " caracteres.");
    }
}

void TFormPrincipal::AddItem()
{
    if (!FProdutoLocalizado || FStatus > ssVenda)
        return;
    // Every conversion comes before the first change, so a text that is no amount leaves the
    // sale as it was.
    const std::int32_t quantity = wholeNumber(eQuantidade);
    const double price = StrFloat(textOf(ePreco));
    // canAddItem checks again with the values just read, so a call that does not come through the
    // handlers still obeys the minimum price.
    if (!canAddItem(quantity, price))
        return;

    dataplatform::TCorvaleView &produto = m_dm.rvProduto;
    const std::int32_t id = produto.FieldByName("id").AsInteger();
    const bool serial = produto.FieldByName("serial").AsString() == "S";
    platform::Currency saleTotal = toCurrency(FValorVenda);

    // Merging looks up the row by the product's code, which is stored as text.
    if (!serial && tbVenda.Locate("Codigo", {platform::intToStr(id)})) {
        // The row keeps its number and its unit price; only the quantity grows.
        const std::int64_t merged = std::int64_t{tbVenda.FieldByName("Quantidade").AsInteger()} + quantity;
        if (merged > std::numeric_limits<std::int32_t>::max())
            throw platform::Exception("A quantidade do produto na venda excede o limite permitido.");
        const platform::Currency rowPrice = tbVenda.FieldByName("Preco").AsCurrency();
        // The merged row keeps its own unit price: a row of 3 at 2,50 plus 2 more typed at 3,00
        // becomes 5 at 2,50 with a total of 12,50, and the sale total grows by 5,00.
        const platform::Currency rowTotal = multiplyCurrency(rowPrice, merged);
        saleTotal = addCurrency(saleTotal, multiplyCurrency(rowPrice, quantity));
        tbVenda.Edit();
        tbVenda.FieldByName("Quantidade").SetAsInteger(merged);
        tbVenda.FieldByName("TotalItem").SetAsCurrency(rowTotal);
        tbVenda.Post();
    } else if (id != 0) {
        const platform::Currency unitPrice = toCurrency(price);
        const platform::Currency itemTotal = multiplyCurrency(unitPrice, quantity);
        saleTotal = addCurrency(saleTotal, itemTotal);
        // The serial number is asked before Append, so no half-filled row is open while the prompt
        // is showing.
        const std::string numeroSerie = serial ? askSerialNumber() : std::string();
        // Item numbers follow the row count: the fourth row gets 4.
        const int item = tbVenda.RecordCount() + 1;
        tbVenda.Append();
        try {
            tbVenda.FieldByName("Item").SetAsInteger(item);
            tbVenda.FieldByName("Codigo").SetAsInteger(id);
            tbVenda.FieldByName("Descricao").SetAsString(produto.FieldByName("descricaodfe").AsString());
            tbVenda.FieldByName("Unidade").SetAsString(produto.FieldByName("unidadedfe").AsString());
            tbVenda.FieldByName("Serie").SetAsString(produto.FieldByName("serial").AsString());
            tbVenda.FieldByName("NumeroSerie").SetAsString(numeroSerie);
            tbVenda.FieldByName("Quantidade").SetAsInteger(quantity);
            tbVenda.FieldByName("Preco").SetAsCurrency(unitPrice);
            tbVenda.FieldByName("TotalItem").SetAsCurrency(itemTotal);
            tbVenda.FieldByName("ean").SetAsString(produto.FieldByName("EAN").AsString());
            tbVenda.FieldByName("NCM").SetAsString(produto.FieldByName("NCM").AsString());
            tbVenda.FieldByName("CST").SetAsString(produto.FieldByName("CST").AsString());
            tbVenda.FieldByName("CEST").SetAsString(produto.FieldByName("CEST").AsString());
            tbVenda.FieldByName("ICMS").SetAsFloat(produto.FieldByName("ICMS").AsFloat());
            tbVenda.FieldByName("CFOP").SetAsInteger(produto.FieldByName("CFOP").AsInteger());
            tbVenda.FieldByName("Origem").SetAsInteger(produto.FieldByName("Origem").AsInteger());
            tbVenda.Post();
        } catch (...) {
            tbVenda.Cancel();
            throw;
        }
    }

    FOpen = false;
    FStatus = ssVenda;
    FValorVenda = saleTotal.toDouble();
    // The balance still to pay starts equal to the sale total.
    FSaldo = FValorVenda;
    eTotalCupom->setText(qs(formatAmount(FValorVenda)));
    // FOpen is false, so this empties only the entry fields and puts the cursor back on the code.
    ClearFields();
}

// ---------------------------------------------------------------------------------------------
// The entry fields' handlers

void TFormPrincipal::eCodigoKeyDown(int key)
{
    // Enter on an empty code, or on 0, does not look anything up.
    if (isEnterKey(key) && wholeNumber(eCodigo) != 0)
        GetProduct();
}

void TFormPrincipal::eQuantidadeKeyDown(int key)
{
    // keyPreview has already run EscKey for this Esc; here the code's text is then selected as
    // well.
    if (isEnterKey(key) && wholeNumber(eQuantidade) != 0)
        ePreco->setFocus();
    else if (key == Qt::Key_Escape)
        eCodigo->selectAll();
}

void TFormPrincipal::eQuantidadeExit()
{
    // Skipped while ClearFields is emptying fields; otherwise the item total follows the new
    // quantity at the current price.
    if (FLimpaCampos)
        return;
    const std::int32_t quantity = wholeNumber(eQuantidade);
    if (quantity != 0)
        eTotalItem->setText(qs(formatAmount(GetTotalItem(quantity, StrFloat(textOf(ePreco))))));
}

void TFormPrincipal::ePrecoKeyDown(int key)
{
    // Enter with a price other than zero runs the same check as leaving the field.
    if (isEnterKey(key) && StrFloat(textOf(ePreco)) != 0)
        ePrecoExit();
}

void TFormPrincipal::eTotalItemKeyDown(int key)
{
    // Only a looked-up product with a quantity and an accepted price is added, and a product
    // already in the sale only after the question, as when the price is confirmed.
    if (!isEnterKey(key) || !canAddItem(wholeNumber(eQuantidade), StrFloat(textOf(ePreco))))
        return;
    offerItem();
}

// ---------------------------------------------------------------------------------------------
// Events

bool TFormPrincipal::eventFilter(QObject *watched, QEvent *event)
{
    // Events of widgets in other windows, such as dialogs, and of objects that are not widgets go
    // on untouched.
    if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::KeyPress:
        // Returning true here consumes the key, so the focused control never sees it.
        if (keyPreview(watched, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::FocusOut:
        // The result is not used: the focus-out always goes on to the control.
        fieldExit(watched, event);
        break;
    case QEvent::EnabledChange:
        // The emission turns its buttons on and off as the NFC-e's fate becomes known; the focus
        // follows the one that is the next step.
        if ((watched == btNovamente || watched == btImprimir) && static_cast<QWidget *>(watched)->isEnabled())
            focusEmissionStep();
        break;
    case QEvent::FocusIn:
    case QEvent::MouseButtonRelease:
        // Selecting all on focus or click means the next digit typed replaces the field's text.
        if (watched == eCodigo || watched == eQuantidade || watched == ePreco)
            static_cast<QLineEdit *>(watched)->selectAll();
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // A left-button release on a shortcut label runs that label's key and consumes the
            // event.
            for (std::size_t i = 0; i < lbAtalhos.size(); ++i)
                if (watched == lbAtalhos[i]) {
                    const int key = kAtalhos[i].key;
                    guard([this, key] { FormKeyDown(key); });
                    return true;
                }
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TFormPrincipal::keyPreview(QObject *watched, QKeyEvent *event)
{
    // The window sees each key once, as it reaches the control that has the focus, before
    // that control does; the same key passed on to the control's parents is not seen again.
    // With no control focused a key reaches the window itself, and only while it is the
    // active one: right after a dialog closes, before the window is active again, the key that
    // opened it is still being passed up the parents and must not run a second time.
    QWidget *receiver = QApplication::focusWidget();
    if (!receiver && !isActiveWindow())
        return false;
    // Focus in another window leaves the window itself as the receiver.
    if (!receiver || receiver->window() != this)
        receiver = this;
    if (watched != receiver)
        return false;

    const int key = event->key();
    // FormKeyDown runs first for every key, and the field's own handler second.
    guard([this, key] { FormKeyDown(key); });
    // F4 cancels the sale here: a drop-down list must not open on it as well, and keep the
    // keyboard once the question is answered.
    if (key == Qt::Key_F4 && qobject_cast<QComboBox *>(watched))
        return true;
    if (watched == eCodigo) {
        guard([this, key] { eCodigoKeyDown(key); });
        // The field's handler runs before keyTypesOutside, with the field's allowed characters,
        // decides whether the key goes on.
        return keyTypesOutside(event, "0123456789");
    }
    if (watched == eQuantidade) {
        guard([this, key] { eQuantidadeKeyDown(key); });
        return keyTypesOutside(event, "0123456789");
    }
    if (watched == ePreco) {
        guard([this, key] { ePrecoKeyDown(key); });
        return keyTypesOutside(event, "0123456789,");
    }
    if (watched == eTotalItem)
        guard([this, key] { eTotalItemKeyDown(key); });
    // Keys for the list pages are passed on in every case; only the payment preview's answer can
    // consume the key.
    listKeyPreview(watched, key);
    return paymentKeyPreview(watched, event);
}

bool TFormPrincipal::fieldExit(QObject *watched, QEvent *event)
{
    // Only these four fields run an exit handler.
    if (watched != eQuantidade && watched != ePreco && watched != ePagamento && watched != eValor)
        return false;
    // Only a move of the focus to another control of this window leaves the field: not a
    // message box or a pop-up taking the focus, and not a page switch hiding the field.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    const QWidget *now = QApplication::focusWidget();
    if (FTrocandoPagina || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !now ||
        now->window() != this)
        return false;
    // An exit handler that moves the focus, or shows a message, does not start a second exit while
    // the first is still running.
    if (FSaindoCampo)
        return false;
    FlagScope once(FSaindoCampo);
    if (watched == eQuantidade)
        guard([this] { eQuantidadeExit(); });
    else if (watched == ePreco)
        guard([this] { ePrecoExit(); });
    else if (watched == ePagamento)
        guard([this] { ePagamentoExit(); });
    else
        guard([this] { eValorExit(); });
    // The caller does not use this result.
    return true;
}

} // namespace app
