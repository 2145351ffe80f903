/*
 * Drives the sale window through keystrokes against the shared PlatformSim data service to check
 * the customer page, the payment page and the customer dialog. SaleWindow records the NFC-e number
 * instead of emitting, and lets a test play the dialog through a callback in place of its modal
 * run. SetUp writes a config pointing at the simulator, builds the services online as user caixa,
 * shows the window at 1280x800 and clears the request log. The sale, toPayment and pay helpers
 * then key a sale up to the page under test, with message-box answers scripted in m_boxes before
 * the keystroke that asks.
 */
#include "CashierKeys.h"
#include "ExeFolderTest.h"

#include "app/emission/SaleAmounts.h"
#include "app/TDBGrid.h"
#include "app/TFormClientes.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "platform/Exception.h"
#include "tests/support/PlatformSim.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include <functional>
#include <memory>

using app::ScriptedMessageBoxes;
using app::TdmPrincipalServices;
using app::TFormClientes;
using app::TFormPrincipal;
using testsupport::PlatformSim;
using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

namespace
{

// The sale window with the emission recorded instead of run, and the customer dialog played
// by the test instead of shown.
class SaleWindow : public TFormPrincipal
{
public:
    using TFormPrincipal::TFormPrincipal;

    // Records the number in FNCupom at the moment emission would run, so tests see whether
    // emission happened and with which number, without any DF-e request.
    void EmitirNFCe() override { emissions.push_back(FNCupom); }

    std::vector<std::int32_t> emissions;
    // Set by a test to play the customer dialog; it returns the dialog result the window then acts
    // on.
    std::function<int(TFormClientes &)> cashier;

protected:
    // With no cashier set the dialog counts as cancelled, so F6 never waits on a modal that nobody
    // closes.
    int ExecClientes(TFormClientes &dialog) override { return cashier ? cashier(dialog) : QDialog::Rejected; }
};

std::string text(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

std::string text(const QLabel *label)
{
    return label->text().toStdString();
}

class SaleCustomerPayments : public ExeFolderTest
{
protected:
    const PlatformSim &sim = PlatformSim::shared();
    // Held by unique_ptr so TearDown controls the order: the window goes before the services it
    // was built from.
    std::unique_ptr<TdmPrincipalServices> dm;
    std::unique_ptr<SaleWindow> w;

    void SetUp() override
    {
        ExeFolderTest::SetUp();
        sim.reset();
        // An INI "[Default]" section with CRLF line ends pointing the data and DF-e settings at
        // the simulator for store lojanova.
        writeConfig("[Default]\r\nHost=" + sim.dataHost() + "\r\nStore=lojanova\r\nCAFile=" +
                    sim.endpoints().caFile + "\r\nHostDFe=" + sim.endpoints().host +
                    "\r\nPortDFe=" + std::to_string(sim.endpoints().dfePort) + "\r\n");
        dm = std::make_unique<TdmPrincipalServices>();
        ASSERT_TRUE(dm->GetConfig());
        // Online, so lookups and registrations go to the simulated data service.
        dm->FOnLine = true;
        dm->FUser = "caixa";
        w = std::make_unique<SaleWindow>(*dm);
        w->resize(1280, 800);
        w->show();
        w->activateWindow();
        // Lets the show and activation take effect before focus is set on the code field.
        QApplication::processEvents();
        w->eCodigo->setFocus();
        // Requests made while the window loaded are dropped so each test sees only its own.
        sim.clearLog();
    }
    void TearDown() override
    {
        // Window first, then the services, then the folder the base fixture made.
        w.reset();
        dm.reset();
        ExeFolderTest::TearDown();
    }

    // A sale of one item at the typed price (product 1001 has no minimum price).
    void sale(const std::string &price)
    {
        // Code 1001, Enter to the quantity, Enter keeps it, then the typed price and Enter record
        // the item; the ASSERTs stop at the first keystroke that lands elsewhere.
        retype(w->eCodigo, "1001");
        enter();
        ASSERT_EQ(QApplication::focusWidget(), w->eQuantidade);
        enter();
        ASSERT_EQ(QApplication::focusWidget(), w->ePreco);
        retype(w->ePreco, price);
        enter();
        ASSERT_EQ(w->FStatus, app::ssVenda);
        // The item's requests and boxes are cleared so later checks count only what the page under
        // test does.
        sim.clearLog();
        m_boxes.clear();
    }

    // A customer no register knows, keyed in on the customer page: name, phone and e-mail.
    void typeNewCustomer()
    {
        // Expects focus already on the name; Enter moves name to phone to mail, and the mail is
        // typed without Enter, so nothing is saved yet.
        ASSERT_EQ(QApplication::focusWidget(), w->eCliNome);
        type("FULANO DE TAL");
        enter();
        type("11988887777");
        enter();
        type("FULANO@EXAMPLE.COM");
    }

    // F3 and the sale without customer: the payment page.
    void toPayment()
    {
        // The document field is emptied and Yes is scripted before Enter, so the question about a
        // sale without customer is answered as soon as it is asked.
        key(Qt::Key_F3);
        ASSERT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgCliente);
        w->eCliCPF->clear();
        m_boxes.answerQuestion(true);
        // Focus goes back to the document field so Enter acts there and not on whatever the clear
        // left focused.
        w->eCliCPF->setFocus();
        enter();
        ASSERT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
        ASSERT_EQ(w->FStatus, app::ssPagamento);
        m_boxes.clear();
    }

    // Indices in the ePagamento combo; they must follow its item order.
    enum Kind { Dinheiro = 0, Credito = 1, Debito = 2 };
    // One payment as the cashier keys it: the kind and Enter, the card's brand, authorisation
    // and instalments, then the amount and Enter.
    void pay(Kind kind, const std::string &amount, const char *brand = "VISA", int parcelas = -1,
             const std::string &autorizacao = "")
    {
        w->ePagamento->setFocus();
        w->ePagamento->setCurrentIndex(kind);
        enter();
        if (kind != Dinheiro) {
            ASSERT_EQ(QApplication::focusWidget(), w->eBandeira);
            // A null brand selects index -1, as does a name findText does not know, leaving the
            // card without a brand.
            w->eBandeira->setCurrentIndex(brand ? w->eBandeira->findText(QString::fromUtf8(brand)) : -1);
            enter();
            ASSERT_EQ(QApplication::focusWidget(), w->eAutorizacao);
            type(autorizacao);
            // Instalments are set only for credit and only when parcelas is 0 or more; otherwise
            // the combo keeps what it shows.
            if (kind == Credito && parcelas >= 0)
                w->eParcelas->setCurrentIndex(parcelas);
        }
        // The amount replaces the field's text whole, and Enter records the payment.
        retype(w->eValor, amount);
        enter();
    }

    Strings column(const char *field) const
    {
        Strings out;
        // Walks tbPagamentos from First to Eof reading the field as text, leaving the table's
        // cursor at its end.
        platform::MemTable &t = w->tbPagamentos;
        for (t.First(); !t.Eof(); t.Next())
            out.push_back(t.FieldByName(field).AsString());
        return out;
    }

    // The sale window active again after a dialog.
    void activate()
    {
        // After a dialog no widget may hold focus; the code field then takes it so the next key()
        // has a target.
        w->activateWindow();
        QApplication::processEvents();
        if (!QApplication::focusWidget())
            w->eCodigo->setFocus();
    }

    Json lastRequest(const std::string &method) const
    {
        // The last request of the method wins; with none it stays a null Json, which tests check
        // with is_null.
        Json found;
        for (const Json &r : sim.requestLog("data"))
            if (r["method"] == method)
                found = r;
        return found;
    }
};

// ---------------------------------------------------------------------------------------------
// The customer page

TEST_F(SaleCustomerPayments, F3WithACustomerGoesStraightToPayment)
{
    sale("10,00");
    // A customer id other than 0 is enough for F3 to skip the customer page; the amount field
    // offers the whole 10,00 balance.
    w->FCliente->FID = 21;
    key(Qt::Key_F3);
    EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
    EXPECT_EQ(w->FStatus, app::ssPagamento);
    EXPECT_EQ(text(w->eDisplay), "PAGAMENTO");
    EXPECT_EQ(text(w->eValor), "10,00");
    EXPECT_TRUE(m_boxes.boxes().empty());
}

TEST_F(SaleCustomerPayments, EmptyDocumentAsksForASaleWithoutCustomer)
{
    sale("10,00");
    key(Qt::Key_F3);
    EXPECT_EQ(text(w->eDisplay), "CLIENTE");
    ASSERT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgCliente);
    w->eCliCPF->setFocus();
    // No keeps the customer page and the sale status; Yes on the next Enter goes on to payment.
    m_boxes.answerQuestion(false);
    enter();
    EXPECT_EQ(m_boxes.texts(), Strings{"Deseja emitir a NFC-e sem Cliente?"});
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Confirmação");
    EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgCliente);
    EXPECT_EQ(w->FStatus, app::ssVenda);

    m_boxes.answerQuestion(true);
    enter();
    EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
    EXPECT_EQ(w->FStatus, app::ssPagamento);
    // No customer is chosen, no id and no document, and not one data request was made.
    EXPECT_EQ(w->FCliente->FID, 0);
    EXPECT_TRUE(w->FCliente->FCPFCNPJ.empty());
    EXPECT_TRUE(sim.requestLog("data").empty());
}

TEST_F(SaleCustomerPayments, InvalidDocumentsAreRefusedWithoutALookup)
{
    sale("10,00");
    key(Qt::Key_F3);
    // 529.982.247-24 and 11222333000182 differ only in the last digit from documents that pass
    // elsewhere in these tests; 10 digits, 12 digits and letters fail too. Each gets the warning
    // with the whole field selected for retyping, and none is looked up.
    for (const char *typed : {"529.982.247-24", "5299822472", "529982247250", "11222333000182", "ABC"}) {
        m_boxes.clear();
        retype(w->eCliCPF, typed);
        enter();
        EXPECT_EQ(m_boxes.texts(), Strings{"CPF / CNPJ inválido."}) << typed;
        EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso...");
        EXPECT_EQ(QApplication::focusWidget(), w->eCliCPF);
        EXPECT_EQ(w->eCliCPF->selectedText(), w->eCliCPF->text()) << typed;
    }
    EXPECT_TRUE(sim.requestLog("data").empty());
    EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgCliente);
}

TEST_F(SaleCustomerPayments, KnownCustomerIsLookedUpByItsDigits)
{
    sale("10,00");
    key(Qt::Key_F3);
    // In the NFC-e register, typed with its punctuation; answered No it stays on the sale.
    retype(w->eCliCPF, "123.456.789-09");
    m_boxes.answerQuestion(false);
    enter();
    EXPECT_EQ(m_boxes.texts(), Strings{"Adicionar o Cliente selecionado?"});
    // The route carries only the 11 digits of the punctuated input.
    EXPECT_EQ(sim.requestLog("data")[0]["route"], "compare/lojanova/clientenfce/cpfcnpj/12345678909");
    // Found in the NFC-e register, so the page fills from it with id 1 and the name is locked; No
    // kept the page open.
    EXPECT_EQ(w->FCliente->FID, 1);
    EXPECT_EQ(text(w->eCliNome), "Maria Antônia Gonçalves");
    EXPECT_EQ(text(w->eCliTelefone), "11955554444");
    EXPECT_EQ(text(w->eCliMail), "maria.antonia@example.com");
    EXPECT_EQ(text(w->lbCliente), "12345678909 - Maria Antônia Gonçalves");
    EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgCliente);
    EXPECT_TRUE(w->eCliNome->isReadOnly());

    // Only in the main register: the second lookup finds it; Yes goes on to the payment.
    sim.clearLog();
    m_boxes.clear();
    retype(w->eCliCPF, "529.982.247-25");
    m_boxes.answerQuestion(true);
    enter();
    Strings routes;
    // Absent from the NFC-e register, so the main register is asked second and its id 21 is taken.
    for (const Json &r : sim.requestLog("data"))
        routes.push_back(r["route"]);
    EXPECT_EQ(routes, (Strings{"compare/lojanova/clientenfce/cpfcnpj/52998224725",
                               "compare/lojanova/cliente/cpfcnpj/52998224725"}));
    EXPECT_EQ(w->FCliente->FID, 21);
    EXPECT_EQ(text(w->lbCliente), "52998224725 - José da Conceição");
    EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
}

TEST_F(SaleCustomerPayments, NewCustomerIsTypedAndRegistered)
{
    sale("10,00");
    key(Qt::Key_F3);
    // Unknown in both registers: no box, and name, phone and mail open for typing with the cursor
    // on the name.
    retype(w->eCliCPF, "390.533.447-05");
    enter();
    EXPECT_TRUE(m_boxes.boxes().empty());
    ASSERT_EQ(QApplication::focusWidget(), w->eCliNome);
    EXPECT_FALSE(w->eCliNome->isReadOnly());
    EXPECT_FALSE(w->eCliTelefone->isReadOnly());
    EXPECT_FALSE(w->eCliMail->isReadOnly());

    // Enter through the fields; no name yet.
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->eCliTelefone);
    enter();
    ASSERT_EQ(QApplication::focusWidget(), w->eCliMail);
    // Enter on the mail with no name refuses with a box and puts the cursor back on the name.
    enter();
    EXPECT_EQ(m_boxes.texts(), Strings{"Favor preencher o campo Nome."});
    EXPECT_EQ(QApplication::focusWidget(), w->eCliNome);

    m_boxes.clear();
    sim.clearLog();
    type("joão \"zé\"");
    // The name turns upper case as it is typed, keeping its quotes and accents.
    EXPECT_EQ(text(w->eCliNome), "JOÃO \"ZÉ\"");
    retype(w->eCliTelefone, "(11) 98765-4321");
    retype(w->eCliMail, "joao@example.com");
    m_boxes.answerQuestion(true);
    enter();
    EXPECT_EQ(m_boxes.texts(), Strings{"Adicionar o Cliente selecionado?"});
    // The new customer is posted to the NFC-e register with document and phone reduced to digits
    // and the e-mail in upper case.
    const Json post = lastRequest("POST");
    ASSERT_FALSE(post.is_null());
    EXPECT_EQ(post["route"], "standard/lojanova/clientenfce");
    const Json body = Json::parse(post["body"].get<std::string>());
    EXPECT_EQ(body["data"][0]["cpfcnpj"], "39053344705");
    EXPECT_EQ(body["data"][0]["name"], "JOÃO \"ZÉ\"");
    EXPECT_EQ(body["data"][0]["phone"], "11987654321");
    EXPECT_EQ(body["data"][0]["email"], "JOAO@EXAMPLE.COM");
    EXPECT_EQ(text(w->lbCliente), "39053344705 - JOÃO \"ZÉ\"");
    // The window keeps id 0 for it, and the NFC-e register grows from its one seeded row to 2.
    EXPECT_EQ(w->FCliente->FID, 0);
    EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
    const Json rows = sim.table("lojanova", "clientenfce");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["name"], "JOÃO \"ZÉ\"");

    // Without a customer after all: the one typed is not carried into the NFC-e.
    key(Qt::Key_Escape);
    // Escape returns to the sale; choosing no customer afterwards leaves the document and the
    // label empty.
    ASSERT_EQ(w->FStatus, app::ssVenda);
    key(Qt::Key_F3);
    w->eCliCPF->clear();
    m_boxes.answerQuestion(true);
    w->eCliCPF->setFocus();
    enter();
    EXPECT_TRUE(w->FCliente->FCPFCNPJ.empty());
    EXPECT_TRUE(text(w->lbCliente).empty());
}

TEST_F(SaleCustomerPayments, DataServiceDownDuringTheLookupAndTheRegistration)
{
    sale("10,00");
    key(Qt::Key_F3);
    sim.serviceDown("data");
    retype(w->eCliCPF, "39053344705");
    enter();
    // Nobody found: the new-customer fields open.
    EXPECT_EQ(QApplication::focusWidget(), w->eCliNome);
    type("ANA");
    w->eCliMail->setFocus();
    m_boxes.answerQuestion(true);
    enter();
    sim.serviceUp("data");
    // Two boxes: the scripted question, then the warning, whose text is neither empty nor holds a
    // "success" key; the register keeps its single row.
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(m_boxes.boxes()[1].caption, "Aviso");
    EXPECT_FALSE(m_boxes.boxes()[1].text.empty());
    EXPECT_EQ(m_boxes.boxes()[1].text.find("\"success\""), std::string::npos) << m_boxes.boxes()[1].text;
    EXPECT_EQ(sim.table("lojanova", "clientenfce").size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Payments

TEST_F(SaleCustomerPayments, CashWithChange)
{
    sale("10,00");
    toPayment();
    // Yes is scripted for the confirmation that follows the change box.
    m_boxes.answerQuestion(true);
    pay(Dinheiro, "50,00");
    // 50,00 paid for 10,00: change of 40,00 is announced first, then the question to emit.
    EXPECT_EQ(m_boxes.texts(), (Strings{"Valor do troco: R$ 40,00", "Confirma a Emissão da NFC-e?"}));
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso...");
    // The row keeps the 10 owed, not the 50 handed over; AsString gives "10", with cash code 01,
    // brand code 99 and no instalments, network or NFC-e number.
    EXPECT_EQ(column("Valor"), Strings{"10"});
    EXPECT_EQ(column("Nome"), Strings{"DINHEIRO"});
    EXPECT_EQ(column("Bandeira"), Strings{""});
    EXPECT_EQ(column("tpPagamento"), Strings{"01"});
    EXPECT_EQ(column("tBandeira"), Strings{"99"});
    EXPECT_EQ(column("Parcelas"), Strings{"0"});
    EXPECT_EQ(column("Rede"), Strings{""});
    EXPECT_EQ(column("NumeroNFCE"), Strings{"0"});
    // The 50 received is kept apart, and the balance goes to -40, the change.
    EXPECT_EQ(w->FValorRecebido, 50);
    EXPECT_EQ(w->FSaldo, -40);
    EXPECT_EQ(text(w->eValor), "0,00");
    EXPECT_EQ(w->FStatus, app::ssRecebendo);
    // The issuer's last number on the data service plus one.
    EXPECT_EQ(w->emissions, std::vector<std::int32_t>{457});
    // The grid shows the amount with two decimals.
    EXPECT_EQ(w->ePagamentos->cellText(0, 2).toStdString(), "10,00");
}

TEST_F(SaleCustomerPayments, CashTypedAfterTheCustomerPageReplacesTheBalanceShown)
{
    // Keyed as the cashier does: F3, Enter for a sale without customer, cash, "50", Enter. The
    // balance offered in the amount field goes as the first digit is typed.
    sale("18,90");
    key(Qt::Key_F3);
    ASSERT_EQ(QApplication::focusWidget(), w->eCliCPF);
    m_boxes.answerQuestion(true);
    enter();
    ASSERT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
    ASSERT_EQ(QApplication::focusWidget(), w->ePagamento);
    EXPECT_EQ(text(w->eValor), "18,90");
    // In a real display the selection made while the box was still up is gone by the time the
    // cashier gets there; reaching the field selects it all the same.
    w->eValor->deselect();
    w->ePagamento->setCurrentIndex(Dinheiro);
    enter();
    ASSERT_EQ(QApplication::focusWidget(), w->eValor);
    m_boxes.clear();
    type("50");
    // The first digit replaced the offered 18,90 instead of being added to it.
    EXPECT_EQ(text(w->eValor), "50");
    enter();
    // 50,00 − 18,90 = 31,10 change, while the row holds the 18,9 owed.
    EXPECT_EQ(m_boxes.texts(), (Strings{"Valor do troco: R$ 31,10", "Confirma a Emissão da NFC-e?"}));
    EXPECT_EQ(column("Valor"), Strings{"18,9"});
}

TEST_F(SaleCustomerPayments, TheNextSaleFindsTheCustomerPageEmpty)
{
    struct Case {
        const char *what;
        const char *document;
        bool known;
    } cases[] = {
        {"customer found in a register", "123.456.789-09", true},
        {"new customer typed on the page", "390.533.447-05", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sale("10,00");
        key(Qt::Key_F3);
        retype(w->eCliCPF, c.document);
        // No to adding a known customer keeps the page open with its data.
        if (c.known)
            m_boxes.answerQuestion(false);
        enter();
        if (!c.known)
            typeNewCustomer();
        ASSERT_FALSE(text(w->eCliNome).empty());

        // The sale is cancelled; the next one starts with nobody's data on the page.
        m_boxes.answerQuestion(true);
        // Yes was scripted for F4's cancellation, leaving the cashier free.
        key(Qt::Key_F4);
        ASSERT_EQ(w->FStatus, app::ssLivre);
        sale("5,00");
        key(Qt::Key_F3);
        ASSERT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgCliente);
        for (const QLineEdit *edit : {w->eCliCPF, w->eCliNome, w->eCliTelefone, w->eCliMail})
            EXPECT_EQ(text(edit), "") << edit->objectName().toStdString();
        // Every customer field and the customer's document are empty on the next sale.
        EXPECT_EQ(w->FCliente->FCPFCNPJ, "");

        // Enter, Enter now is a sale without customer, not the last one's.
        m_boxes.answerQuestion(true);
        enter();
        EXPECT_EQ(m_boxes.texts(), Strings{"Deseja emitir a NFC-e sem Cliente?"});
        EXPECT_TRUE(w->FCliente->FCPFCNPJ.empty());
        // Escape leaves payment and F4 with Yes cancels, so the next case starts from a free
        // cashier with no boxes recorded.
        m_boxes.answerQuestion(true);
        key(Qt::Key_Escape);
        key(Qt::Key_F4);
        m_boxes.clear();
    }
}

// What the last customer typed cannot come back on the next one's screen: a field emptied for the
// next sale has nothing to undo, so Ctrl+Z on the empty customer page brings back no document.
TEST_F(SaleCustomerPayments, NothingOfTheLastSaleCanBeUndone)
{
    sale("10,00");
    key(Qt::Key_F3);
    retype(w->eCliCPF, "390.533.447-05");
    enter();
    typeNewCustomer();
    m_boxes.answerQuestion(true);
    key(Qt::Key_F4);
    ASSERT_EQ(w->FStatus, app::ssLivre);
    // All nine edits of both pages must have no undo step after the cancel.
    const std::pair<const char *, const QLineEdit *> fields[] = {
        {"eCodigo", w->eCodigo},     {"eQuantidade", w->eQuantidade},   {"ePreco", w->ePreco},
        {"eCliCPF", w->eCliCPF},     {"eCliNome", w->eCliNome},         {"eCliTelefone", w->eCliTelefone},
        {"eCliMail", w->eCliMail},   {"eAutorizacao", w->eAutorizacao}, {"eValor", w->eValor},
    };
    for (const auto &[name, edit] : fields)
        EXPECT_FALSE(edit->isUndoAvailable()) << name;

    sale("5,00");
    key(Qt::Key_F3);
    ASSERT_EQ(QApplication::focusWidget(), w->eCliCPF);
    // Ctrl+Z sent straight to the document field must bring nothing back, so Enter asks about a
    // sale without customer.
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
    QApplication::sendEvent(w->eCliCPF, &undo);
    EXPECT_EQ(text(w->eCliCPF), "");
    m_boxes.answerQuestion(true);
    enter();
    EXPECT_EQ(m_boxes.texts(), Strings{"Deseja emitir a NFC-e sem Cliente?"});
}

TEST_F(SaleCustomerPayments, CashMergesAndACardCompletes)
{
    sale("10,00");
    toPayment();
    // Cash 3,00 leaves 7,00 offered with focus back on the kind; the next 4,00 in cash joins the
    // same row, 7 in all, with no box.
    pay(Dinheiro, "3,00");
    EXPECT_EQ(text(w->eValor), "7,00");
    EXPECT_EQ(QApplication::focusWidget(), w->ePagamento);
    pay(Dinheiro, "4,00");
    EXPECT_EQ(column("Valor"), Strings{"7"});
    EXPECT_TRUE(m_boxes.boxes().empty());

    m_boxes.answerQuestion(false);
    // Credit of 3,00 closes the 10,00; instalment index 2 is stored as 3, the authorisation in
    // upper case and the network as the acquirer's document.
    pay(Credito, "3,00", "VISA", 2, "ab123");
    EXPECT_EQ(m_boxes.texts(), Strings{"Confirma a Emissão da NFC-e?"});
    EXPECT_EQ(column("id"), (Strings{"1", "2"}));
    EXPECT_EQ(column("Nome"), (Strings{"DINHEIRO", "CARTÃO DE CRÉDITO"}));
    EXPECT_EQ(column("Bandeira"), (Strings{"", "VISA"}));
    EXPECT_EQ(column("Valor"), (Strings{"7", "3"}));
    EXPECT_EQ(column("Autorizacao"), (Strings{"", "AB123"}));
    EXPECT_EQ(column("Parcelas"), (Strings{"0", "3"}));
    EXPECT_EQ(column("Rede"), (Strings{"", "33444555000181"}));
    EXPECT_EQ(column("tpPagamento"), (Strings{"01", "03"}));
    EXPECT_EQ(column("tBandeira"), (Strings{"99", "01"}));
    // No answered: the page stays covered and Enter does nothing more.
    EXPECT_TRUE(w->emissions.empty());
    m_boxes.clear();
    w->eValor->setFocus();
    enter();
    EXPECT_TRUE(m_boxes.boxes().empty());
    EXPECT_EQ(w->tbPagamentos.RecordCount(), 2);
}

TEST_F(SaleCustomerPayments, DebitHasOneInstalmentAndCreditWithoutOneHasNone)
{
    sale("10,00");
    toPayment();
    w->ePagamento->setFocus();
    // Debit shows one instalment and locks the combo.
    w->ePagamento->setCurrentIndex(Debito);
    enter();
    EXPECT_EQ(w->eParcelas->currentText(), "1");
    EXPECT_FALSE(w->eParcelas->isEnabled());
    // Brand index 1 is MASTERCARD, as the 02 code in both rows shows.
    w->eBandeira->setCurrentIndex(1);
    enter();
    // One acquirer: Enter in the authorisation goes to the amount.
    enter();
    ASSERT_EQ(QApplication::focusWidget(), w->eValor);
    retype(w->eValor, "4,00");
    enter();
    pay(Credito, "6,00", "MASTERCARD");
    EXPECT_EQ(column("Nome"), (Strings{"CARTÃO DE DÉBITO", "CARTÃO DE CRÉDITO"}));
    // Credit with no instalment chosen stores 0; debit stores its fixed 1.
    EXPECT_EQ(column("Parcelas"), (Strings{"1", "0"}));
    EXPECT_EQ(column("tpPagamento"), (Strings{"04", "03"}));
    EXPECT_EQ(column("tBandeira"), (Strings{"02", "02"}));
    EXPECT_EQ(column("Bandeira"), (Strings{"MASTERCARD", "MASTERCARD"}));
    EXPECT_EQ(column("Valor"), (Strings{"4", "6"}));
}

TEST_F(SaleCustomerPayments, CardLimits)
{
    sale("5,99");
    toPayment();
    // On Enter: the balance message and the balance in the field; nothing recorded.
    pay(Credito, "6,00");
    // 6,00 on a card against 5,99 is refused on Enter, the balance goes back in the field, and no
    // row is added.
    EXPECT_EQ(m_boxes.texts(),
              Strings{"O valor digitado está superior ao saldo restante para pagamento com cartão!"});
    EXPECT_EQ(text(w->eValor), "5,99");
    EXPECT_EQ(w->tbPagamentos.RecordCount(), 0);

    // On leaving the field.
    m_boxes.clear();
    // 7,50 is refused on leaving the field for the grid, with the message about the receipt's
    // value, and the balance is put back again.
    retype(w->eValor, "7,50");
    w->ePagamentos->setFocus();
    EXPECT_EQ(m_boxes.texts(),
              Strings{"O valor digitado está superior ao valor do cupom para pagamento com cartão!"});
    EXPECT_EQ(text(w->eValor), "5,99");

    // A card without its brand.
    m_boxes.clear();
    // A card with no brand stops on the brand combo and records nothing.
    pay(Debito, "5,99", nullptr);
    EXPECT_EQ(m_boxes.texts(), Strings{"Favor selecionar a bandeira do cartão!"});
    EXPECT_EQ(QApplication::focusWidget(), w->eBandeira);
    EXPECT_EQ(w->tbPagamentos.RecordCount(), 0);
    EXPECT_EQ(w->FStatus, app::ssPagamento);
}

TEST_F(SaleCustomerPayments, TenAndTwentyCentsCloseThirtyWithoutChange)
{
    sale("0,30");
    toPayment();
    // In binary doubles 0.1 + 0.2 is not exactly 0.3, yet the balance must end at 0: no change box
    // and a single emission.
    pay(Dinheiro, "0,10");
    m_boxes.answerQuestion(true);
    pay(Credito, "0,20");
    EXPECT_EQ(m_boxes.texts(), Strings{"Confirma a Emissão da NFC-e?"});
    EXPECT_EQ(w->FSaldo, 0);
    EXPECT_EQ(column("Valor"), (Strings{"0,1", "0,2"}));
    EXPECT_EQ(w->emissions.size(), 1u);
}

TEST_F(SaleCustomerPayments, SaleTotalWithMoreThanTwoDecimals)
{
    // An order's unit price of four decimals leaves a total the screen shows as 10,00.
    sale("10,00");
    // 9.9999 shows as 10,00, and a card of 10,00 is not taken as above the balance.
    w->FValorVenda = w->FSaldo = 9.9999;
    toPayment();
    EXPECT_EQ(text(w->eValor), "10,00");
    // The amount offered is accepted by card, and no change of 0,00 is announced.
    m_boxes.answerQuestion(true);
    pay(Credito, "10,00");
    EXPECT_EQ(m_boxes.texts(), Strings{"Confirma a Emissão da NFC-e?"});
    EXPECT_EQ(column("Valor"), Strings{"10"});

    // Cash above it: the row holds the balance in cents and the change is the rest.
    w->FOpen = true;
    // With FOpen set, ClearFields starts a fresh sale in the same window.
    w->ClearFields();
    sale("10,00");
    w->FValorVenda = w->FSaldo = 9.9999;
    toPayment();
    m_boxes.answerQuestion(true);
    // Cash 20,00 against a balance rounded to 10,00 announces exactly 10,00 change.
    pay(Dinheiro, "20,00");
    EXPECT_EQ(m_boxes.texts(), (Strings{"Valor do troco: R$ 10,00", "Confirma a Emissão da NFC-e?"}));
    EXPECT_EQ(column("Valor"), Strings{"10"});
}

TEST_F(SaleCustomerPayments, AmountsThatRecordNothing)
{
    sale("10,00");
    toPayment();
    // 0,00 (and what rounds to it) records nothing; the field offers the balance again.
    for (const char *amount : {"0,00", "0,004", ",0"}) {
        // "0,004" rounds to 0,00 and ",0" reads as 0; none adds a row, and the field offers 10,00
        // again.
        pay(Dinheiro, amount);
        EXPECT_EQ(w->tbPagamentos.RecordCount(), 0) << amount;
        EXPECT_EQ(text(w->eValor), "10,00") << amount;
    }
    // A text that is no amount fails in the error box and changes nothing.
    m_boxes.clear();
    // Two commas make no amount: one Error box, the balance still 10 and the status still payment.
    pay(Dinheiro, "1,,2");
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].icon, app::MessageBoxes::Icon::Error);
    EXPECT_EQ(w->tbPagamentos.RecordCount(), 0);
    EXPECT_EQ(w->FSaldo, 10);
    EXPECT_EQ(w->FStatus, app::ssPagamento);

    // Letters and points never reach the amount field.
    retype(w->eValor, "a1.5,x0");
    // The field drops letters and points as they are typed, so "a1.5,x0" reads 15,0.
    EXPECT_EQ(text(w->eValor), "15,0");
}

TEST_F(SaleCustomerPayments, ABalanceOfLessThanHalfACentIsCovered)
{
    sale("10,00");
    toPayment();
    // 10.004 owed: after 10,00 the 0.004 left is under half a cent and counts as paid, so emission
    // is asked; answered No, a further Enter does nothing.
    w->FValorVenda = 10.004;
    m_boxes.answerQuestion(false);
    pay(Dinheiro, "10,00");
    EXPECT_EQ(m_boxes.texts(), Strings{"Confirma a Emissão da NFC-e?"});
    m_boxes.clear();
    w->eValor->setFocus();
    enter();
    EXPECT_TRUE(m_boxes.boxes().empty());
}

TEST_F(SaleCustomerPayments, PaymentPageTabOrderAndCashFields)
{
    sale("10,00");
    toPayment();
    const QWidget *expected[] = {w->ePagamento, w->eValor,    w->ePagamentos, w->eAutorizacao,
                                 w->eBandeira,  w->eParcelas, w->eRede};
    // The next widget in the focus chain that takes Tab focus; the loop checks each neighbouring
    // pair of the expected order.
    const auto nextTabStop = [](const QWidget *widget) {
        QWidget *next = widget->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        return next;
    };
    for (std::size_t i = 0; i + 1 < std::size(expected); ++i)
        EXPECT_EQ(nextTabStop(expected[i]), expected[i + 1]) << i;

    w->ePagamento->setFocus();
    // Credit enables the brand and the instalments.
    w->ePagamento->setCurrentIndex(Credito);
    enter();
    EXPECT_TRUE(w->eBandeira->isEnabled());
    EXPECT_TRUE(w->eParcelas->isEnabled());
    w->ePagamento->setFocus();
    // Cash sends Enter straight to the amount and disables every card field; the network combo
    // still shows its default name.
    w->ePagamento->setCurrentIndex(Dinheiro);
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->eValor);
    EXPECT_FALSE(w->eBandeira->isEnabled());
    EXPECT_FALSE(w->eAutorizacao->isEnabled());
    EXPECT_FALSE(w->eParcelas->isEnabled());
    EXPECT_FALSE(w->eRede->isEnabled());
    EXPECT_EQ(w->eRede->currentText(), "REDE PAGAMENTOS");
}

// ---------------------------------------------------------------------------------------------
// The customer dialog

TEST_F(SaleCustomerPayments, DialogFindsAndEditsACustomer)
{
    TFormClientes d(*dm);
    d.show();
    d.activateWindow();
    QApplication::processEvents();

    // 123.456.789-00 differs only in its check digits from the valid 123.456.789-09: a warning and
    // no request.
    retype(d.eCPFCNPJ, "123.456.789-00");
    enter();
    EXPECT_EQ(m_boxes.texts(), Strings{"CPF/CNPJ INVÁLIDO"});
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso");
    EXPECT_EQ(m_boxes.boxes()[0].icon, app::MessageBoxes::Icon::Warning);
    EXPECT_TRUE(sim.requestLog("data").empty());

    m_boxes.clear();
    retype(d.eCPFCNPJ, "123.456.789-09");
    // A valid document loads the customer with its state and city picked, SP's 4 cities listed,
    // Edit shown, fields locked, focus on OK, and no new customer.
    enter();
    EXPECT_TRUE(m_boxes.boxes().empty());
    EXPECT_EQ(text(d.eID), "1");
    EXPECT_EQ(text(d.eNome), "Maria Antônia Gonçalves");
    EXPECT_EQ(d.eUF->currentText(), "SP");
    EXPECT_EQ(d.eCidade->currentText(), "São Paulo");
    EXPECT_EQ(d.eCidade->count(), 4);
    EXPECT_FALSE(d.btEditar->isHidden());
    EXPECT_FALSE(d.eNome->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), d.btOK);
    EXPECT_FALSE(d.FClienteNovo);

    // The first click unlocks the fields, relabels the button Salvar and focuses the phone; the
    // second saves and locks them again.
    d.btEditar->click();
    EXPECT_EQ(d.btEditar->text(), "Salvar");
    EXPECT_EQ(QApplication::focusWidget(), d.eTelefone);
    retype(d.eTelefone, "(11) 98765-4321");
    retype(d.eNome, "joão \"zé\"");
    retype(d.eCEP, "01310-100");
    d.eCidade->setCurrentIndex(d.eCidade->findText(QStringLiteral("Campinas")));
    sim.clearLog();
    d.btEditar->click();
    EXPECT_EQ(m_boxes.texts(), Strings{"CADASTRADO ALTERADO COM SUCESSO!"});
    EXPECT_EQ(d.btEditar->text(), "Editar");
    EXPECT_FALSE(d.eNome->isEnabled());

    // The PATCH carries every field, phone and CEP as digits, the name in upper case and the code
    // of the city picked; the register stores that code as a number.
    const Json patch = lastRequest("PATCH");
    ASSERT_FALSE(patch.is_null());
    EXPECT_EQ(patch["route"], "standard/lojanova/clientenfce");
    const Json expected =
        Json::parse(R"({"message":"Insert","data":[{"name":"JOÃO \"ZÉ\"","street":"Rua Tabapuã",
        "number":"77","complement":"","neighborhood":"Itaim Bibi","city":"Campinas","cityCode":"3509502",
        "state":"SP","phone":"11987654321","zipCode":"01310100","cpfcnpj":"12345678909","ie":"",
        "email":"maria.antonia@example.com"}]})");
    EXPECT_EQ(Json::parse(patch["body"].get<std::string>()), expected) << patch["body"];
    const Json row = sim.table("lojanova", "clientenfce")[0];
    EXPECT_EQ(row["name"], "JOÃO \"ZÉ\"");
    EXPECT_EQ(row["cityCode"], 3509502);
}

TEST_F(SaleCustomerPayments, DialogFailuresShowWhatWentWrong)
{
    TFormClientes d(*dm);
    d.show();
    d.activateWindow();
    QApplication::processEvents();

    // The lookup unanswered: no new customer is opened on a guess.
    sim.serviceDown("data");
    // A lookup with the service down shows one box and opens no new customer.
    retype(d.eCPFCNPJ, "39053344705");
    enter();
    sim.serviceUp("data");
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_FALSE(m_boxes.boxes()[0].text.empty());
    EXPECT_FALSE(d.FClienteNovo);
    EXPECT_FALSE(d.eNome->isEnabled());

    // A refused update shows the service's reply and closes the fields again.
    m_boxes.clear();
    retype(d.eCPFCNPJ, "12345678909");
    enter();
    d.btEditar->click();
    // A 500 on the PATCH: the box starts with the status text, the fields lock and the button
    // reads Editar again.
    sim.force({{"service", "data"}, {"match", "PATCH"}, {"status", 500}, {"body", "<html>erro</html>"}});
    d.btEditar->click();
    sim.clearForced();
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].text.rfind("O serviço de dados respondeu com o status HTTP 500", 0), 0u)
        << m_boxes.boxes()[0].text;
    EXPECT_EQ(d.btEditar->text(), "Editar");
    EXPECT_FALSE(d.eNome->isEnabled());
}

TEST_F(SaleCustomerPayments, DialogCustomerLoaderPrefersActiveMainRegister)
{
    TFormClientes d(*dm);
    // Each customer starts as -1 and "antes", so the test sees which fields the loader wrote.
    struct Case {
        const char *document;
        bool found;
        int id;
        const char *name;
        const char *zip;
    } cases[] = {
        {"52998224725", true, 21, "José da Conceição", "01011000"},
        {"12345678909", true, 1, "Maria Antônia Gonçalves", "04533000"},
        {"11144477735", false, -1, "antes", "antes"}, // inactive, not in the NFC-e register
        // A CEP with its hyphen is no whole number: the customer keeps what it had.
        {"44555666000181", true, 22, "Padaria Pão de Açúcar Ltda", "antes"},
    };
    for (const auto &c : cases) {
        dataplatform::TCustomer customer;
        customer.FID = -1;
        customer.FName = "antes";
        customer.FZipCode = "antes";
        // A document found in no register leaves all three fields as they were; a stored CEP with
        // a hyphen is not taken, so only the zip keeps its old value.
        EXPECT_EQ(d.GetCustomer(customer, c.document), c.found) << c.document;
        EXPECT_EQ(customer.FID, c.id) << c.document;
        EXPECT_EQ(customer.FName, c.name) << c.document;
        EXPECT_EQ(customer.FZipCode, c.zip) << c.document;
    }
}

TEST_F(SaleCustomerPayments, OfflineCityListHoldsOnlyTheStateAsked)
{
    TFormClientes d(*dm);
    // Online, RJ gives 2 cities.
    d.GetCity(d.tbCidades, "RJ");
    EXPECT_EQ(d.tbCidades.RecordCount(), 2);
    // Offline nothing is fetched: the view keeps the other state's cities, the list does not.
    dm->FOnLine = false;
    // Offline, SP fetches nothing and empties both the table and the combo; RJ again refills the
    // combo with 2 entries, none selected.
    sim.clearLog();
    d.GetCity(d.tbCidades, "SP");
    EXPECT_TRUE(sim.requestLog("data").empty());
    EXPECT_EQ(d.tbCidades.RecordCount(), 0);
    EXPECT_EQ(d.eCidade->count(), 0);
    d.GetCity(d.tbCidades, "RJ");
    EXPECT_EQ(d.eCidade->count(), 2);
    EXPECT_EQ(d.eCidade->itemText(1), "Niterói");
    EXPECT_EQ(d.eCidade->currentIndex(), -1);
}

TEST_F(SaleCustomerPayments, F6RegistersANewCustomerBeforeUsingIt)
{
    sale("10,00");
    // Runs where the modal dialog would; returning d.result() hands the window whatever OK left.
    w->cashier = [&](TFormClientes &d) {
        d.show();
        d.activateWindow();
        QApplication::processEvents();
        retype(d.eCPFCNPJ, "390.533.447-05");
        enter();
        // Unknown document: a new customer, focus on the phone and the document kept as 11 digits.
        EXPECT_TRUE(d.FClienteNovo);
        EXPECT_EQ(QApplication::focusWidget(), d.eTelefone);
        EXPECT_EQ(text(d.eCPFCNPJ), "39053344705");
        // OK without a name keeps the dialog open.
        d.btOK->click();
        EXPECT_EQ(m_boxes.texts(), Strings{"Favor preencher o campo Nome."});
        retype(d.eNome, "ana lúcia");
        d.eUF->setFocus();
        d.eUF->setCurrentIndex(d.eUF->findText(QStringLiteral("RJ")));
        d.eNome->setFocus(); // leaving the state fills its cities
        // RJ has 2 cities, and index 1 is Niterói, as the posted body shows.
        EXPECT_EQ(d.eCidade->count(), 2);
        d.eCidade->setCurrentIndex(1);
        m_boxes.clear();
        d.btOK->click();
        return d.result();
    };
    key(Qt::Key_F6);
    activate();
    // Registered on OK with a POST whose name is in upper case and whose city code is a string.
    EXPECT_EQ(m_boxes.texts(), Strings{"CLIENTE CADASTRADO COM SUCESSO!"});
    const Json post = lastRequest("POST");
    ASSERT_FALSE(post.is_null());
    const Json body = Json::parse(post["body"].get<std::string>());
    EXPECT_EQ(body["data"][0]["name"], "ANA LÚCIA");
    EXPECT_EQ(body["data"][0]["city"], "Niterói");
    EXPECT_EQ(body["data"][0]["cityCode"], "3303302");
    EXPECT_EQ(body["data"][0]["state"], "RJ");
    // Loaded back from the register, with its new id.
    EXPECT_EQ(w->FCliente->FID, 2);
    // The customer is read back from the register with its new id 2, after the seeded 1.
    EXPECT_EQ(w->FCliente->FName, "ANA LÚCIA");
    EXPECT_EQ(w->FCliente->FCityCode, 3303302);
    EXPECT_EQ(text(w->lbCliente), "39053344705 - ANA LÚCIA");
    // During a sale the customer stays after the return to the item entry.
    EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgVenda);
    // Registering during a sale returns to the item entry, and F3 then skips the customer page.
    EXPECT_EQ(w->FStatus, app::ssVenda);

    // F3 now goes straight to the payment.
    key(Qt::Key_F3);
    EXPECT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
}

TEST_F(SaleCustomerPayments, F6ShowsTheSaleCustomerAndAFreeCashierForgetsIt)
{
    w->cashier = [&](TFormClientes &d) {
        // Set without showing the dialog; Accepted makes the window look the document up.
        d.eCPFCNPJ->setText(QStringLiteral("529.982.247-25"));
        return QDialog::Accepted;
    };
    // A free cashier after a finished sale: the customer is identified, then cleared again.
    w->FOpen = true;
    // FOpen set stands for a free cashier after a finished sale.
    key(Qt::Key_F6);
    activate();
    // It was looked up all the same.
    EXPECT_FALSE(sim.requestLog("data").empty());
    // Looked up, yet id 0 and an empty label: a free cashier keeps no customer.
    EXPECT_EQ(w->FCliente->FID, 0);
    EXPECT_TRUE(text(w->lbCliente).empty());

    sale("10,00");
    key(Qt::Key_F6);
    activate();
    // During a sale the same document keeps customer 21.
    ASSERT_EQ(w->FCliente->FID, 21);
    EXPECT_EQ(w->FCliente->FCity, "São Paulo");

    // The dialog opens on the sale's customer with document and fields locked, and FCli points at
    // the window's own customer object; Rejected leaves it as it was.
    w->cashier = [&](TFormClientes &d) {
        EXPECT_EQ(text(d.eCPFCNPJ), "52998224725");
        EXPECT_FALSE(d.eCPFCNPJ->isEnabled());
        EXPECT_FALSE(d.eNome->isEnabled());
        EXPECT_EQ(d.eCidade->currentText(), "São Paulo");
        EXPECT_EQ(d.FCli, w->FCliente.get());
        return QDialog::Rejected;
    };
    key(Qt::Key_F6);
    EXPECT_EQ(w->FCliente->FID, 21);
}

TEST_F(SaleCustomerPayments, F6SavesAnEditedCustomerOnOk)
{
    sale("10,00");
    w->cashier = [&](TFormClientes &d) {
        d.show();
        d.activateWindow();
        QApplication::processEvents();
        retype(d.eCPFCNPJ, "12345678909");
        enter();
        d.btEditar->click();
        retype(d.eNome, "maria a. gonçalves");
        // OK while the button still reads "Salvar": the sale window saves it.
        d.btOK->click();
        return d.result();
    };
    key(Qt::Key_F6);
    activate();
    // The window saves it with a PATCH carrying the name in upper case and shows the success box
    // captioned Aviso...
    EXPECT_EQ(m_boxes.texts(), Strings{"CLIENTE CADASTRADO COM SUCESSO!"});
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso...");
    const Json patch = lastRequest("PATCH");
    ASSERT_FALSE(patch.is_null());
    EXPECT_EQ(Json::parse(patch["body"].get<std::string>())["data"][0]["name"], "MARIA A. GONÇALVES");
    EXPECT_EQ(w->FCliente->FID, 1);
    EXPECT_EQ(w->FCliente->FName, "MARIA A. GONÇALVES");
    EXPECT_EQ(text(w->lbCliente), "12345678909 - MARIA A. GONÇALVES");
}

} // namespace

TEST_F(SaleCustomerPayments, F6WaitsInTheDocumentFieldAndTheDialogFitsTheScreen)
{
    std::string typed;
    w->cashier = [&](TFormClientes &d) {
        d.show();
        d.activateWindow();
        QApplication::processEvents();
        // The document field has focus as soon as the dialog shows, so what is typed lands there.
        EXPECT_EQ(QApplication::focusWidget(), d.eCPFCNPJ);
        // What the cashier types at once is the document.
        type("39053344705");
        typed = text(d.eCPFCNPJ);

        // A 1366x768 screen holds it, and no caption or field is cut.
        EXPECT_LE(d.frameGeometry().width(), 1366);
        EXPECT_LE(d.frameGeometry().height(), 768);
        EXPECT_TRUE(d.screen()->availableGeometry().contains(d.frameGeometry()))
            << d.frameGeometry().x() << "," << d.frameGeometry().y() << " " << d.frameGeometry().width()
            << "x" << d.frameGeometry().height() << " in " << d.screen()->availableGeometry().width() << "x"
            << d.screen()->availableGeometry().height();
        // Each visible label is at least as wide as its text, and each visible line edit or combo
        // at least as wide as its minimum size hint.
        for (const QLabel *label : d.findChildren<QLabel *>()) {
            if (label->isVisible()) {
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                    << label->text().toStdString();
            }
        }
        for (const QWidget *field : d.findChildren<QWidget *>()) {
            const bool entry =
                qobject_cast<const QLineEdit *>(field) || qobject_cast<const QComboBox *>(field);
            if (entry && field->isVisible()) {
                EXPECT_GE(field->width(), field->minimumSizeHint().width());
            }
        }
        return QDialog::Rejected;
    };
    key(Qt::Key_F6);
    EXPECT_EQ(typed, "39053344705");
}
