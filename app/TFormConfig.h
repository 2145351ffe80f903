#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace app {

class TdmPrincipalSettings;

// The configuration dialog: edits the settings of "Config.ini" that a shop's IT person sets up
// (store, data-service host and port, printer, walk-in customer, TEF mode). OK writes them to the
// file, keeping every key and line it does not own.
class TFormConfig : public QDialog {
public:
    explicit TFormConfig(QWidget *parent = nullptr);

    // Pre-fills the fields from the data module; OK then also copies them back into it.
    void loadFrom(TdmPrincipalSettings &dm);

    // Writes the file and closes with OK. Raises platform::Exception when the file cannot be
    // read or written; the dialog then stays open and the data module unchanged.
    void btOKClick();

    QLineEdit *eCD = nullptr;
    QLineEdit *eUser = nullptr;
    QLineEdit *eCustomer = nullptr;
    QLineEdit *eHost = nullptr;
    QLineEdit *ePort = nullptr;
    QLineEdit *ePrinter = nullptr;
    QComboBox *eTEF = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancelar = nullptr;

private:
    TdmPrincipalSettings *m_dm = nullptr;
};

} // namespace app
