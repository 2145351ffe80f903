#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace app {

class TdmPrincipalTables;

// Shows a dialog modally and returns its result; tests replace it to play the cashier's part.
using ModalRunner = std::function<int(QDialog &)>;
int execModal(QDialog &dialog);

// The text shown when "Config.ini" is missing at start-up.
inline constexpr const char *kConfigMissing =
    "O arquivo de configurações não foi localizado!\rFavor entrar com as configurações na janela a seguir.";

// The start-up sequence up to the sale window: reads "Config.ini" (asking for it through the
// configuration dialog when it is missing), runs the login and, after a successful one, writes
// the user in upper case and the password hash back into "Config.ini" when that file exists.
// True when the sale window should follow; false when the login was cancelled or failed three
// times and the program ends.
bool startUp(TdmPrincipalTables &dm, const ModalRunner &runModal = execModal);

// Shows the sale window after the login, maximised (over the screen's free area also where no
// window manager maximises it) and with the keyboard: without a window manager a window that is
// shown is not made active by itself, and the cashier's keys would go nowhere.
void showSaleWindow(QWidget &sale);

} // namespace app
