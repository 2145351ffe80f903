// The sale window's customer page and its customer dialog (F6).

#include "app/CorvaleUtils.h"
#include "app/EmptyField.h"
#include "app/ErrorGuard.h"
#include "app/KeyFilter.h"
#include "app/emission/SaleAmounts.h"
#include "app/Startup.h"
#include "app/TFormClientes.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "app/UpperCaseEdit.h"
#include "app/WaitCursor.h"
#include "platform/Text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app
{

namespace
{

// Texts of the boxes this page and the F6 dialog show through m_dm.Aviso and m_dm.Confirma.
constexpr const char *kSemCliente = "Deseja emitir a NFC-e sem Cliente?";
constexpr const char *kCpfCnpjInvalido = "CPF / CNPJ inválido.";
constexpr const char *kAdicionarCliente = "Adicionar o Cliente selecionado?";
constexpr const char *kNomeVazio = "Favor preencher o campo Nome.";
constexpr const char *kClienteCadastrado = "CLIENTE CADASTRADO COM SUCESSO!";

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string textOf(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

// Focus first, then select all, so the next character the cashier types replaces the whole entry.
void selectText(QLineEdit *edit)
{
    edit->setFocus();
    edit->selectAll();
}

} // namespace

// The four edits are kept in members and the layout gives them to the page. Only the document edit
// starts editable; the other three open up when a lookup finds no customer.
QWidget *TFormPrincipal::buildCustomerPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    eCliCPF = new QLineEdit;
    eCliNome = new QLineEdit;
    eCliTelefone = new QLineEdit;
    eCliMail = new QLineEdit;
    // The array order is the order on screen, top to bottom.
    const std::pair<const char *, QLineEdit *> fields[] = {{"  CPF / CNPJ", eCliCPF},
                                                           {"  Nome", eCliNome},
                                                           {"  Telefone", eCliTelefone},
                                                           {"  e-Mail", eCliMail}};
    for (const auto &[caption, edit] : fields) {
        auto *label = new QLabel(QString::fromUtf8(caption));
        label->setStyleSheet(QStringLiteral("font-weight: bold;"));
        layout->addWidget(label);
        layout->addWidget(edit);
        setUpperCase(edit);
        QFont font = edit->font();
        font.setPointSize(16);
        edit->setFont(font);
    }
    // Name, phone and e-mail stay read-only until eCliCPFKeyDown finds no customer for the
    // document.
    for (QLineEdit *edit : {eCliNome, eCliTelefone, eCliMail})
        edit->setReadOnly(true);
    setTabOrder(eCliCPF, eCliNome);
    setTabOrder(eCliNome, eCliTelefone);
    setTabOrder(eCliTelefone, eCliMail);
    layout->addStretch(1);
    return page;
}

// ---------------------------------------------------------------------------------------------
// F3

void TFormPrincipal::FecharVenda()
{
    // Only a sale in progress closes. A sale whose customer was already identified (FID not 0)
    // skips the customer page and goes straight to payment.
    if (FStatus != ssVenda)
        return;
    if (FCliente->FID != 0) {
        Pagamento();
        return;
    }
    eDisplay->setText(QStringLiteral("CLIENTE"));
    ShowPage(pgCliente);
    selectText(eCliCPF);
}

// The whole balance FSaldo is offered as the amount, and the status moves to ssPagamento, which
// later checks on FStatus rely on.
void TFormPrincipal::Pagamento()
{
    eDisplay->setText(QStringLiteral("PAGAMENTO"));
    eValor->setText(qs(formatAmount(FSaldo, FormatValorLongo)));
    ShowPage(pgPagamento);
    FStatus = ssPagamento;
    ePagamento->setFocus();
    eValor->selectAll();
}

// ---------------------------------------------------------------------------------------------
// Customer page

void TFormPrincipal::eCliCPFKeyDown(int key)
{
    if (!isEnterKey(key))
        return;
    // The three fields are emptied first, so data from an earlier lookup never stays beside a new
    // document.
    emptyField(eCliNome);
    emptyField(eCliTelefone);
    emptyField(eCliMail);

    const std::string typed = textOf(eCliCPF);
    // A blank or all-space document means a sale without a customer, and only after the cashier
    // confirms it.
    if (platform::trim(typed).empty()) {
        if (m_dm.Confirma(kSemCliente)) {
            // Without a customer means without one: not one typed for this sale before.
            FCliente = std::make_unique<dataplatform::TCustomer>();
            lbCliente->clear();
            Pagamento();
        } else {
            selectText(eCliCPF);
        }
        return;
    }
    if (!ValidaCpfCnpj(typed)) {
        m_dm.Aviso(kCpfCnpjInvalido);
        selectText(eCliCPF);
        return;
    }

    // Lookups use the digits only: "123.456.789-09" is searched as "12345678909".
    const std::string digits = OnlyNumber(typed);
    // The NFC-e customer lookup comes first. An FID of 0 from it falls back to GetCliente with the
    // same digits.
    auto cliente =
        std::make_unique<dataplatform::TCustomer>(waitFor([&] { return m_dm.GetClienteNFCe(digits); }));
    if (cliente->FID == 0)
        *cliente = waitFor([&] { return m_dm.GetCliente(digits); });
    // FCliente is replaced even when neither lookup found anyone. The FID 0 customer left then is
    // the one eCliMailKeyDown fills in and posts.
    FCliente = std::move(cliente);

    // A customer was found, so its data fills the read-only fields and the status label. The sale
    // then goes to payment only after the cashier confirms.
    if (FCliente->FID != 0) {
        eCliNome->setText(qs(FCliente->FName));
        eCliTelefone->setText(qs(FCliente->FPhone));
        eCliMail->setText(qs(FCliente->FEMail));
        lbCliente->setText(qs(FCliente->FCPFCNPJ + " - " + FCliente->FName));
        if (m_dm.Confirma(kAdicionarCliente))
            Pagamento();
        else
            selectText(eCliCPF);
        return;
    }
    // No customer was found: the cashier types the new one's data, starting with the name.
    for (QLineEdit *edit : {eCliNome, eCliTelefone, eCliMail})
        edit->setReadOnly(false);
    eCliNome->setFocus();
}

void TFormPrincipal::eCliNomeKeyDown(int key)
{
    if (isEnterKey(key))
        eCliTelefone->setFocus();
}

void TFormPrincipal::eCliTelefoneKeyDown(int key)
{
    if (isEnterKey(key))
        eCliMail->setFocus();
}

void TFormPrincipal::eCliMailKeyDown(int key)
{
    // Nothing happens without a document. A document made only of spaces gets past this and is
    // then rejected by ValidaCpfCnpj.
    if (!isEnterKey(key) || textOf(eCliCPF).empty())
        return;
    const std::string nome = textOf(eCliNome);
    // The name must hold more than spaces, but it is stored as typed, without trimming.
    if (platform::trim(nome).empty()) {
        m_dm.Aviso(kNomeVazio);
        eCliNome->setFocus();
        return;
    }
    // The document is checked again because the cashier can edit it after the fields were
    // unlocked.
    if (!ValidaCpfCnpj(textOf(eCliCPF))) {
        m_dm.Aviso(kCpfCnpjInvalido);
        selectText(eCliCPF);
        return;
    }
    // The new customer is registered with what the cashier typed on the page; documents and
    // phone numbers travel as their digits.
    FCliente->FCPFCNPJ = OnlyNumber(textOf(eCliCPF));
    FCliente->FName = nome;
    FCliente->FPhone = OnlyNumber(textOf(eCliTelefone));
    FCliente->FEMail = textOf(eCliMail);
    // FCliente already holds the typed data here. Declining keeps that data in FCliente but posts
    // nothing and stays on the page.
    if (!m_dm.Confirma(kAdicionarCliente)) {
        selectText(eCliCPF);
        return;
    }
    lbCliente->setText(qs(FCliente->FCPFCNPJ + " - " + FCliente->FName));
    // The post runs inside waitFor, and payment follows once it returns.
    waitFor([this] { return m_dm.PostClienteNFCe(*FCliente); });
    Pagamento();
}

// ---------------------------------------------------------------------------------------------
// F6: the customer dialog

int TFormPrincipal::ExecClientes(TFormClientes &dialog)
{
    // Returns the dialog's result code, which IdentificarCliente compares with QDialog::Accepted.
    return execModal(dialog);
}

void TFormPrincipal::IdentificarCliente()
{
    // F6 works only until the sale leaves ssVenda; later statuses compare greater.
    if (FStatus > ssVenda)
        return;
    TFormClientes dialog(m_dm, this);
    // An identified customer opens for editing through FCli, which points at FCliente itself. The
    // state's cities load before WriteFields so that its city can be shown, and the document is
    // locked.
    if (FCliente->FID != 0) {
        dialog.FCli = FCliente.get();
        if (!FCliente->FState.empty())
            dialog.GetCity(dialog.tbCidades, FCliente->FState);
        dialog.WriteFields(*FCliente);
        dialog.OpenFields(false);
        dialog.eCPFCNPJ->setEnabled(false);
    }
    if (ExecClientes(dialog) != QDialog::Accepted)
        return;

    // The branch is chosen by the button's visible caption, so an edit in progress ("Salvar") is
    // saved as a patch.
    if (dialog.btEditar->text() == QStringLiteral("Salvar")) {
        dialog.ReadFields(*dialog.FCli);
        if (dialog.PatchCustomer(*dialog.FCli))
            m_dm.Aviso(kClienteCadastrado);
    } else if (dialog.FClienteNovo) {
        // A new customer is registered before the sale uses it.
        dialog.ReadFields(*dialog.FCli);
        if (dialog.PostCustomer(*dialog.FCli)) {
            m_dm.Aviso(kClienteCadastrado);
            dialog.FClienteNovo = false;
        }
    }

    // FCliente is reloaded by the dialog's document digits. An empty document leaves FCliente as
    // it was.
    const std::string document = OnlyNumber(dialog.eCPFCNPJ->text().toStdString());
    if (!document.empty())
        dialog.GetCustomer(*FCliente, document);
    // The city chosen by name in the combo supplies name, code and state. With no match, the
    // previous values stay.
    if (dialog.tbCidades.Locate("Nome", {dialog.eCidade->currentText().toStdString()})) {
        FCliente->FCity = dialog.tbCidades.FieldByName("Nome").AsString();
        FCliente->FCityCode = dialog.tbCidades.FieldByName("Codigo").AsInteger();
        FCliente->FState = dialog.tbCidades.FieldByName("UF").AsString();
    }
    // Without a document the status label shows no customer.
    if (FCliente->FCPFCNPJ.empty())
        lbCliente->clear();
    else
        lbCliente->setText(qs(FCliente->FCPFCNPJ + " - " + FCliente->FName));
    EscKey();
}

} // namespace app
