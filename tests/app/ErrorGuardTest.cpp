/*
 * Checks that app::guard runs a callable and returns true when it finishes and false after a
 * throw, showing each failure in an error box captioned "Kelvora PDV". It also checks that
 * app::guarded wraps a handler the same way, and that an exception leaving an event handler is
 * caught and shown. A platform exception shows its own text, while an int or a std::runtime_error
 * with empty text shows "Erro inesperado.".
 */
#include "app/ErrorGuard.h"
#include "app/ScriptedMessageBoxes.h"
#include "platform/Exception.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

namespace {

class Throwing : public QObject {
protected:
    bool event(QEvent *e) override
    {
        // Only QEvent::User throws, so any other event reaches QObject untouched.
        if (e->type() == QEvent::User)
            throw platform::Exception("Falha no tratador.");
        return QObject::event(e);
    }
};

} // namespace

TEST(ErrorGuard, ShowsWhatAHandlerLetThroughAndStopsIt)
{
    app::ScriptedMessageBoxes boxes;
    EXPECT_TRUE(app::guard([] {}));
    EXPECT_FALSE(app::guard([] { throw platform::Exception("Produto não encontrado."); }));
    EXPECT_FALSE(app::guard([] { throw 42; }));
    int calls = 0;
    auto handler = app::guarded([&](int n) {
        calls += n;
        throw std::runtime_error("");
    });
    handler(2);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(boxes.texts(),
              (std::vector<std::string>{"Produto não encontrado.", "Erro inesperado.", "Erro inesperado."}));
    for (const auto &box : boxes.boxes()) {
        EXPECT_EQ(box.icon, app::MessageBoxes::Icon::Error);
        EXPECT_EQ(box.caption, "Kelvora PDV");
    }
}

TEST(ErrorGuard, TheApplicationCatchesWhatReachesTheEventLoop)
{
    app::ScriptedMessageBoxes boxes;
    Throwing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    // Delivers the posted event at once, so the box exists before the check below.
    QCoreApplication::sendPostedEvents(&target, QEvent::User);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Falha no tratador."});
}
