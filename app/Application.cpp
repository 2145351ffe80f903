#include "app/Application.h"

#include "app/ErrorGuard.h"

namespace app {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName("Kelvora PDV");
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool result = false;
    guard([&] { result = QApplication::notify(receiver, event); });
    return result;
}

} // namespace app
