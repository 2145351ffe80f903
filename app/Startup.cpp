#include "app/Startup.h"

#include "app/ErrorGuard.h"
#include "app/KeepActiveWindow.h"
#include "app/MessageBoxes.h"
#include "app/TFormConfig.h"
#include "app/TFormLogin.h"
#include "app/TdmPrincipalTables.h"
#include "app/WaitCursor.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

#include <QLineEdit>
#include <QScreen>

#include <filesystem>
#include <memory>
#include <system_error>

namespace app {

int execModal(QDialog &dialog)
{
    const KeepActiveWindow keep;
    return dialog.exec();
}

namespace {

void writeBackLogin(const TdmPrincipalSettings &dm)
{
    const std::string path = TdmPrincipalSettings::configPath();
    std::error_code error;
    // A login never creates the file: without one the run stays without settings.
    if (!std::filesystem::is_regular_file(path, error))
        return;
    platform::IniFile ini = platform::IniFile::load(path);
    ini.writeString("Default", "User", dm.FUser);
    ini.writeString("Default", "Password", dm.FPassword);
    ini.save(path);
}

} // namespace

bool startUp(TdmPrincipalTables &dm, const ModalRunner &runModal)
{
    auto login = std::make_unique<TFormLogin>(dm);

    // A file that exists but cannot be read is reported, and the run goes on without settings,
    // as after a cancelled configuration dialog.
    bool found = true;
    guard([&] { found = waitFor([&] { return dm.GetConfig(); }); });
    if (!found) {
        messageBoxes().show(MessageBoxes::Icon::Information, "Informação", kConfigMissing);
        TFormConfig config;
        if (runModal(config) == QDialog::Accepted)
            guard([&] { waitFor([&] { return dm.GetConfig(); }); });
    }

    if (!dm.FUser.empty())
        login->eUsuario->setText(QString::fromStdString(dm.FUser));

    if (runModal(*login) != QDialog::Accepted)
        return false;

    dm.FUser = platform::asciiUpper(login->eUsuario->text().toStdString());
    dm.FPassword = TdmPrincipalSettings::MD5(login->eSenha->text().toStdString());
    // The login stands even when the file cannot take the new values; the cashier is told.
    guard([&] { writeBackLogin(dm); });
    login.reset();
    return true;
}

void showSaleWindow(QWidget &sale)
{
    // A window manager maximises the window; without one it would keep the size its contents
    // ask for, and the item grid would show only its first columns. It takes the screen's free
    // area itself.
    if (const QScreen *screen = sale.screen())
        sale.setGeometry(screen->availableGeometry());
    sale.showMaximized();
    sale.activateWindow();
}

} // namespace app
