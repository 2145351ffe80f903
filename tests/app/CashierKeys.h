#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>

#include <gtest/gtest.h>

#include <string>

// The cashier's keyboard: keys sent to whatever has the focus, as the sale window receives them.
inline void key(int code, const QString &typed = {})
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, typed);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, typed);
    QApplication::sendEvent(target, &release);
}

inline void type(const std::string &chars)
{
    for (const QChar c : QString::fromStdString(chars))
        key(c.toUpper().unicode(), QString(c));
}

inline void enter()
{
    key(Qt::Key_Return, QStringLiteral("\r"));
}

// Whatever a field held, replaced by what the cashier types.
inline void retype(QLineEdit *edit, const std::string &chars)
{
    edit->setFocus();
    edit->selectAll();
    type(chars);
}
