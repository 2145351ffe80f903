// The sale window's payment page: payment kinds, card details, amounts, the payment table,
// the balance and the change, up to the emission question.

#include "app/EmptyField.h"
#include "app/ErrorGuard.h"
#include "app/KeyFilter.h"
#include "app/emission/SaleAmounts.h"
#include "app/TDBGrid.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "app/WaitCursor.h"
#include "platform/Text.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace app
{

namespace
{

// Used by eValorExit when a card amount tops the balance; kSuperiorAoSaldo is used by
// eValorKeyPress for the same check.
constexpr const char *kSuperiorAoCupom =
    "O valor digitado está superior ao valor do cupom para pagamento com cartão!";
constexpr const char *kSuperiorAoSaldo =
    "O valor digitado está superior ao saldo restante para pagamento com cartão!";
constexpr const char *kSemBandeira = "Favor selecionar a bandeira do cartão!";
constexpr const char *kTroco = "Valor do troco: ";
constexpr const char *kConfirmaEmissao = "Confirma a Emissão da NFC-e?";
constexpr const char *kFormatoTroco = "R$ ###,###,###,##0.00";

// Item indexes of ePagamento: its items must stay in this order. Index -1 means no kind is chosen,
// and cardSelected then returns false.
enum FormaPagamento { fpDinheiro = 0, fpCredito = 1, fpDebito = 2 };

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// With no item chosen (index -1) this gives an empty string, whatever text the combo shows.
std::string textOf(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? std::string() : combo->currentText().toStdString();
}

// Every rounded amount of the payment page goes to the even cent when it stands half-way.
constexpr Halves PaymentHalves = Halves::ToEven;

// An amount in whole cents, as the payment page rounds it.
double cents(double amount)
{
    // Half-way amounts go to the even cent: 0.125 becomes 0.12, and 0.375 becomes 0.38.
    return static_cast<double>(roundedCents(amount, PaymentHalves)) / 100;
}

} // namespace

// Tab order: kind, amount, payment table, authorisation, brand, installments, network.
void TFormPrincipal::finishPaymentPage()
{
    setTabOrder(ePagamento, eValor);
    setTabOrder(eValor, ePagamentos);
    setTabOrder(ePagamentos, eAutorizacao);
    setTabOrder(eAutorizacao, eBandeira);
    setTabOrder(eBandeira, eParcelas);
    setTabOrder(eParcelas, eRede);
    ePagamentos->setSelectionBehavior(QAbstractItemView::SelectRows);
    eAutorizacao->setMaxLength(20);

    // Payments cannot be removed one by one: the entry is there and does nothing.
    pmPagamentos = new QMenu(this);
    pmPagamentos->addAction(QStringLiteral("Excluir"));
    ePagamentos->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ePagamentos, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmPagamentos->popup(ePagamentos->viewport()->mapToGlobal(pos)); });
    // textEdited fires only on the user's edits, so the setText below does not call this again.
    // The cursor is put back because setText moves it to the end.
    connect(eAutorizacao, &QLineEdit::textEdited, eAutorizacao, [this](const QString &text) {
        if (text != text.toUpper()) {
            const int cursor = eAutorizacao->cursorPosition();
            eAutorizacao->setText(text.toUpper());
            eAutorizacao->setCursorPosition(cursor);
        }
    });
}

bool TFormPrincipal::cardSelected() const
{
    const int kind = ePagamento->currentIndex();
    return kind == fpCredito || kind == fpDebito;
}

// ---------------------------------------------------------------------------------------------
// Moving through the controls

void TFormPrincipal::ePagamentoEnter() {}

void TFormPrincipal::ePagamentoExit()
{
    // Cash empties and disables every card field. The network is left on its only item, or on none
    // when there are several. Debit fixes the installments to the first item. Credit leaves them
    // empty to be chosen. With no kind chosen, nothing changes.
    switch (ePagamento->currentIndex()) {
    case fpDinheiro:
        eBandeira->setCurrentIndex(-1);
        eBandeira->setEnabled(false);
        emptyField(eAutorizacao);
        eAutorizacao->setEnabled(false);
        eParcelas->setCurrentIndex(-1);
        eParcelas->setEnabled(false);
        eRede->setCurrentIndex(eRede->count() > 1 ? -1 : 0);
        eRede->setEnabled(false);
        break;
    case fpCredito:
    case fpDebito:
        eBandeira->setEnabled(true);
        eAutorizacao->setEnabled(true);
        eRede->setEnabled(true);
        if (ePagamento->currentIndex() == fpDebito) {
            eParcelas->setCurrentIndex(0);
            eParcelas->setEnabled(false);
        } else {
            eParcelas->setCurrentIndex(-1);
            eParcelas->setEnabled(true);
        }
        break;
    default:
        break;
    }
}

void TFormPrincipal::ePagamentoKeyDown(int key)
{
    if (!isEnterKey(key))
        return;
    // Enter with no kind chosen does nothing.
    if (ePagamento->currentIndex() == fpDinheiro) {
        eValor->setFocus();
    } else if (cardSelected()) {
        eBandeira->setEnabled(true);
        eBandeira->setFocus();
    }
}

void TFormPrincipal::eBandeiraKeyDown(int key)
{
    if (isEnterKey(key))
        eAutorizacao->setFocus();
}

void TFormPrincipal::AutorizacaoKeyDown(int key)
{
    if (!isEnterKey(key))
        return;
    // Credit goes on to the network when there are several, otherwise to the installments. Debit
    // goes to the amount only when there is a single network; with several, focus stays here.
    const int acquirers = eRede->count();
    if (ePagamento->currentIndex() == fpCredito)
        (acquirers > 1 ? static_cast<QWidget *>(eRede) : eParcelas)->setFocus();
    else if (ePagamento->currentIndex() == fpDebito && acquirers == 1)
        eValor->setFocus();
}

void TFormPrincipal::eParcelasKeyDown(int key)
{
    // With one network it is already chosen, so focus goes straight to the amount.
    if (!isEnterKey(key))
        return;
    (eRede->count() == 1 ? static_cast<QWidget *>(eValor) : eRede)->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Amounts

void TFormPrincipal::eValorExit()
{
    // For a card, an amount above the balance is refused here too. With a balance of 50,00, typing
    // 60 warns and puts 50,00 back.
    const double typed = StrFloat(eValor->text().toStdString());
    eValor->setText(qs(formatAmount(typed, FormatValorLongo)));
    if (cardSelected() && compareCents(FSaldo, typed, PaymentHalves) < 0) {
        m_dm.Aviso(kSuperiorAoCupom);
        eValor->setText(qs(formatAmount(FSaldo, FormatValorLongo)));
        eValor->selectAll();
    }
}

void TFormPrincipal::eValorKeyPress(int key)
{
    if (!isEnterKey(key))
        return;
    // The balance is already paid, so no payment is taken. Enter only retries an emission that
    // found no number.
    if (roundedCents(FSaldo, PaymentHalves) <= 0) {
        // The emission was confirmed but found no number: Enter asks for one again.
        if (m_emission.noNumber())
            IniciarEmissao();
        return;
    }
    // The amount is cut to cents before any check. Typing 10,005 gives 10.00 under ToEven.
    const double a = cents(StrFloat(eValor->text().toStdString()));
    const bool card = cardSelected();
    // The balance is compared as it is shown, in cents: the amount the screen offers is
    // always accepted.
    if (card && compareCents(a, FSaldo, PaymentHalves) > 0) {
        m_dm.Aviso(kSuperiorAoSaldo);
        eValor->setText(qs(formatAmount(FSaldo, FormatValorLongo)));
        eValor->selectAll();
        return;
    }
    // A card payment needs its brand.
    if (card && eBandeira->currentIndex() < 0) {
        m_dm.Aviso(kSemBandeira);
        eBandeira->setFocus();
        return;
    }

    // Nothing is recorded for an amount of 0,00.
    if (roundedCents(a, PaymentHalves) > 0) {
        // Cash carries no authorisation, no network and 0 installments. With no kind chosen, the
        // amount is not recorded.
        if (card)
            CardPayment(a);
        else if (ePagamento->currentIndex() == fpDinheiro)
            AddPayment(a, {}, {}, 0);
    }

    // Once the balance is settled, the change is shown and then the emission is asked for.
    // Declining leaves FSaldo at or below zero, so later Enters take the branch above.
    if (roundedCents(FSaldo, PaymentHalves) <= 0) {
        // Sale 47,50 paid with 50,00 cash: FSaldo is -2,50 and the change shown is 2,50.
        const double troco = -FSaldo;
        if (roundedCents(troco, PaymentHalves) > 0)
            m_dm.Aviso(kTroco + formatAmount(troco, kFormatoTroco));
        if (m_dm.Confirma(kConfirmaEmissao))
            IniciarEmissao();
        return;
    }
    // Part of the balance is still open, so it is offered as the next amount.
    eValor->setText(qs(formatAmount(FSaldo, FormatValorLongo)));
    eValor->selectAll();
}

// The network's corporate code is found by the name shown. With none chosen or no match, it is
// empty. Installments are the index plus one: the first item gives 1, and none chosen gives 0.
bool TFormPrincipal::CardPayment(double FValue)
{
    if (!cardSelected())
        return false;
    std::string rede;
    dataplatform::TCorvaleView &acquirers = m_dm.rvCartaoCredenciadora;
    if (eRede->currentIndex() >= 0 && acquirers.Locate("name", {textOf(eRede)}))
        rede = acquirers.FieldByName("corporateCode").AsString();
    AddPayment(FValue, eAutorizacao->text().toStdString(), rede, eParcelas->currentIndex() + 1);
    return true;
}

void TFormPrincipal::AddPayment(double FValue, const std::string &FAutorization, const std::string &FRede,
                                std::int32_t FParcelas)
{
    // The table keeps the amount applied to the sale, never more than the balance (in cents,
    // as the balance is shown); the balance counts the whole amount tendered.
    const double applied = compareCents(FValue, FSaldo, PaymentHalves) > 0 ? cents(FSaldo) : FValue;
    // Example: balance 47,50, cash 50,00. The row gets 47,50, FValorRecebido grows by 50,00, and
    // FSaldo becomes -2,50.
    const double recebido = addAmounts(FValorRecebido, FValue);
    const double saldo = subtractAmounts(FValorVenda, recebido);
    const int kind = ePagamento->currentIndex();
    const std::string nome = textOf(ePagamento);

    // Cash tenders add to one existing cash row found by its name. A card payment always gets a
    // row of its own.
    if (kind == fpDinheiro && tbPagamentos.Locate("Nome", {nome})) {
        const double valor = addAmounts(tbPagamentos.FieldByName("Valor").AsFloat(), applied);
        tbPagamentos.Edit();
        tbPagamentos.FieldByName("Valor").SetAsFloat(valor);
        tbPagamentos.Post();
    } else {
        const std::string bandeira = textOf(eBandeira);
        // "99" is kept when no brand is chosen or the brand is not in rvCartaoBandeira.
        std::string tBandeira = "99";
        dataplatform::TCorvaleView &brands = m_dm.rvCartaoBandeira;
        if (!bandeira.empty() && brands.Locate("name", {bandeira}))
            tBandeira = brands.FieldByName("code").AsString();
        const char *tpPagamento = kind == fpDinheiro  ? "01"
                                  : kind == fpCredito ? "03"
                                  : kind == fpDebito  ? "04"
                                                      : "99";
        // The id is taken before Append, so it counts only the rows already posted.
        const int id = tbPagamentos.RecordCount() + 1;
        tbPagamentos.Append();
        // Any failure while filling the row cancels the appended record and rethrows. No
        // half-filled row stays, and the totals below are left untouched.
        try {
            tbPagamentos.FieldByName("id").SetAsInteger(id);
            tbPagamentos.FieldByName("Nome").SetAsString(nome);
            tbPagamentos.FieldByName("Bandeira").SetAsString(bandeira);
            tbPagamentos.FieldByName("Valor").SetAsFloat(applied);
            tbPagamentos.FieldByName("Autorizacao").SetAsString(FAutorization);
            tbPagamentos.FieldByName("Parcelas").SetAsInteger(FParcelas);
            tbPagamentos.FieldByName("NumeroNFCE").SetAsInteger(FNCupom);
            tbPagamentos.FieldByName("Rede").SetAsString(FRede);
            tbPagamentos.FieldByName("tpPagamento").SetAsString(tpPagamento);
            tbPagamentos.FieldByName("tBandeira").SetAsString(tBandeira);
            tbPagamentos.Post();
        } catch (...) {
            tbPagamentos.Cancel();
            throw;
        }
    }

    // The totals change only after the table has taken the payment.
    FValorRecebido = recebido;
    FSaldo = saldo;
    // A negative balance (change due) shows as 0,00.
    eValor->setText(qs(formatAmount(roundedCents(FSaldo, PaymentHalves) >= 0 ? FSaldo : 0, FormatValorLongo)));

    // The fields are reset for the next payment, with the network preselected when there is only
    // one.
    ePagamento->setCurrentIndex(-1);
    eBandeira->setCurrentIndex(-1);
    eParcelas->setCurrentIndex(-1);
    eRede->setCurrentIndex(eRede->count() == 1 ? 0 : -1);
    ePagamento->setFocus();
    emptyField(eAutorizacao);
    FStatus = ssRecebendo;
}

// ---------------------------------------------------------------------------------------------
// Keys of the payment and customer pages

bool TFormPrincipal::paymentKeyPreview(QObject *watched, QKeyEvent *event)
{
    // Each key goes to the handler of the widget that received it, run inside guard. The brand and
    // network combos share one handler, so Enter on the network moves to the authorisation.
    const int key = event->key();
    if (watched == ePagamento)
        guard([this, key] { ePagamentoKeyDown(key); });
    else if (watched == eBandeira || watched == eRede)
        guard([this, key] { eBandeiraKeyDown(key); });
    else if (watched == eAutorizacao)
        guard([this, key] { AutorizacaoKeyDown(key); });
    else if (watched == eParcelas)
        guard([this, key] { eParcelasKeyDown(key); });
    else if (watched == eValor) {
        // Returning true drops the key, so the amount handler never sees it.
        if (keyTypesOutside(event, "0123456789,"))
            return true;
        guard([this, key] { eValorKeyPress(key); });
    } else if (watched == eCliCPF)
        guard([this, key] { eCliCPFKeyDown(key); });
    else if (watched == eCliNome)
        guard([this, key] { eCliNomeKeyDown(key); });
    else if (watched == eCliTelefone)
        guard([this, key] { eCliTelefoneKeyDown(key); });
    else if (watched == eCliMail)
        guard([this, key] { eCliMailKeyDown(key); });
    else
        return false;
    // Enter has done its work in the handler; a drop-down list must not open on it.
    return isEnterKey(key);
}

} // namespace app
