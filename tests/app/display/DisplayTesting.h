#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>

namespace displaytest
{

// Lets the program run until `done` holds, at most `ms` milliseconds; false when it never did.
// What a real display delivers (activation, focus, exposure) comes when it comes: a test waits
// for it instead of sleeping a fixed time.
inline bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What the X server shows in `area` of the screen, windows and all, as the cashier sees it. It
// has a connection of its own, so any thread may look, also while the program's own thread is
// blocked in a service call. A null image when the server cannot be asked.
inline QImage grabScreen(const QRect &area)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    QImage image;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        const xcb_get_image_cookie_t cookie = xcb_get_image(
            connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screens.data->root, static_cast<std::int16_t>(area.x()),
            static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
            static_cast<std::uint16_t>(area.height()), ~0u);
        if (xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookie, nullptr)) {
            // A 24-bit screen keeps each pixel in 32 bits, as Format_RGB32 does.
            if (reply->depth == 24 &&
                xcb_get_image_data_length(reply) >= area.width() * area.height() * 4)
                image = QImage(xcb_get_image_data(reply), area.width(), area.height(), QImage::Format_RGB32).copy();
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return image;
}

// The share of the pixels of two images of one size that differ visibly.
inline double differentShare(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size())
        return 1;
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24)
                ++differing;
        }
    return double(differing) / (double(a.width()) * a.height());
}

// Plays the cashier at the modal windows the program opens (message boxes, the print preview):
// each step in turn is offered the window on top until it says it is done with it. Steps run
// from the program's own event loop, as a person's clicks would.
class ModalCashier
{
public:
    using Step = std::function<bool(QWidget &modal)>;

    ModalCashier() { poll(m_state); }
    ~ModalCashier() { m_state->active = false; }
    ModalCashier(const ModalCashier &) = delete;
    ModalCashier &operator=(const ModalCashier &) = delete;

    void then(Step step) { m_state->steps.push_back(std::move(step)); }
    bool done() const { return m_state->steps.empty(); }

    // A step that presses `button` on the message box whose text starts with `text`, once the
    // box is on the screen.
    static Step answer(const QString &text, QMessageBox::StandardButton button)
    {
        return [text, button](QWidget &modal) {
            QMessageBox *box = shownBox(modal, text);
            if (!box)
                return false;
            box->button(button)->click();
            return true;
        };
    }

    // The message box on top when its text starts with `text` and it is on the screen.
    static QMessageBox *shownBox(QWidget &modal, const QString &text)
    {
        auto *box = qobject_cast<QMessageBox *>(&modal);
        if (!box || !box->text().startsWith(text) || !box->windowHandle() || !box->windowHandle()->isExposed())
            return nullptr;
        return box;
    }

private:
    struct State {
        bool active = true;
        std::deque<Step> steps;
    };

    static void poll(const std::shared_ptr<State> &state)
    {
        QTimer::singleShot(20, [state] {
            if (!state->active)
                return;
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && !state->steps.empty() && state->steps.front()(*modal))
                state->steps.pop_front();
            poll(state);
        });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace displaytest
