/*
 * A customer dialog: the cashier types a CPF or CNPJ and presses Enter, and the document is looked
 * up in the data service's clientenfce model. A found customer is shown with its fields closed and
 * an Editar button that opens them; once the button reads Salvar, it sends the fields with PATCH.
 * An unknown document opens empty fields, and OK then asks for a name. Every lookup goes through
 * compare, which sets a view's route parameters and reloads it under waitFor. Failures show as
 * warnings cut to kFailureLength.
 */
#include "app/TFormClientes.h"

#include "app/CorvaleUtils.h"
#include "app/ErrorGuard.h"
#include "app/MessageBoxes.h"
#include "app/SelectAllOnFocus.h"
#include "app/TdmPrincipalTables.h"
#include "app/UpperCaseEdit.h"
#include "app/WaitCursor.h"
#include "dataplatform/JsonText.h"
#include "platform/Http.h"
#include "platform/Text.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace app
{

namespace
{

using dataplatform::Json;
using dataplatform::TCorvaleView;
using dataplatform::TCustomer;
using platform::FieldDef;
using platform::FieldType;

// This goes out as the route parameter. Its :db, :model, :attribute and :value parts match the
// parameters compare sets alongside it.
constexpr const char *kCompareRoute = "compare/:db/:model/:attribute/:value";
constexpr const char *kEditar = "Editar";
constexpr const char *kSalvar = "Salvar";
constexpr const char *kNomeVazio = "Favor preencher o campo Nome.";
// The longest failure text the dialog shows.
constexpr std::ptrdiff_t kFailureLength = 199;

// The UF combo's fixed entries, in this order; a state is chosen by its exact text.
const char *const kEstados[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO",
                                "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR",
                                "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string textOf(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

std::string textOf(const QComboBox *combo)
{
    return combo->currentText().toStdString();
}

std::string field(platform::MemTable &table, const char *name)
{
    return table.FieldByName(name).AsString();
}

void setParam(TCorvaleView &view, const char *name, const std::string &value)
{
    // The parameter is reused when the view already has one by that name, so repeated lookups
    // overwrite their values rather than add more.
    dataplatform::TParam *p = view.Params().FindParam(name);
    (p ? *p : view.Params().Add(name)).SetAsString(value);
}

// Points a view at the records of a model whose attribute holds the value and fetches them.
bool compare(TCorvaleView &view, const std::string &db, const char *model, const char *attribute,
             const std::string &value)
{
    // Both the rows and the view's earlier state are dropped before the new parameters are set.
    // The result is Reload's, as waitFor passes it on.
    view.EmptyDataSet();
    view.Clear();
    setParam(view, "route", kCompareRoute);
    setParam(view, "db", db);
    setParam(view, "model", model);
    setParam(view, "attribute", attribute);
    setParam(view, "value", value);
    return waitFor([&] { return view.Reload(); });
}

// What went wrong with the last data-service call: the service's own reply when one came,
// else what the client saw (refused connection, time-out).
std::string failureText(TdmPrincipalTables &dm, bool replied)
{
    // Without a connection object there is no message to read, so a fixed text is returned. With
    // replied true, or when the client recorded no error, the service's last message is used;
    // otherwise the client's error is, such as a time-out.
    const dataplatform::TDB *db = dm.Connection.DB();
    if (!db)
        return "Serviço de dados não conectado.";
    if (replied || db->LastError().empty())
        return db->LastMessage();
    return db->LastError();
}

void selectEntry(QComboBox *combo, const std::string &text)
{
    // A text not in the list gives index -1, which leaves the combo with no choice.
    combo->setCurrentIndex(combo->findText(qs(text), Qt::MatchExactly));
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Sets the flag for its lifetime and clears it when the scope ends, also when an exception passes
// through.
struct FlagScope {
    bool &flag;
    explicit FlagScope(bool &f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;
};

} // namespace

TFormClientes::TFormClientes(TdmPrincipalTables &dm, QWidget *parent)
    : QDialog(parent), FCli(&FCliProprio), m_dm(dm)
{
    // tbCidades holds the cities of the state last looked up, and tbCliente holds the clientenfce
    // records found for the typed document. Both are opened here so the handlers can append to
    // them at once.
    tbCidades.SetFieldDefs({FieldDef("Codigo", FieldType::Integer), FieldDef("Nome", FieldType::String, 255),
                            FieldDef("UF", FieldType::String, 2)});
    tbCidades.Open();
    tbCliente.SetFieldDefs({
        FieldDef("ID", FieldType::Integer),
        FieldDef("CPFCNPJ", FieldType::String, 18),
        FieldDef("Nome", FieldType::String, 200),
        FieldDef("celular", FieldType::String, 18),
        FieldDef("email", FieldType::String, 255),
        FieldDef("Endereco", FieldType::String, 60),
        FieldDef("Numero", FieldType::String, 10),
        FieldDef("Complemento", FieldType::String, 40),
        FieldDef("Bairro", FieldType::String, 60),
        FieldDef("Cidade", FieldType::String, 60),
        FieldDef("UF", FieldType::String, 2),
        FieldDef("CEP", FieldType::String, 9),
    });
    tbCliente.Open();
    buildDialog();
}

TFormClientes::~TFormClientes() = default;

void TFormClientes::buildDialog()
{
    setWindowTitle(QStringLiteral("Clientes"));
    setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const auto edit = [](bool upper) {
        auto *e = new QLineEdit;
        if (upper)
            setUpperCase(e);
        return e;
    };
    eID = edit(false);
    eID->setReadOnly(true);
    eCPFCNPJ = edit(false);
    eCPFCNPJ->setMaxLength(18);
    eTelefone = edit(false);
    eNome = edit(true);
    eEmail = edit(false);
    eEndereco = edit(true);
    eNumero = edit(true);
    eComplemento = edit(true);
    eBairro = edit(true);
    eCEP = edit(false);
    eUF = new QComboBox;
    for (const char *uf : kEstados)
        eUF->addItem(QString::fromLatin1(uf));
    // No state is chosen at first, so eUFExit reads an empty state until the cashier picks one.
    eUF->setCurrentIndex(-1);
    eCidade = new QComboBox;

    // Two fields to a row, the long texts across the whole row: every caption and every field
    // shows whole, and the dialog stays well inside a 1366x768 screen.
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    struct Placement {
        const char *caption;
        QWidget *widget;
        int row, column, span;
    };
    // Each caption goes in an even grid column with its field right after it, spanning span
    // columns. A span of 3 from column 1 runs a field across both halves of the row.
    const Placement fields[] = {
        {"ID", eID, 0, 0, 1},         {"CPF/CNPJ", eCPFCNPJ, 0, 2, 1},
        {"Nome", eNome, 1, 0, 3},     {"Telefone", eTelefone, 2, 0, 1},
        {"e-Mail", eEmail, 2, 2, 1},  {"Endereço", eEndereco, 3, 0, 3},
        {"Número", eNumero, 4, 0, 1}, {"Complemento", eComplemento, 4, 2, 1},
        {"Bairro", eBairro, 5, 0, 1}, {"CEP", eCEP, 5, 2, 1},
        {"UF", eUF, 6, 0, 1},         {"Cidade", eCidade, 6, 2, 1},
    };
    for (const Placement &f : fields) {
        auto *label = new QLabel(QString::fromUtf8(f.caption));
        label->setBuddy(f.widget);
        label->setMinimumWidth(label->sizeHint().width());
        grid->addWidget(label, f.row, f.column);
        grid->addWidget(f.widget, f.row, f.column + 1, 1, f.span);
    }
    // The right-hand fields' column stretches twice as much as the left-hand one; the caption
    // columns keep their width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    for (QWidget *w : std::initializer_list<QWidget *>{eCPFCNPJ, eTelefone, eEmail, eComplemento, eBairro})
        w->setMinimumWidth(220);
    eID->setMinimumWidth(90);
    eUF->setMinimumWidth(70);
    eCidade->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    eCidade->setMinimumContentsLength(24);
    auto *tabs = new QTabWidget;
    tabs->addTab(page, QStringLiteral("Cadastro"));

    btEditar = new QPushButton(QString::fromUtf8(kEditar));
    btEditar->hide();
    btOK = new QPushButton(QStringLiteral("OK"));
    btCancelar = new QPushButton(QStringLiteral("Cancelar"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btEditar);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancelar);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);

    // Tab order runs through this list in turn. Every widget in it also gets this dialog as its
    // event filter, which is where Escape, Enter and leaving the UF field are handled.
    QWidget *order[] = {eID,     eCPFCNPJ, eTelefone, eNome,   eEmail,   eEndereco, eNumero,   eComplemento,
                        eBairro, eCEP,     eUF,       eCidade, btEditar, btOK,      btCancelar};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (QWidget *w : order) {
        w->installEventFilter(this);
        // Enter belongs to the fields' own handlers, never to a default button.
        if (auto *button = qobject_cast<QPushButton *>(w)) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }

    // The ID is never typed. The other fields stay closed until a lookup or Editar opens them,
    // leaving the document field and the buttons usable.
    eID->setEnabled(false);
    OpenFields(false);

    connect(btEditar, &QPushButton::clicked, this, guarded([this] { btEditarClick(); }));
    connect(btOK, &QPushButton::clicked, this, guarded([this] { btOKClick(); }));
    connect(btCancelar, &QPushButton::clicked, this, [this] { reject(); });
}

// ---------------------------------------------------------------------------------------------
// Lookups

void TFormClientes::GetCity(platform::MemTable &FDataSet, const std::string &FState)
{
    // Online and with a state given, the cities come from the suporte database's municipio model.
    // A failed fetch is only warned about, and the loop below still runs over whatever the view
    // holds.
    TCorvaleView &cidades = m_dm.rvCidades;
    if (m_dm.FOnLine && !FState.empty() && !compare(cidades, "suporte", "municipio", "uf", FState))
        messageBoxes().warning(platform::utf8Left(failureText(m_dm, false), kFailureLength));

    FDataSet.EmptyDataSet();
    eCidade->clear();
    // Offline the view keeps what an earlier lookup left, perhaps another state's cities.
    for (cidades.First(); !cidades.Eof(); cidades.Next()) {
        // Only rows of the requested state are copied, compared ignoring ASCII case.
        if (!platform::sameTextAscii(field(cidades, "uf"), FState))
            continue;
        FDataSet.Append();
        FDataSet.FieldByName("Codigo").SetAsInteger(cidades.FieldByName("codMunicipio").AsInteger());
        FDataSet.FieldByName("Nome").SetAsString(field(cidades, "municipio"));
        FDataSet.FieldByName("UF").SetAsString(field(cidades, "uf"));
        FDataSet.Post();
        eCidade->addItem(qs(field(cidades, "municipio")));
    }
    // The view is rewound and no city is chosen; the cashier picks one, or a caller selects it by
    // name afterwards.
    cidades.First();
    eCidade->setCurrentIndex(-1);
}

bool TFormClientes::GetCustomer(platform::MemTable &FDataSet, const std::string &FCorporateCode)
{
    TCorvaleView &nfce = m_dm.rvClienteNFCe;
    // The database name is the enterprise name in lower case: enterprise LOJA queries loja.
    const bool answered =
        compare(nfce, platform::asciiLower(m_dm.FEnterprise), "clientenfce", "cpfcnpj", FCorporateCode);
    // The target is emptied before the answer is checked, so a failed lookup also leaves it empty.
    FDataSet.EmptyDataSet();
    if (!answered) {
        messageBoxes().warning(platform::utf8Left(failureText(m_dm, false), kFailureLength));
        return false;
    }
    // An empty answer is a success with no rows. FClienteNovo is left as it was, and the caller
    // then treats the document as new.
    if (nfce.IsEmpty())
        return true;
    for (nfce.First(); !nfce.Eof(); nfce.Next()) {
        FDataSet.Append();
        FDataSet.FieldByName("ID").SetAsInteger(nfce.FieldByName("id").AsInteger());
        FDataSet.FieldByName("CPFCNPJ").SetAsString(field(nfce, "cpfcnpj"));
        FDataSet.FieldByName("Nome").SetAsString(field(nfce, "name"));
        FDataSet.FieldByName("celular").SetAsString(field(nfce, "phone"));
        FDataSet.FieldByName("email").SetAsString(field(nfce, "email"));
        FDataSet.FieldByName("Endereco").SetAsString(field(nfce, "street"));
        FDataSet.FieldByName("Numero").SetAsString(field(nfce, "number"));
        FDataSet.FieldByName("Complemento").SetAsString(field(nfce, "complement"));
        FDataSet.FieldByName("Bairro").SetAsString(field(nfce, "neighborhood"));
        FDataSet.FieldByName("Cidade").SetAsString(field(nfce, "city"));
        FDataSet.FieldByName("UF").SetAsString(field(nfce, "state"));
        FDataSet.FieldByName("CEP").SetAsString(field(nfce, "zipCode"));
        FDataSet.Post();
    }
    nfce.First();
    FDataSet.First();
    // Cleared only when at least one record was found.
    FClienteNovo = false;
    return true;
}

bool TFormClientes::GetCustomer(TCustomer &ACustomer, const std::string &FCorporateCode)
{
    const std::string db = platform::asciiLower(m_dm.FEnterprise);
    // A CEP that does not parse, or parses to 0 or less, leaves FZipCode as it was.
    const auto zipCode = [](const std::string &cep) { return platform::strToIntDef(cep, 0) > 0; };

    TCorvaleView &cliente = m_dm.rvCliente;
    // The cliente model is consulted first, and only a record whose ativo field is SIM is taken;
    // the fields below are read from the record Locate found.
    compare(cliente, db, "cliente", "cpfcnpj", FCorporateCode);
    if (cliente.Locate("ativo", {"SIM"})) {
        ACustomer.FID = cliente.FieldByName("id").AsInteger();
        ACustomer.FCPFCNPJ = field(cliente, "cpfcnpj");
        ACustomer.FIE = field(cliente, "ie");
        ACustomer.FName = field(cliente, "nome");
        ACustomer.FPhone = field(cliente, "telefone");
        ACustomer.FStreet = field(cliente, "logradouro");
        ACustomer.FNumber = field(cliente, "numero");
        ACustomer.FComplement = field(cliente, "complemento");
        ACustomer.FNeighborhood = field(cliente, "bairro");
        ACustomer.FCity = field(cliente, "cidade");
        ACustomer.FEMail = field(cliente, "email");
        ACustomer.FCityCode = cliente.FieldByName("codigoCidade").AsInteger();
        if (zipCode(field(cliente, "cep")))
            ACustomer.FZipCode = field(cliente, "cep");
        ACustomer.FState = field(cliente, "uf");
        return true;
    }

    // Otherwise the clientenfce record is used, with English field names and cityCode for the city
    // code. With no record the customer is not found, and ACustomer is left untouched.
    TCorvaleView &nfce = m_dm.rvClienteNFCe;
    compare(nfce, db, "clientenfce", "cpfcnpj", FCorporateCode);
    if (nfce.IsEmpty())
        return false;
    ACustomer.FID = nfce.FieldByName("id").AsInteger();
    ACustomer.FCPFCNPJ = field(nfce, "cpfcnpj");
    ACustomer.FIE = field(nfce, "ie");
    ACustomer.FName = field(nfce, "name");
    ACustomer.FPhone = field(nfce, "phone");
    ACustomer.FStreet = field(nfce, "street");
    ACustomer.FNumber = field(nfce, "number");
    ACustomer.FComplement = field(nfce, "complement");
    ACustomer.FNeighborhood = field(nfce, "neighborhood");
    ACustomer.FCity = field(nfce, "city");
    ACustomer.FEMail = field(nfce, "email");
    ACustomer.FCityCode = nfce.FieldByName("cityCode").AsInteger();
    if (zipCode(field(nfce, "zipCode")))
        ACustomer.FZipCode = field(nfce, "zipCode");
    ACustomer.FState = field(nfce, "state");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Insert and update

std::string TFormClientes::CustomerBody(const TCustomer &ACustomer)
{
    // The same body, with message Insert and a one-record data array, serves POST and PATCH. The
    // document is reduced to digits and the city code sent as text, so 42 goes as "42".
    Json record = Json::object();
    record["name"] = ACustomer.FName;
    record["street"] = ACustomer.FStreet;
    record["number"] = ACustomer.FNumber;
    record["complement"] = ACustomer.FComplement;
    record["neighborhood"] = ACustomer.FNeighborhood;
    record["city"] = ACustomer.FCity;
    record["cityCode"] = platform::intToStr(ACustomer.FCityCode);
    record["state"] = ACustomer.FState;
    record["phone"] = ACustomer.FPhone;
    record["zipCode"] = ACustomer.FZipCode;
    record["cpfcnpj"] = OnlyNumber(ACustomer.FCPFCNPJ);
    record["ie"] = ACustomer.FIE;
    record["email"] = ACustomer.FEMail;
    Json body = Json::object();
    body["message"] = "Insert";
    body["data"] = Json::array({std::move(record)});
    return dataplatform::jsonText(body);
}

bool TFormClientes::sendCustomer(const char *method, const TCustomer &ACustomer)
{
    // A wait cursor shows for the whole request, and a missing connection is opened first.
    const WaitCursor wait;
    if (!m_dm.Connection.DB())
        m_dm.Connection.SetConnected(true);
    dataplatform::TDB &db = *m_dm.Connection.DB();
    // The lower-cased enterprise name is percent-encoded into the path, giving for example
    // standard/loja/clientenfce.
    const std::string route =
        "standard/" + platform::percentEncode(platform::asciiLower(m_dm.FEnterprise)) + "/clientenfce";
    const std::string body = CustomerBody(ACustomer);
    bool result = false;
    const Json reply =
        std::string_view(method) == "POST" ? db.Post(route, body, result) : db.Patch(route, body, result);
    // On success the view is reloaded so later lookups see the change. On failure, a non-empty
    // JSON object in the reply counts as the service's answer, so its message is shown rather than
    // the client's error.
    if (result)
        m_dm.rvClienteNFCe.Reload();
    else
        messageBoxes().warning(
            platform::utf8Left(failureText(m_dm, reply.is_object() && !reply.empty()), kFailureLength));
    return result;
}

bool TFormClientes::PostCustomer(const TCustomer &ACustomer)
{
    return sendCustomer("POST", ACustomer);
}

bool TFormClientes::PatchCustomer(const TCustomer &ACustomer)
{
    return sendCustomer("PATCH", ACustomer);
}

// ---------------------------------------------------------------------------------------------
// Fields

void TFormClientes::ReadFields(TCustomer &ACustomer)
{
    // The ID is read from its field only for a customer that was found; a new one keeps whatever
    // FID held.
    if (!FClienteNovo)
        ACustomer.FID = platform::strToInt(textOf(eID));
    // The document, phone and CEP keep only their digits; the other texts go as typed.
    ACustomer.FCPFCNPJ = OnlyNumber(textOf(eCPFCNPJ));
    ACustomer.FName = textOf(eNome);
    ACustomer.FEMail = textOf(eEmail);
    ACustomer.FPhone = OnlyNumber(textOf(eTelefone));
    ACustomer.FStreet = textOf(eEndereco);
    ACustomer.FNumber = textOf(eNumero);
    ACustomer.FComplement = textOf(eComplemento);
    ACustomer.FNeighborhood = textOf(eBairro);
    ACustomer.FZipCode = OnlyNumber(textOf(eCEP));
    // City, city code and state all come from the city list by the city's name, not from the UF
    // combo. A name missing from tbCidades leaves all three as they were.
    if (tbCidades.Locate("Nome", {textOf(eCidade)})) {
        ACustomer.FCity = tbCidades.FieldByName("Nome").AsString();
        ACustomer.FCityCode = tbCidades.FieldByName("Codigo").AsInteger();
        ACustomer.FState = tbCidades.FieldByName("UF").AsString();
    }
}

void TFormClientes::WriteFields(const TCustomer &ACustomer)
{
    // The ID is written as a number, so an FID of 0 shows 0. City and state are chosen by exact
    // text; the city must already be in the list GetCity filled, or that combo is left without a
    // choice.
    eID->setText(qs(platform::intToStr(ACustomer.FID)));
    eNome->setText(qs(ACustomer.FName));
    eTelefone->setText(qs(ACustomer.FPhone));
    eEndereco->setText(qs(ACustomer.FStreet));
    eNumero->setText(qs(ACustomer.FNumber));
    eComplemento->setText(qs(ACustomer.FComplement));
    eBairro->setText(qs(ACustomer.FNeighborhood));
    eCEP->setText(qs(ACustomer.FZipCode));
    eCPFCNPJ->setText(qs(ACustomer.FCPFCNPJ));
    selectEntry(eCidade, ACustomer.FCity);
    selectEntry(eUF, ACustomer.FState);
    eEmail->setText(qs(ACustomer.FEMail));
}

void TFormClientes::LimparCampos()
{
    for (QLineEdit *e : {eID, eTelefone, eNome, eEndereco, eNumero, eComplemento, eBairro, eCEP, eEmail})
        e->clear();
    eUF->setCurrentIndex(-1);
    eCidade->clear();
    eCPFCNPJ->clear();
    // Ends with the focus in the document field, ready for the next document.
    eCPFCNPJ->setFocus();
}

void TFormClientes::OpenFields(bool Flag)
{
    // eCPFCNPJ and eID are not in this list, so the document field stays usable in both states.
    for (QWidget *w : std::initializer_list<QWidget *>{eTelefone, eNome, eEndereco, eNumero, eComplemento,
                                                       eBairro, eCEP, eEmail, eUF, eCidade})
        w->setEnabled(Flag);
}

// ---------------------------------------------------------------------------------------------
// Handlers

bool TFormClientes::editorShown() const
{
    // btEditar is shown only while a found customer is on display, which tells that state apart
    // from an empty or new entry.
    return !btEditar->isHidden();
}

void TFormClientes::FormShow()
{
    // The cashier types the document at once: the focus waits in its field.
    if (editorShown())
        btEditar->setFocus();
    else if (eCPFCNPJ->isEnabled())
        focusAndSelect(eCPFCNPJ);
    else
        btOK->setFocus();
}

void TFormClientes::showEvent(QShowEvent *event)
{
    // The base handling runs first; the dialog is then placed and its focus set each time it is
    // shown.
    QDialog::showEvent(event);
    placeOnScreen();
    FormShow();
}

void TFormClientes::placeOnScreen()
{
    // Centred on the main window once the layout has its size, and never past the screen's edges.
    adjustSize();
    // adjustSize has already given the frame its final size. The frame is centred on the parent's
    // top-level window, or with no parent on the screen's free area, and then pushed back inside
    // that area. A 600-pixel frame centred at x 100 on a screen starting at 0 would start at -200
    // and is moved to 0.
    QRect frame(QPoint(), frameGeometry().size());
    if (parentWidget())
        frame.moveCenter(parentWidget()->window()->geometry().center());
    else if (const QScreen *s = screen())
        frame.moveCenter(s->availableGeometry().center());
    if (const QScreen *s = screen()) {
        const QRect available = s->availableGeometry();
        // When the frame is wider than the free area, the max keeps its left edge on the area's
        // left edge; the same holds for height and top.
        frame.moveLeft(
            std::max(available.left(), std::min(frame.left(), available.right() - frame.width() + 1)));
        frame.moveTop(
            std::max(available.top(), std::min(frame.top(), available.bottom() - frame.height() + 1)));
    }
    move(frame.topLeft());
}

void TFormClientes::FormKeyDown(int key)
{
    if (key == Qt::Key_Escape)
        reject();
}

void TFormClientes::eCPFCNPJKeyDown(int key)
{
    // Enter is ignored while a found customer is shown with Editar.
    if (!isEnter(key) || editorShown())
        return;
    const std::string digits = OnlyNumber(textOf(eCPFCNPJ));
    // Punctuation is stripped first, so 123.456.789-09 gives 11 digits and is checked as a CPF.
    // Any count other than 11 or 14 is invalid.
    const bool valid = (digits.size() == 11 && CPF(digits)) || (digits.size() == 14 && CNPJ(digits));
    if (!valid) {
        messageBoxes().warning(CpfCnpjInvalido);
        eCPFCNPJ->setFocus();
        eCPFCNPJ->selectAll();
        return;
    }

    tbCliente.EmptyDataSet();
    if (!GetCustomer(tbCliente, digits)) {
        // Without an answer nobody can tell a new customer from a known one.
        eCPFCNPJ->setFocus();
        eCPFCNPJ->selectAll();
        return;
    }
    // The fields are cleared only after an answer came, so a failed lookup leaves the previous
    // entry on screen.
    LimparCampos();

    if (tbCliente.IsEmpty()) {
        // With no record the customer is new: the document field is rewritten as digits only, the
        // fields open, and the focus goes to the phone, next after the document in tab order.
        FClienteNovo = true;
        eCPFCNPJ->setText(qs(digits));
        OpenFields(true);
        eTelefone->setFocus();
        btEditar->hide();
        return;
    }

    // Only the first record found is shown. The state is selected and its cities loaded by GetCity
    // before the city is selected by name, since the city list is empty until then.
    tbCliente.First();
    eCPFCNPJ->setText(qs(field(tbCliente, "CPFCNPJ")));
    eID->setText(qs(field(tbCliente, "ID")));
    eTelefone->setText(qs(field(tbCliente, "celular")));
    eNome->setText(qs(field(tbCliente, "Nome")));
    eEndereco->setText(qs(field(tbCliente, "Endereco")));
    eNumero->setText(qs(field(tbCliente, "Numero")));
    eComplemento->setText(qs(field(tbCliente, "Complemento")));
    eBairro->setText(qs(field(tbCliente, "Bairro")));
    const std::string uf = field(tbCliente, "UF");
    selectEntry(eUF, uf);
    GetCity(tbCidades, uf);
    selectEntry(eCidade, field(tbCliente, "Cidade"));
    eCEP->setText(qs(field(tbCliente, "CEP")));
    eEmail->setText(qs(field(tbCliente, "email")));
    // A found customer stays read-only with Editar offered, and the focus goes to OK so Enter
    // accepts.
    btEditar->show();
    OpenFields(false);
    btOK->setFocus();
}

void TFormClientes::eUFExit()
{
    const std::string uf = textOf(eUF);
    // With no city chosen, the list is reloaded for the current state. With one chosen, it is
    // reloaded only when that city belongs to another state, so leaving the UF field unchanged
    // keeps the city.
    if (eCidade->currentIndex() < 0) {
        GetCity(tbCidades, uf);
        return;
    }
    if (tbCidades.Locate("Nome", {textOf(eCidade)}) && field(tbCidades, "UF") != uf)
        GetCity(tbCidades, uf);
}

void TFormClientes::btEditarClick()
{
    // The caption carries the state: Editar opens the fields and turns the button into Salvar, and
    // Salvar saves.
    if (btEditar->text() == QString::fromUtf8(kEditar)) {
        OpenFields(true);
        btEditar->setText(QString::fromUtf8(kSalvar));
        if (eTelefone->isEnabled())
            eTelefone->setFocus();
        return;
    }
    // Whatever the outcome, the fields close again.
    struct Close {
        TFormClientes *dialog;
        ~Close()
        {
            dialog->OpenFields(false);
            dialog->btEditar->setText(QString::fromUtf8(kEditar));
        }
    } close{this};
    // The fields are read into the customer FCli points at, FCliProprio as constructed, and sent
    // with PATCH. A failed send has already shown its own warning.
    ReadFields(*FCli);
    if (PatchCustomer(*FCli))
        messageBoxes().warning(AlteradoComSucesso);
}

void TFormClientes::btOKClick()
{
    // Only a new customer must have a name, and spaces alone count as empty; a found one is
    // accepted as shown.
    if (FClienteNovo && platform::trim(textOf(eNome)).empty()) {
        messageBoxes().warning(kNomeVazio);
        eNome->setFocus();
        return;
    }
    accept();
}

bool TFormClientes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Escape is handled for every widget in the tab order and never reaches the widget itself.
        if (key == Qt::Key_Escape) {
            FormKeyDown(key);
            return true;
        }
        // Enter in the document field runs the lookup under guard and is consumed, so the line
        // edit never sees it.
        if (watched == eCPFCNPJ && isEnter(key)) {
            guard([this, key] { eCPFCNPJKeyDown(key); });
            return true;
        }
        // Enter on a focused button clicks it, since default buttons are switched off.
        if (auto *button = qobject_cast<QPushButton *>(watched); button && isEnter(key)) {
            button->click();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == eUF) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const QWidget *now = QApplication::focusWidget();
        // The UF exit runs only when the focus moves to another widget of this dialog, not when
        // the window or a popup such as the combo's list takes it. FSaindoCampo keeps it from
        // running again while an earlier run is still going, for example when its warning box
        // takes the focus.
        if (!FSaindoCampo && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && now &&
            now->window() == this) {
            FlagScope once(FSaindoCampo);
            guard([this] { eUFExit(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace app
