#pragma once

#include "app/DataModuleEmissionServices.h"
#include "app/emission/SaleEmission.h"
#include "app/TdmPrincipalPrint.h"
#include "dataplatform/DFeModels.h"
#include "dataplatform/TCustomer.h"
#include "platform/DateTime.h"
#include "platform/MemTable.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace dataplatform
{
class TCorvaleView;
}

namespace app
{

class PrintRequest;
class TDBGrid;
class TFormClientes;
class TdmPrincipalServices;

// Where the sale stands; one sale at a time.
enum TStatusVenda : std::int32_t {
    ssLivre = 0,     // no sale
    ssVenda = 1,     // items being entered
    ssPagamento = 2, // payment page shown, no payment yet
    ssRecebendo = 3, // at least one payment recorded
    ssEmitindo = 4,  // NFC-e being emitted, or refused and waiting for another try
};

// The sale window the cashier works in after the login: the issuer's header, the shortcut
// keys, the display band, the pages of the sale (item entry, the product, order and seller
// lists, payment, emission, customer), the sale's items with the running total, and the sale's
// state. Created online it reloads the issuer, products, sellers and card tables from the data
// service and keeps offline copies of them; created offline it works from those copies.
class TFormPrincipal : public QMainWindow, private SaleEmission::Screen
{
public:
    // The pages of pPrincipal.
    enum Pagina {
        pgVenda = 0,
        pgProdutos = 1,
        pgPedidos = 2,
        pgVendedores = 3,
        pgPagamento = 4,
        pgEmissaoDFe = 5,
        pgCliente = 6,
    };

    // Builds the window and runs its creation work (FormCreate).
    explicit TFormPrincipal(TdmPrincipalServices &dm, QWidget *parent = nullptr);
    ~TFormPrincipal() override;

    // The creation work: the issuer and the header, the products, sellers and card tables
    // (reloaded and copied online, from the copies offline), page 0, the status bar.
    void FormCreate();
    // The keyboard map; the shortcut labels and the pop-up menu run it too.
    void FormKeyDown(int key);
    // Back to the item entry; with payments recorded, or during the emission, it cancels the
    // sale after the question. Once the sale's NFC-e is authorised, it and CancelarVenda (and
    // "Cancelar") ask nothing: they free the cashier after saying that the NFC-e stays valid.
    void EscKey();
    void CancelarVenda();
    void FecharAplicacao();
    // Clears the entry fields and, when no sale is in progress (FOpen), the whole sale.
    void ClearFields();
    void GetProducts();
    // Looks up the product whose code is in eCodigo.
    void GetProduct();
    // Adds the looked-up product to the sale, or adds its quantity to the row it already has.
    void AddItem();
    // FQtd × FPreco, exact to the ten-thousandth.
    static double GetTotalItem(std::int32_t FQtd, double FPreco);
    // An amount as typed or shown ("2.345,67", "R$ 12,50"): only the digits and the comma
    // count. "" is 0; a text that is then no number raises platform::EConvertError.
    static double StrFloat(std::string_view ValueStr);

    // The entry fields' handlers.
    void eCodigoKeyDown(int key);
    void eQuantidadeKeyDown(int key);
    void eQuantidadeExit();
    void ePrecoKeyDown(int key);
    // The price check.
    void ePrecoExit();
    void eTotalItemKeyDown(int key);

    // Shows a page of pPrincipal: the list pages widen the left panel, page 0 gives it back its
    // width. Leaving a page this way runs no field's exit handler.
    void ShowPage(int page);

    // The operations of the other pages, reached through the keyboard map.
    virtual void ListarVendas();
    virtual void FecharVenda();
    virtual void ListarVendedores();
    virtual void IdentificarCliente();
    virtual void FuncoesDFe();
    virtual void ListarProdutos();
    // The pop-up menu's "Status do Serviço": the fiscal-document service's answer in a box.
    void StatusDoServico();

    // The way into the payment page: the balance in the amount field, status ssPagamento.
    void Pagamento();

    // The customer page's handlers.
    void eCliCPFKeyDown(int key);
    void eCliNomeKeyDown(int key);
    void eCliTelefoneKeyDown(int key);
    void eCliMailKeyDown(int key);

    // The payment page's handlers.
    void ePagamentoEnter();
    void ePagamentoExit();
    void ePagamentoKeyDown(int key);
    // Also the key handler of eRede.
    void eBandeiraKeyDown(int key);
    void AutorizacaoKeyDown(int key);
    void eParcelasKeyDown(int key);
    void eValorExit();
    void eValorKeyPress(int key);
    // Records a card payment from the page's fields; false when no card kind is selected.
    bool CardPayment(double FValue);
    // Records one payment (the amount applied to the sale is capped at the balance) and
    // updates the balance with the whole amount tendered.
    void AddPayment(double FValue, const std::string &FAutorization, const std::string &FRede,
                    std::int32_t FParcelas);

    // The product, order and seller lists. A pick on a list returns to the item entry.
    // The current product goes through the code lookup, as if its code had been typed.
    void GradeProduto();
    // Both order views, whole, from the data service.
    void GetPedidos();
    void GetPedidosItens();
    // Imports the current order (its customer, its seller and all of its items) into the sale.
    void GradePedido();
    // Copies every item of the current order into the sale, as new rows.
    void GetPedido();
    // The current seller becomes the sale's seller (after a question when it has one).
    void DBGrid3DblClick();
    void DBGrid2DblClick();
    void DBGrid2KeyDown(int key);
    void GridPedidosDblClick();
    void GridPedidosKeyDown(int key);
    void DBGrid3KeyDown(int key);

    // --- Emission ------------------------------------------------------------------------
    // What the payment page does once the emission is confirmed (SaleEmission::start): what
    // earlier sales left in the journal is settled, FNCupom := GetNumero, then EmitirNFCe.
    // Without an issuer, with an interrupted job that cannot be looked up, or without a number
    // (data service silent, nothing remembered) the sale stays on the payment page with its
    // payments after a box saying so; Enter there tries again.
    void IniciarEmissao();
    // One emission run of the covered sale for the number in FNCupom, on the emission page
    // (SaleEmission::run): authorised, the number counter and the imported orders are updated,
    // the DANFE printed and the cashier freed; number already used, the next numbers are tried,
    // at most MaxNumerosPorEmissao in one run; refused or in doubt, the reason in a box and the
    // sale kept for another try. A failing print raises after the updates and leaves the page
    // with "Imprimir".
    virtual void EmitirNFCe();
    // Writes the NFC-e number into the imported order `FPedido` on the data service; one the
    // service does not take is held (UsedNumbers) and sent again later, and the cashier is told
    // which order stays open.
    void AtualizaPedido(const std::string &FPedido);
    // "Imprimir": the authorised NFC-e's DANFE again.
    void btImprimirClick();
    // "Tentar Novamente": another run with the same number.
    void btNovamenteClick();
    // The print request of the emission and of the NFC-e list: the data module's unless another
    // one is set (not owned).
    void SetPrintRequest(PrintRequest &print) { FImpressao = &print; }
    PrintRequest &printRequest();
    // The emission of the sale on the screen.
    SaleEmission &emission() { return m_emission; }

    // How many numbers one run tries while the service answers that the number is taken.
    static constexpr int MaxNumerosPorEmissao = SaleEmission::MaxNumbersPerRun;

    // Where the window reads the date and time (the month an emission belongs to).
    using Clock = std::function<platform::TDateTime()>;
    void SetClock(Clock clock) { m_emission.setClock(std::move(clock)); }
    // How often, while the till is free, the sales given up during the day are looked up again.
    void SetWatchInterval(int ms);

    // The sale's state.
    std::int32_t FStatus = ssLivre;
    bool FOpen = false;
    bool FLimpaCampos = false;
    double FValorVenda = 0;
    double FValorRecebido = 0;
    double FSaldo = 0;
    std::int32_t FNCupom = 0;
    std::vector<std::string> FPedidos;
    std::int32_t FVendedor = 0;
    std::unique_ptr<dataplatform::TCustomer> FCliente;
    std::unique_ptr<dataplatform::TDFeIssuer> FEmitente;
    std::string FChave;
    int FBodyLeftWidth = 0;

    // The sale's items and its payments.
    platform::MemTable tbVenda;
    platform::MemTable tbPagamentos;

    // Top strip.
    QLabel *imgLogo = nullptr;
    QLabel *eRazaoSocial = nullptr;
    QLabel *eCNPJ = nullptr;
    QLabel *eIE = nullptr;
    QLabel *eTelefone = nullptr;
    QLabel *eEndereco = nullptr;
    // The shortcut labels, F2 to F8 and F12, in that order.
    std::array<QLabel *, 8> lbAtalhos{};
    QLabel *eDisplay = nullptr;

    // Body.
    QWidget *Body = nullptr;
    QWidget *BodyLeft = nullptr;
    QStackedWidget *pPrincipal = nullptr;
    QLineEdit *eCodigo = nullptr;
    QLineEdit *eQuantidade = nullptr;
    QLineEdit *ePreco = nullptr;
    QLineEdit *eTotalItem = nullptr;
    QLabel *lbCliente = nullptr;
    QLabel *lbVendedor = nullptr;
    TDBGrid *DBGrid1 = nullptr;
    QLineEdit *eObs = nullptr;
    QLabel *eTotalCupom = nullptr;

    // Payment page.
    QComboBox *ePagamento = nullptr;
    QComboBox *eBandeira = nullptr;
    QLineEdit *eAutorizacao = nullptr;
    QComboBox *eParcelas = nullptr;
    QComboBox *eRede = nullptr;
    QLineEdit *eValor = nullptr;
    TDBGrid *ePagamentos = nullptr;
    QMenu *pmPagamentos = nullptr;

    // Customer page.
    QLineEdit *eCliCPF = nullptr;
    QLineEdit *eCliNome = nullptr;
    QLineEdit *eCliTelefone = nullptr;
    QLineEdit *eCliMail = nullptr;

    // List pages: products, orders with the current order's items, sellers.
    TDBGrid *DBGrid2 = nullptr;
    TDBGrid *GridPedidos = nullptr;
    TDBGrid *GridPedidosItens = nullptr;
    TDBGrid *DBGrid3 = nullptr;

    // Emission page.
    QPushButton *btImprimir = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *btNovamente = nullptr;

    // Status bar: "USUÁRIO:", the user, "CD:", the store, "MODO:", the mode, and an empty one.
    std::array<QLabel *, 7> StatusBar1{};
    QMenu *PopupMenu1 = nullptr;

    // How much the entry fields hold: a code of up to ten digits, a quantity of up to five and
    // a price whose whole part has up to nine, so that no item total leaves the range of money.
    static constexpr std::size_t CodigoMaxLength = 10;
    static constexpr std::size_t QuantidadeMaxLength = 5;
    static constexpr int PrecoMaxIntegerDigits = 9;

    // The longest serial number a row holds.
    static constexpr std::size_t NumeroSerieMaxLength = 20;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Ends the program (F12 answered Yes).
    virtual void TerminateApplication();
    // Shows the customer dialog of an identification modally and returns its result.
    virtual int ExecClientes(TFormClientes &dialog);

    TdmPrincipalServices &m_dm;
    // Prints an authorised NFC-e: downloaded from the fiscal-document service, then printed.
    TdmPrincipalPrint m_print;

private:
    void buildWindow();
    QWidget *buildTopStrip();
    QWidget *buildSalePage();
    QWidget *buildPaymentPage();
    QWidget *buildProductsPage();
    QWidget *buildOrdersPage();
    QWidget *buildSellersPage();
    // The payment page's tab order and pop-up menu.
    void finishPaymentPage();
    QWidget *buildCustomerPage();
    void buildEmissionPage(QWidget *page);
    void buildStatusBar();
    void buildPopupMenu();

    void loadIssuer();
    void loadSellers();
    void loadCardTables();
    void fillCardLists();
    void reloadOrLoadCopy(dataplatform::TCorvaleView &view,
                          const std::vector<std::pair<std::string, std::string>> &params,
                          const char *fileName);

    // The price is accepted: the merge question when the product is already in the sale,
    // then AddItem.
    void offerItem();
    bool canAddItem(std::int32_t quantity, double price) const;
    std::string askSerialNumber();
    std::string database() const;

    bool keyPreview(QObject *watched, QKeyEvent *event);
    bool fieldExit(QObject *watched, QEvent *event);
    // Enter in the list grids picks the current row.
    void listKeyPreview(QObject *watched, int key);
    // On the emission page the focus goes to "Tentar Novamente" while the sale may be sent
    // again, else to "Imprimir" when it is enabled.
    void focusEmissionStep();
    // Widens the body for a list page and shows it under its display text.
    void showList(int page, const char *display, QWidget *focus);
    // The customer of an order, read afresh from the registers; false when none holds it.
    bool LoadOrderCustomer(dataplatform::TCustomer &ACustomer, const std::string &FCorporateCode);
    // The keys of the payment and customer pages' controls; true when the key is swallowed.
    bool paymentKeyPreview(QObject *watched, QKeyEvent *event);
    // A card kind (credit or debit) is selected in ePagamento.
    bool cardSelected() const;

    // What the emission asks of the window.
    const dataplatform::TDFeIssuer *issuer() const override;
    void tell(const std::string &text) override;
    bool ask(const std::string &question, bool yesByDefault) override;
    void runStarted() override;
    void showText(const std::string &text) override;
    std::string bandText() const override;
    SaleJob saleJob() override;
    void restoreSale(const SaleJob &job, bool emitting) override;
    void busy(const std::function<void()> &call) override;
    void authorised() override;
    void print(const std::string &key) override;
    void closed() override;
    void stopped(StopReason reason) override;

    // The first show settles what interrupted sales left, once the window has its tables.
    void showEvent(QShowEvent *event) override;
    bool FInterrompidasAcertadas = false;
    // While the till is free, and nothing else has the cashier (a box, a dialog), the sales given
    // up during the day are looked up again (SaleEmission::watchWhileFree).
    QTimer *FVigia = nullptr;
    // A tick found the till busy: the watch runs as soon as it is free.
    bool FVigiaPendente = false;
    void vigiarDesistidas();

    PrintRequest *FImpressao = nullptr;
    DataModuleEmissionServices m_emissionServices{m_dm};
    SaleEmission m_emission{m_emissionServices, *this, FNCupom, FChave};

    // The sale's NFC-e is authorised: the emission page shows it, with "Imprimir" (cleared with the
    // sale, and by a new run).
    bool FAutorizada = false;
    // An authorised sale's way out (Esc, F4, "Cancelar"): the cashier is told that its NFC-e stays
    // valid and can be printed from the NFC-e list, and is freed; nothing is cancelled. False when
    // the sale is not authorised.
    bool LiberaVendaAutorizada();
    // What the order list left out and why, for the box shown over it.
    std::string FPedidosFora;

    // A product was looked up for the entry now on the screen (cleared with the entry).
    bool FProdutoLocalizado = false;
    // A page switch hides the field that has the focus; that is no leaving of the field.
    bool FTrocandoPagina = false;
    // An exit handler is running; the focus moves it makes are not exits of their own.
    bool FSaindoCampo = false;
};

} // namespace app
