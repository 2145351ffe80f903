#pragma once

#include "app/SelectAllOnFocus.h"

#include <QApplication>
#include <QTranslator>

namespace app {

// The application object. Its event dispatch is the last line of defence: an exception that a
// window handler let through is shown in the error box instead of ending the program. Qt's own
// texts (standard buttons, dialogs, the print preview) read in Brazilian Portuguese whatever the
// machine's language, and every entry field selects its text when the keyboard brings the
// cashier to it.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // False when Qt's Portuguese texts were not found (the program then runs with Qt's English).
    bool portugueseLoaded() const { return m_portuguese; }

private:
    QTranslator m_qtTexts;
    bool m_portuguese = false;
    SelectAllOnFocus m_selectAll;
};

} // namespace app
