// A till in a process of its own, for the tests and the soak that kill the program (as a power cut
// does) at a step of a sale's emission and start it again on the same folder.
//
//   emission_process <folder> [<step> [<sale>]]
//
// In the executable folder <folder> (its "Config.ini" points at the simulator) it opens the sale
// window online, rings up the sale and confirms the emission, as the cashier does. <sale> is a JSON
// object: "items" [{"codigo", "descricao", "quantidade", "preco"}], "pagamentos" [{"nome",
// "valor", "tp"}], "pedidos" [ids], "obs"; by default two coffees of 18,90 paid in cash. <step>
// is where the process stops and waits to be killed, after writing the file "parado" in the
// folder: "recorded" (the job's record is written, the job has not left), "authorised" (the NFC-e
// is authorised, nothing of the close is done), "print" (inside the print); "none" (the default)
// stops nowhere: the simulator's faults decide where it hangs. At "stopped" it waits alive, as a
// cashier looking at the emission page, once the first run stopped with the sale kept (an unknown
// outcome, a refusal): after writing "parado" it goes on only when the file "continuar" appears in
// the folder.
//
// Run to its end, the process tries again as a cashier would ("Tentar Novamente" a few times,
// half a second apart) while the sale waits, then gives it up. It prints every box it was shown,
// one per line, and exits with 0 when the sale was closed, 4 when it was given up, 5 when the
// emission did not start, 2 or 3 for wrong arguments or settings.

#include "app/Application.h"
#include "app/ErrorGuard.h"
#include "app/ExecutableFolder.h"
#include "app/PrintRequest.h"
#include "app/SaleAmounts.h"
#include "app/SaleEmission.h"
#include "app/ScriptedMessageBoxes.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"

#include <nlohmann/json.hpp>

#include <QLineEdit>
#include <Qt>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

using Json = nlohmann::json;

void sayStopped(const std::string &folder)
{
    std::ofstream(folder + "parado") << ::getpid() << "\n";
}

[[noreturn]] void stopHere(const std::string &folder)
{
    sayStopped(folder);
    for (;;)
        ::pause();
}

// The till stays alive at the emission page until the test lets it go on.
void waitHere(const std::string &folder)
{
    sayStopped(folder);
    while (::access((folder + "continuar").c_str(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

// Prints nothing, except at the step "print", where it stops inside the print.
class Printer : public app::PrintRequest
{
public:
    Printer(std::string folder, bool stop) : m_folder(std::move(folder)), m_stop(stop) {}
    void Imprimir(const std::string &FKey, const std::string &) override
    {
        if (m_stop)
            stopHere(m_folder);
        std::printf("impresso %s\n", FKey.c_str());
    }

private:
    std::string m_folder;
    bool m_stop;
};

Json defaultSale()
{
    return Json::parse(R"({"items":[{"codigo":1001,"descricao":"CAFÉ TORRADO E MOÍDO 500G","quantidade":2,
                           "preco":18.9}],"pagamentos":[{"nome":"DINHEIRO","valor":37.8,"tp":"01"}]})");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4)
        return 2;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string folder = argv[1];
    if (folder.back() != '/')
        folder += '/';
    const std::string step = argc > 2 ? argv[2] : "none";
    Json sale;
    try {
        sale = argc > 3 ? Json::parse(argv[3]) : defaultSale();
    } catch (const std::exception &) {
        return 2;
    }
    app::Application application(argc, argv);
    app::setExecutableFolder(folder);
    app::ScriptedMessageBoxes boxes;
    app::TdmPrincipalServices dm;
    if (!dm.GetConfig())
        return 3;
    dm.FOnLine = true;
    dm.FUser = "caixa";
    app::TFormPrincipal window(dm);
    Printer printer(folder, step == "print");
    window.SetPrintRequest(printer);
    window.emission().setStepObserver([&](app::EmissionStep s) {
        if ((step == "recorded" && s == app::EmissionStep::Recorded) ||
            (step == "authorised" && s == app::EmissionStep::Authorised))
            stopHere(folder);
    });

    platform::MemTable &items = window.tbVenda;
    double total = 0;
    int row = 0;
    for (const Json &item : sale.value("items", Json::array())) {
        const int quantidade = item.value("quantidade", 1);
        const double preco = item.value("preco", 1.0);
        items.Append();
        items.FieldByName("Item").SetAsInteger(++row);
        items.FieldByName("Codigo").SetAsInteger(item.value("codigo", 1001));
        items.FieldByName("Descricao").SetAsString(item.value("descricao", std::string("ITEM")));
        items.FieldByName("Unidade").SetAsString("UN");
        items.FieldByName("Quantidade").SetAsInteger(quantidade);
        items.FieldByName("Preco").SetAsCurrency(app::toCurrency(preco));
        items.FieldByName("TotalItem").SetAsCurrency(app::multiplyCurrency(app::toCurrency(preco), quantidade));
        items.FieldByName("NCM").SetAsString("09012100");
        items.FieldByName("CFOP").SetAsInteger(5102);
        items.FieldByName("CST").SetAsString("00");
        items.Post();
        total = app::addAmounts(total, app::multiplyAmount(preco, quantidade));
    }
    platform::MemTable &payments = window.tbPagamentos;
    double received = 0;
    row = 0;
    for (const Json &payment : sale.value("pagamentos", Json::array())) {
        payments.Append();
        payments.FieldByName("id").SetAsInteger(++row);
        payments.FieldByName("Nome").SetAsString(payment.value("nome", std::string("DINHEIRO")));
        payments.FieldByName("Valor").SetAsFloat(payment.value("valor", 0.0));
        payments.FieldByName("tpPagamento").SetAsString(payment.value("tp", std::string("01")));
        payments.Post();
        received = app::addAmounts(received, payment.value("valor", 0.0));
    }
    for (const Json &order : sale.value("pedidos", Json::array()))
        window.FPedidos.push_back(order.is_string() ? order.get<std::string>() : order.dump());
    window.eObs->setText(QString::fromStdString(sale.value("obs", std::string())));
    window.FValorVenda = total;
    window.FValorRecebido = received;
    window.FSaldo = app::subtractAmounts(total, received);
    window.FStatus = app::ssRecebendo;

    int result = 0;
    app::guard([&] { window.IniciarEmissao(); });
    if (window.FStatus == app::ssRecebendo) {
        result = 5;
    } else {
        if (step == "stopped" && window.FStatus == app::ssEmitindo)
            waitHere(folder);
        for (int tries = 0; tries < 6 && window.FStatus == app::ssEmitindo; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            app::guard([&] { window.btNovamenteClick(); });
        }
        if (window.FStatus == app::ssEmitindo) {
            // The cashier gives the waiting sale up.
            boxes.answerQuestion(true);
            app::guard([&] { window.FormKeyDown(Qt::Key_F4); });
            result = 4;
        }
    }
    for (const std::string &text : boxes.texts())
        std::printf("aviso %s\n", text.c_str());
    return result;
}
