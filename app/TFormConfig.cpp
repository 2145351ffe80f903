/*
 * A modal dialog that edits the station settings and saves them. loadFrom fills the fields from
 * the settings module and remembers it. OK loads the INI file if it exists, overwrites the
 * "Default" keys from the fields, and saves it. It then copies the same values back into the
 * remembered module, so that step is skipped if loadFrom was never called. Cancel closes with no
 * change.
 */
#include "app/TFormConfig.h"

#include "app/ErrorGuard.h"
#include "app/TdmPrincipalSettings.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace app {

namespace {

std::string textOf(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

} // namespace

TFormConfig::TFormConfig(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Configurações"));
    setModal(true);

    eCD = new QLineEdit;
    eUser = new QLineEdit;
    // The user can be seen here but not edited; OK writes the loaded value back unchanged.
    eUser->setReadOnly(true);
    eCustomer = new QLineEdit;
    eHost = new QLineEdit;
    ePort = new QLineEdit;
    ePrinter = new QLineEdit;
    eTEF = new QComboBox;
    eTEF->addItems({QStringLiteral("INTEGRADO"), QStringLiteral("NÃO INTEGRADO")});
    // Index 1 ("NÃO INTEGRADO") is what a new dialog shows until loadFrom picks the stored mode.
    eTEF->setCurrentIndex(1);

    auto *store = new QGroupBox(QStringLiteral("Loja"));
    auto *storeForm = new QFormLayout(store);
    storeForm->addRow(QStringLiteral("CD"), eCD);
    storeForm->addRow(QStringLiteral("Usuário"), eUser);
    storeForm->addRow(QStringLiteral("Cliente Padrão"), eCustomer);

    auto *system = new QGroupBox(QStringLiteral("Sistema"));
    auto *systemForm = new QFormLayout(system);
    systemForm->addRow(QStringLiteral("Host"), eHost);
    systemForm->addRow(QStringLiteral("Porta"), ePort);
    systemForm->addRow(QStringLiteral("Impressora NFC-e Padrão"), ePrinter);
    systemForm->addRow(QStringLiteral("TEF"), eTEF);

    btOK = new QPushButton(QStringLiteral("OK"));
    btOK->setDefault(true);
    btCancelar = new QPushButton(QStringLiteral("Cancelar"));
    btCancelar->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancelar);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(store);
    layout->addWidget(system);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // btOKClick runs through guarded, so an exception from loading or saving the file does not
    // leave the slot.
    connect(btOK, &QPushButton::clicked, this, guarded([this] { btOKClick(); }));
    connect(btCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormConfig::loadFrom(TdmPrincipalSettings &dm)
{
    m_dm = &dm;
    eHost->setText(QString::fromStdString(dm.FHost));
    ePort->setText(QString::fromStdString(dm.FPort));
    eTEF->setCurrentIndex(eTEF->findText(QString::fromStdString(dm.FTEF)));
    ePrinter->setText(QString::fromStdString(dm.FPrinter));
    eCustomer->setText(QString::fromStdString(dm.FCustomer));
    eCD->setText(QString::fromStdString(dm.FEnterprise));
    eUser->setText(QString::fromStdString(dm.FUser));
}

void TFormConfig::btOKClick()
{
    const std::string path = TdmPrincipalSettings::configPath();
    std::error_code error;
    platform::IniFile ini;
    // The error_code overload makes a path that cannot be checked count as missing, so OK starts
    // from an empty file instead of throwing.
    if (std::filesystem::exists(path, error))
        ini = platform::IniFile::load(path);

    // An index of -1 saves an empty TEF rather than whatever currentText returns.
    const std::string tef = eTEF->currentIndex() < 0 ? std::string() : eTEF->currentText().toStdString();
    ini.writeString("Default", "Host", textOf(eHost));
    ini.writeString("Default", "Port", textOf(ePort));
    ini.writeString("Default", "TEF", tef);
    ini.writeString("Default", "Printer", textOf(ePrinter));
    ini.writeString("Default", "Customer", textOf(eCustomer));
    ini.writeString("Default", "Store", textOf(eCD));
    ini.writeString("Default", "User", textOf(eUser));
    // The data module is updated only after the save succeeds, so a failed write leaves it
    // untouched.
    ini.save(path);

    if (m_dm) {
        m_dm->FHost = textOf(eHost);
        m_dm->FPort = textOf(ePort);
        m_dm->FTEF = tef;
        m_dm->FPrinter = textOf(ePrinter);
        m_dm->FCustomer = textOf(eCustomer);
        // The file keeps the store as typed; in memory it must name the database, as at start-up.
        m_dm->FEnterprise = TdmPrincipalSettings::storeDatabase(textOf(eCD));
        m_dm->FUser = textOf(eUser);
    }
    // accept() comes last, so any throw above keeps the dialog open.
    accept();
}

} // namespace app
