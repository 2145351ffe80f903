/*
 * Lists one month of NFC-e from the data module's tbNFCe and acts on the row the grid has
 * selected. FuncoesDFe builds the window and lists the current month in three steps: ListarXML,
 * then ListarEventosXML, then AtualizarLista. It then shows the window modally. The year and month
 * combo boxes give the period for every later listing. Each menu action and the Consultar button
 * run through guarded. Send, cancel and print all read the current row of tbNFCe, so they act on
 * whatever row that table points at when the action fires. The window only references the data
 * module and the print request, and both must outlive it.
 */
#include "app/TFormNFCe.h"

#include "app/ErrorGuard.h"
#include "app/MessageBoxes.h"
#include "app/PrintRequest.h"
#include "app/emission/SaleAmounts.h"
#include "app/TDBGrid.h"
#include "app/TFormConfig.h"
#include "app/TdmPrincipalServices.h"
#include "app/WaitCursor.h"
#include "fiscal/FisUtil.h"
#include "fiscal/FisValidador.h"
#include "platform/DateFormat.h"
#include "platform/Text.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace app
{

namespace
{

// Kept in calendar order: selectedMonth depends on index 0 being January, so the combo's index
// plus one is the month number ListarXML receives.
constexpr std::array<const char *, 12> MonthNames = {
    "JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
    "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO",
};

// The years before the first NFC-e this program issued are never listed.
constexpr int FirstYear = 2018;

// The status is upper-cased in ASCII before comparing, so "Autorizado" counts too. Sending,
// printing and the cancellation question all depend on this single test.
bool authorised(platform::MemTable &table)
{
    return platform::asciiUpper(table.FieldByName("Status").AsString()) == "AUTORIZADO";
}

// The cut counts UTF-8 characters, not bytes, so a message of 250 characters shows its first 199
// and no accented letter is split in half.
void showWarning(const std::string &text)
{
    messageBoxes().warning(platform::utf8Left(text, TFormNFCe::MaxMessageLength));
}

// The NFC-e of the table's current row as the operator knows it from the receipt.
std::string cancellationQuestion(platform::MemTable &nfce)
{
    // A DataHora of 0 means the row has no timestamp, and the stored Emissao text is shown instead
    // of a zero date.
    const double dataHora = nfce.FieldByName("DataHora").AsFloat();
    const std::string emitida = dataHora != 0 ? platform::formatDateTime("dd/mm/yyyy hh:nn", dataHora)
                                              : nfce.FieldByName("Emissao").AsString();
    const std::string nome = nfce.FieldByName("Cliente").AsString();
    const std::string digitos = fiscal::FisUtil::OnlyNumber(nfce.FieldByName("CPFCNPJ").AsString());
    std::string documento;
    // Only 11 or 14 digits get a mask. For example, "123.456.789-09" reduces to 11 digits and is
    // shown again as a CPF. A number of any other length is shown exactly as stored.
    if (digitos.size() == 11)
        documento = "CPF " + fiscal::FisValidador::FormatarCPF(digitos);
    else if (digitos.size() == 14)
        documento = "CNPJ " + fiscal::FisValidador::FormatarCNPJ(digitos);
    else
        documento = nfce.FieldByName("CPFCNPJ").AsString();
    // Name and document combine as "NAME (CPF …)". Either one alone is shown by itself, and when
    // both are empty the customer reads "não identificado".
    std::string cliente = nome.empty() ? documento : documento.empty() ? nome : nome + " (" + documento + ")";
    if (cliente.empty())
        cliente = "não identificado";
    return "NFC-e " + nfce.FieldByName("Numero").AsString() + ", emitida em " + emitida + "\rTotal: R$ " +
           formatAmount(nfce.FieldByName("Total").AsFloat()) + "\rCliente: " + cliente +
           "\r\rConfirma o cancelamento desta NFC-e?";
}

} // namespace

TFormNFCe::TFormNFCe(TdmPrincipalServices &dm, PrintRequest &print, std::string corporateCode, Clock clock,
                     QWidget *parent)
    : QDialog(parent), m_dm(dm), m_print(print), m_corporateCode(std::move(corporateCode)),
      m_clock(std::move(clock))
{
    // buildWindow must come first, because FormCreate fills and selects the combo boxes that it
    // creates.
    buildWindow();
    FormCreate();
}

void TFormNFCe::buildWindow()
{
    setWindowTitle(QStringLiteral("Kelvora PDV"));
    setModal(true);
    resize(1000, 560);

    eAno = new QComboBox;
    eMes = new QComboBox;
    // The month list is filled once here; FormCreate only chooses which month is selected.
    for (const char *name : MonthNames)
        eMes->addItem(QString::fromUtf8(name));
    btConsultar = new QPushButton(QStringLiteral("Consultar"));
    // Without this, the button would become the dialog's default once it had the focus, and an
    // Enter would start a new listing.
    btConsultar->setAutoDefault(false);

    pmNFCE = new QMenu(this);
    Enviar1 = pmNFCE->addAction(QStringLiteral("Enviar"));
    Cancelar1 = pmNFCE->addAction(QStringLiteral("Cancelar"));
    Imprimir1 = pmNFCE->addAction(QStringLiteral("Imprimir"));
    StatusdoServio1 = pmNFCE->addAction(QStringLiteral("Status do Serviço"));
    pmNFCE->addSeparator();
    Configuraes1 = pmNFCE->addAction(QStringLiteral("Configurações"));

    btNFCe = new QToolButton;
    btNFCe->setText(QStringLiteral("NFC-e"));
    btNFCe->setMenu(pmNFCE);
    btNFCe->setPopupMode(QToolButton::MenuButtonPopup);
    // With MenuButtonPopup only the arrow opens the menu; this makes a click on the main part open
    // it too.
    connect(btNFCe, &QToolButton::clicked, btNFCe, &QToolButton::showMenu);

    DBGrid1 = new TDBGrid;
    // The columns name tbNFCe fields by the same keys the actions read, such as "Chave", "Status"
    // and "Numero".
    DBGrid1->setDataSet(&m_dm.tbNFCe, {
                                          {"Numero", QStringLiteral("Numero"), 70},
                                          {"Emissao", QStringLiteral("Emissao"), 85},
                                          {"CPFCNPJ", QStringLiteral("CPFCNPJ"), 120},
                                          {"Cliente", QStringLiteral("Cliente"), 200},
                                          {"UF", QStringLiteral("UF"), 35},
                                          {"Status", QStringLiteral("Status"), 95},
                                          {"Protocolo", QStringLiteral("Protocolo"), 120},
                                          {"Chave", QStringLiteral("Chave"), 320},
                                          {"CD", QStringLiteral("CD"), 120},
                                          {"Total", QStringLiteral("Total"), 90},
                                          {"Justificativa", QStringLiteral("Justificativa"), 250},
                                      });

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Ano")));
    top->addWidget(eAno);
    top->addWidget(new QLabel(QStringLiteral("Mês")));
    top->addWidget(eMes);
    top->addWidget(btConsultar);
    top->addStretch();
    top->addWidget(btNFCe);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);

    // The menu pops up from both the dialog and the grid. The grid reports its position in
    // viewport coordinates, which is why that position is mapped through the viewport.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmNFCE->popup(mapToGlobal(pos)); });
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmNFCE->popup(DBGrid1->viewport()->mapToGlobal(pos)); });

    connect(btConsultar, &QPushButton::clicked, this, guarded([this] { btConsultarClick(); }));
    connect(Enviar1, &QAction::triggered, this, guarded([this] { Enviar1Click(); }));
    connect(Cancelar1, &QAction::triggered, this, guarded([this] { Cancelar1Click(); }));
    connect(Imprimir1, &QAction::triggered, this, guarded([this] { Imprimir1Click(); }));
    connect(StatusdoServio1, &QAction::triggered, this, guarded([this] { StatusdoServio1Click(); }));
    connect(Configuraes1, &QAction::triggered, this, guarded([this] { Configuraes1Click(); }));
}

void TFormNFCe::FormCreate()
{
    // decodeDate gives the month as 1 to 12, and subtracting one turns it into the combo index.
    const platform::DateParts today = platform::decodeDate(m_clock());
    eMes->setCurrentIndex(today.month - 1);
    eAno->clear();
    // The list holds today.year − FirstYear + 1 years, and the last one, the current year, is
    // selected.
    for (int year = FirstYear; year <= today.year; ++year)
        eAno->addItem(QString::number(year));
    eAno->setCurrentIndex(eAno->count() - 1);
}

std::string TFormNFCe::selectedYear() const
{
    // The year is passed as the text of the selected entry, not as a number.
    return eAno->currentText().toStdString();
}

int TFormNFCe::selectedMonth() const
{
    return eMes->currentIndex() + 1;
}

void TFormNFCe::listarMes()
{
    const WaitCursor wait;
    // Events are listed after the documents so that AtualizarLista can apply them to the rows just
    // listed.
    m_dm.ListarXML(m_corporateCode, selectedYear(), selectedMonth());
    m_dm.ListarEventosXML(m_corporateCode, selectedYear(), selectedMonth());
    m_dm.AtualizarLista();
}

void TFormNFCe::FuncoesDFe(TdmPrincipalServices &dm, PrintRequest &print, const std::string &corporateCode,
                           const ModalRunner &runModal, Clock clock)
{
    TFormNFCe window(dm, print, corporateCode, std::move(clock));
    // runModal is set before the window is shown, so the configuration dialog it opens uses the
    // same runner.
    window.runModal = runModal;
    bool listed = false;
    guard([&] {
        const WaitCursor wait;
        dm.ListarXML(corporateCode, window.selectedYear(), window.selectedMonth());
        // listed turns true only once ListarXML has returned. If ListarXML throws, guard reports
        // the error and the table is emptied below. If only the events or the refresh fail, the
        // month's documents remain without their events applied.
        listed = true;
        dm.ListarEventosXML(corporateCode, window.selectedYear(), window.selectedMonth());
        dm.AtualizarLista();
    });
    // Rows left from an earlier opening are not this month's: without a listing the window
    // opens empty rather than showing them as if they were.
    if (!listed)
        dm.tbNFCe.EmptyDataSet();
    runModal(window);
}

void TFormNFCe::btConsultarClick()
{
    const WaitCursor wait;
    // Unlike listarMes, this lists only the documents; no event listing or AtualizarLista follows.
    m_dm.ListarXML(m_corporateCode, selectedYear(), selectedMonth());
}

void TFormNFCe::Enviar1Click()
{
    platform::MemTable &nfce = m_dm.tbNFCe;
    std::string result;
    // Only an authorised NFC-e can be e-mailed; any other status gets a message naming its number.
    if (!authorised(nfce)) {
        result = "NFC-e " + nfce.FieldByName("Numero").AsString() + " não pode ser enviada.";
    } else {
        const std::string chave = nfce.FieldByName("Chave").AsString();
        // The issue month and year go to EnviarMail together with the key and the typed address.
        const platform::DateParts emissao = platform::decodeDate(nfce.FieldByName("Emissao").AsDateTime());
        std::string address;
        // The operator gave up: nothing goes to the service.
        if (!messageBoxes().inputQuery("Enviar NFC-e por e-mail", "e-Mail", address))
            return;
        // EnviarMail's reply text is what the operator sees, cut to MaxMessageLength by
        // showWarning.
        result = waitFor([&] { return m_dm.EnviarMail(chave, address, emissao.month, emissao.year); });
    }
    showWarning(result);
}

void TFormNFCe::Cancelar1Click()
{
    // A cancelled NFC-e cannot be brought back: the operator sees which one the cancellation
    // takes, and an Enter typed out of habit keeps it.
    if (authorised(m_dm.tbNFCe) &&
        !messageBoxes().question(cancellationQuestion(m_dm.tbNFCe), MessageBoxes::Answer::No))
        return;
    const WaitCursor wait;
    m_dm.Cancelar();
    // Listing again with events picks up the cancellation, so the grid shows the new status.
    listarMes();
}

void TFormNFCe::Imprimir1Click()
{
    platform::MemTable &nfce = m_dm.tbNFCe;
    if (authorised(nfce))
        m_print.Imprimir(nfce.FieldByName("Chave").AsString(), "DANFE");
    else
        m_dm.Aviso(NaoPodeSerImpressa);
}

void TFormNFCe::StatusdoServio1Click()
{
    // The service's status text is cut to MaxMessageLength like any other message.
    showWarning(waitFor([this] { return m_dm.DFeStatus(); }));
}

void TFormNFCe::Configuraes1Click()
{
    TFormConfig config(this);
    // The dialog starts from the data module's current settings and is shown through runModal, so
    // tests can answer it.
    config.loadFrom(m_dm);
    runModal(config);
}

} // namespace app
