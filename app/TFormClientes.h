#pragma once

#include "dataplatform/TCustomer.h"
#include "platform/MemTable.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace app
{

class TdmPrincipalTables;

// The customer dialog: finds a customer of the store by CPF or CNPJ, shows it, lets the
// cashier edit it and save it to the NFC-e customer register, or type a new one. The sale
// window opens one for each identification; its customer loader also serves the order import.
class TFormClientes : public QDialog
{
public:
    explicit TFormClientes(TdmPrincipalTables &dm, QWidget *parent = nullptr);
    ~TFormClientes() override;

    // The cities of a state into FDataSet and into eCidade (only that state's, whatever the
    // city view held before).
    void GetCity(platform::MemTable &FDataSet, const std::string &FState);
    // The NFC-e register's customers with that CPF/CNPJ into FDataSet; clears the new-customer
    // mark when it finds any. False, after a box saying why, when the service did not answer.
    bool GetCustomer(platform::MemTable &FDataSet, const std::string &FCorporateCode);
    // Fills ACustomer from the main register (active customers) or else from the NFC-e
    // register; leaves it unchanged (and answers false) when neither holds the CPF/CNPJ.
    bool GetCustomer(dataplatform::TCustomer &ACustomer, const std::string &FCorporateCode);
    // Insert or update the customer in the NFC-e register; true on success, else a box with
    // what went wrong.
    bool PostCustomer(const dataplatform::TCustomer &ACustomer);
    bool PatchCustomer(const dataplatform::TCustomer &ACustomer);
    // The request body both send: {"message": "Insert", "data": [customer]}.
    static std::string CustomerBody(const dataplatform::TCustomer &ACustomer);

    // Fields to record (a text in eID that is no whole number raises platform::EConvertError)
    // and record to fields.
    void ReadFields(dataplatform::TCustomer &ACustomer);
    void WriteFields(const dataplatform::TCustomer &ACustomer);
    void LimparCampos();
    void OpenFields(bool Flag);

    void FormShow();
    void FormKeyDown(int key);
    void eCPFCNPJKeyDown(int key);
    void eUFExit();
    void btEditarClick();
    // OK: a new customer needs a name before the dialog closes.
    void btOKClick();

    // The working record the fields are read into for saving: the sale's customer when the
    // sale window sets it, else the dialog's own record. Never null; not owned.
    dataplatform::TCustomer *FCli;
    // The dialog holds a customer that is not in the register yet.
    bool FClienteNovo = false;

    platform::MemTable tbCidades;
    platform::MemTable tbCliente;

    QLineEdit *eID = nullptr;
    QLineEdit *eCPFCNPJ = nullptr;
    QLineEdit *eTelefone = nullptr;
    QLineEdit *eNome = nullptr;
    QLineEdit *eEmail = nullptr;
    QLineEdit *eEndereco = nullptr;
    QLineEdit *eNumero = nullptr;
    QLineEdit *eComplemento = nullptr;
    QLineEdit *eBairro = nullptr;
    QLineEdit *eCEP = nullptr;
    QComboBox *eUF = nullptr;
    QComboBox *eCidade = nullptr;
    QPushButton *btEditar = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancelar = nullptr;

    // Messages of the dialog.
    static constexpr const char *CpfCnpjInvalido = "CPF/CNPJ INVÁLIDO";
    static constexpr const char *AlteradoComSucesso = "CADASTRADO ALTERADO COM SUCESSO!";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildDialog();
    void placeOnScreen();
    bool sendCustomer(const char *method, const dataplatform::TCustomer &ACustomer);
    bool editorShown() const;

    TdmPrincipalTables &m_dm;
    dataplatform::TCustomer FCliProprio;
    bool FSaindoCampo = false;
};

} // namespace app
