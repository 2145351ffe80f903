#pragma once

#include <QApplication>

namespace app {

// The application object. Its event dispatch is the last line of defence: an exception that a
// window handler let through is shown in the error box instead of ending the program.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace app
