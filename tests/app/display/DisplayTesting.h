#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdint>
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

// The keyboard of the till as the X server drives it: a key goes to the window the server gives
// the keyboard to, never straight to a window the test picks, so a key typed while no window has
// the keyboard is lost as the cashier's would be.
class Keyboard
{
public:
    Keyboard() : m_connection(xcb_connect(nullptr, &m_screenNumber)) {}
    ~Keyboard() { xcb_disconnect(m_connection); }
    Keyboard(const Keyboard &) = delete;
    Keyboard &operator=(const Keyboard &) = delete;

    // The window that has the keyboard: 0 when none has it (no focus, or the focus left on the
    // screen's root, where a key reaches a window only if the pointer happens to be over it).
    xcb_window_t focusWindow() const
    {
        if (xcb_connection_has_error(m_connection))
            return 0;
        xcb_get_input_focus_reply_t *reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        if (!reply)
            return 0;
        const xcb_window_t focus = reply->focus;
        std::free(reply);
        return focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root() ? 0 : focus;
    }

    // Presses and releases the key of `keysym` (an X keysym: '0' to '9' are themselves, Return is
    // 0xff0d, Escape 0xff1b) on the window that has the keyboard; false when none has it.
    bool press(std::uint32_t keysym) { return pressOn(focusWindow(), keysym); }

    // The same on `window` itself, as a key typed while it has the keyboard.
    bool pressOn(xcb_window_t window, std::uint32_t keysym)
    {
        const xcb_keycode_t code = keycode(keysym);
        if (!window || !code)
            return false;
        for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            xcb_key_press_event_t event{};
            event.response_type = type;
            event.detail = code;
            event.time = XCB_CURRENT_TIME;
            event.root = root();
            event.event = window;
            event.child = XCB_NONE;
            event.same_screen = 1;
            xcb_send_event(m_connection, 0, window,
                           type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char *>(&event));
        }
        xcb_flush(m_connection);
        return true;
    }

    static constexpr std::uint32_t Return = 0xff0d;
    static constexpr std::uint32_t Escape = 0xff1b;
    static constexpr std::uint32_t F4 = 0xffc1;
    static constexpr std::uint32_t F7 = 0xffc4;

private:
    xcb_window_t root() const
    {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < m_screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        return screens.data ? screens.data->root : 0;
    }

    xcb_keycode_t keycode(std::uint32_t keysym) const
    {
        if (xcb_connection_has_error(m_connection))
            return 0;
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        if (!reply)
            return 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
        xcb_keycode_t found = 0;
        // Only the first, unshifted symbol of each key: the keys used here need no Shift.
        for (int i = 0; i < count && !found; ++i)
            if (syms[i * reply->keysyms_per_keycode] == keysym)
                found = static_cast<xcb_keycode_t>(setup->min_keycode + i);
        std::free(reply);
        return found;
    }

    int m_screenNumber = 0;
    xcb_connection_t *m_connection;
};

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
        // The window on top that no step has taken yet, and since when.
        QPointer<QWidget> waiting;
        QElapsedTimer since;
    };

    // A window on top this long that no step takes is not one the test expects: it fails the
    // test and is closed, so that the program's loop goes on instead of waiting for ever.
    static constexpr int UnexpectedAfterMs = 10000;

    static void poll(const std::shared_ptr<State> &state)
    {
        QTimer::singleShot(20, [state] {
            if (!state->active)
                return;
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && !state->steps.empty() && state->steps.front()(*modal)) {
                state->steps.pop_front();
                state->waiting = nullptr;
            } else if (modal) {
                if (state->waiting != modal) {
                    state->waiting = modal;
                    state->since.start();
                } else if (state->since.elapsed() > UnexpectedAfterMs) {
                    const auto *box = qobject_cast<QMessageBox *>(modal);
                    ADD_FAILURE() << "unexpected " << modal->metaObject()->className() << " \""
                                  << (box ? box->text() : modal->windowTitle()).toStdString() << "\"";
                    modal->close();
                    state->waiting = nullptr;
                }
            }
            poll(state);
        });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace displaytest
