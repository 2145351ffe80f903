// A till in a process of its own, for the test of a program killed while its emission waits:
// in the executable folder given as the only argument (its "Config.ini" points at the
// simulator), it opens the sale window online, rings up two coffees paid in cash and confirms
// the emission. The test kills it while the job waits for its answer.

#include "app/Application.h"
#include "app/ExecutableFolder.h"
#include "app/SaleAmounts.h"
#include "app/ScriptedMessageBoxes.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"

#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app::Application application(argc, argv);
    app::setExecutableFolder(argv[1]);
    app::ScriptedMessageBoxes boxes;
    app::TdmPrincipalServices dm;
    if (!dm.GetConfig())
        return 3;
    dm.FOnLine = true;
    dm.FUser = "caixa";
    app::TFormPrincipal window(dm);

    platform::MemTable &items = window.tbVenda;
    items.Append();
    items.FieldByName("Item").SetAsInteger(1);
    items.FieldByName("Codigo").SetAsInteger(1001);
    items.FieldByName("Descricao").SetAsString("CAFÉ TORRADO E MOÍDO 500G");
    items.FieldByName("Unidade").SetAsString("UN");
    items.FieldByName("Quantidade").SetAsInteger(2);
    items.FieldByName("Preco").SetAsCurrency(app::toCurrency(18.9));
    items.FieldByName("TotalItem").SetAsCurrency(app::toCurrency(37.8));
    items.FieldByName("NCM").SetAsString("09012100");
    items.FieldByName("CFOP").SetAsInteger(5102);
    items.FieldByName("CST").SetAsString("00");
    items.Post();
    platform::MemTable &payments = window.tbPagamentos;
    payments.Append();
    payments.FieldByName("id").SetAsInteger(1);
    payments.FieldByName("Nome").SetAsString("DINHEIRO");
    payments.FieldByName("Valor").SetAsFloat(37.8);
    payments.FieldByName("tpPagamento").SetAsString("01");
    payments.Post();
    window.FValorVenda = 37.8;
    window.FValorRecebido = 37.8;
    window.FStatus = app::ssRecebendo;

    window.IniciarEmissao();
    return 0;
}
