#include "app/Application.h"

#include "app/ErrorGuard.h"

#include <QLibraryInfo>
#include <QLocale>

namespace app {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName("Kelvora PDV");
    // The shop works in Portuguese: the catalogue is chosen by name, never by the machine's locale.
    m_portuguese =
        m_qtTexts.load(QStringLiteral("qt_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (m_portuguese)
        installTranslator(&m_qtTexts);
    installEventFilter(&m_selectAll);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool result = false;
    guard([&] { result = QApplication::notify(receiver, event); });
    return result;
}

} // namespace app
