/*
 * Shows the MessageBoxes calls as modal Qt dialogs with no owner window. Each call takes a
 * KeepActiveWindow before its dialog opens, so the window that had the keyboard is made active
 * again once the call returns. Texts are converted to Qt line breaks before display.
 */
#include "app/QtMessageBoxes.h"

#include "app/KeepActiveWindow.h"
#include "app/WaitCursor.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QString>

namespace app {

namespace {

// The system's texts break lines with a lone carriage return, which a Qt label does not honour.
QString displayText(const std::string &text)
{
    QString s = QString::fromStdString(text);
    // Pairs are replaced first: if each lone \r were replaced first, every \r\n would become two
    // line breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace

void QtMessageBoxes::show(Icon icon, const std::string &caption, const std::string &text)
{
    const QMessageBox::Icon qtIcon = icon == Icon::Information ? QMessageBox::Information
                                     : icon == Icon::Warning   ? QMessageBox::Warning
                                                               : QMessageBox::Critical;
    // Declared before the box, it records the window that was active before the box takes focus.
    // Being destroyed last, it reactivates that window after the box is gone.
    const KeepActiveWindow keep;
    QMessageBox box(qtIcon, QString::fromStdString(caption), displayText(text), QMessageBox::Ok);
    // Declared after the box, so the pause spans exec and ends before the box is destroyed.
    const WaitCursor::Pause arrow;
    box.exec();
}

bool QtMessageBoxes::ask(const std::string &caption, const std::string &text, Answer byDefault)
{
    const KeepActiveWindow keep;
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), displayText(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(byDefault == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    const WaitCursor::Pause arrow;
    return box.exec() == QMessageBox::Yes;
}

bool QtMessageBoxes::inputQuery(const std::string &caption, const std::string &prompt, std::string &value)
{
    const KeepActiveWindow keep;
    bool ok = false;
    const WaitCursor::Pause arrow;
    const QString typed = QInputDialog::getText(nullptr, QString::fromStdString(caption), displayText(prompt),
                                                QLineEdit::Normal, QString::fromStdString(value), &ok);
    if (ok)
        value = typed.toStdString();
    return ok;
}

} // namespace app
