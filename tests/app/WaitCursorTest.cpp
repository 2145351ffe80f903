#include "app/WaitCursor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

// Before a service call blocks the window, the window is painted, and nothing that could start
// something else runs: a timer already due waits for the call to end.
TEST(WaitCursor, BeforeACallNothingButPaintingRuns)
{
    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    QApplication::processEvents();

    bool fired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { fired = true; });
    timer.start(1);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5) {
    }
    field.update();
    int paints = 0;
    struct Counter : QObject {
        int &paints;
        explicit Counter(int &p) : paints(p) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter(paints);
    field.installEventFilter(&counter);
    {
        const app::WaitCursor wait;
        EXPECT_FALSE(fired) << "a timer ran before the call";
        EXPECT_GT(paints, 0);
    }
    QApplication::processEvents();
    EXPECT_TRUE(fired);
    field.removeEventFilter(&counter);
}
