#pragma once

#include "app/Startup.h"
#include "platform/DateTime.h"

#include <QDialog>

#include <functional>
#include <string>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QToolButton;

namespace app
{

class PrintRequest;
class TDBGrid;
class TdmPrincipalServices;

// The NFC-e of one month as the fiscal-document service keeps them, shown from the data
// module's tbNFCe, with e-mail, cancellation, printing, the service status and the configuration
// dialog for the selected one. Created for each opening; it holds no data of its own.
class TFormNFCe : public QDialog
{
public:
    using Clock = std::function<platform::TDateTime()>;

    // `corporateCode` is the issuer's CNPJ the lists are asked for; `clock` gives the date
    // the period selectors start from. Runs FormCreate.
    TFormNFCe(TdmPrincipalServices &dm, PrintRequest &print, std::string corporateCode,
              Clock clock = platform::now, QWidget *parent = nullptr);

    // The sale window's F7: creates the window, lists the current month with its events
    // applied and shows it modally. When the listing fails the error is shown and the window
    // opens empty, so that another month, the service status and the configuration stay
    // within reach.
    static void FuncoesDFe(TdmPrincipalServices &dm, PrintRequest &print, const std::string &corporateCode,
                           const ModalRunner &runModal = execModal, Clock clock = platform::now);

    // Selects the current month and fills the years from 2018 up to the current one.
    void FormCreate();
    // Lists the selected month again (events are not applied).
    void btConsultarClick();
    void Enviar1Click();
    void Cancelar1Click();
    void Imprimir1Click();
    void StatusdoServio1Click();
    void Configuraes1Click();

    // The selected period, as ListarXML takes it: the year's text and the month from 1 to 12.
    std::string selectedYear() const;
    int selectedMonth() const;

    QComboBox *eAno = nullptr;
    QComboBox *eMes = nullptr;
    QPushButton *btConsultar = nullptr;
    QToolButton *btNFCe = nullptr;
    TDBGrid *DBGrid1 = nullptr;
    QMenu *pmNFCE = nullptr;
    QAction *Enviar1 = nullptr;
    QAction *Cancelar1 = nullptr;
    QAction *Imprimir1 = nullptr;
    QAction *StatusdoServio1 = nullptr;
    QAction *Configuraes1 = nullptr;

    // Shows the configuration dialog; tests replace it to play the operator's part.
    ModalRunner runModal = execModal;

    // The longest message the e-mail and status boxes show, in characters.
    static constexpr int MaxMessageLength = 199;
    static constexpr const char *NaoPodeSerImpressa = "Esta NFC-e não pode ser impressa.";

private:
    void buildWindow();
    // ListarXML, ListarEventosXML and AtualizarLista for the selected period.
    void listarMes();

    TdmPrincipalServices &m_dm;
    PrintRequest &m_print;
    std::string m_corporateCode;
    Clock m_clock;
};

} // namespace app
