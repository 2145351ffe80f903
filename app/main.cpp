#include "app/Application.h"
#include "app/Startup.h"
#include "app/TdmPrincipalTables.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    app::Application application(argc, argv);
    app::TdmPrincipalTables dm;
    if (!app::startUp(dm))
        return 0;

    const std::string line = "pdv: login de " + dm.FUser + (dm.FOnLine ? " (online)" : " (offline)") +
                             " concluído; a janela de venda ainda não faz parte do programa.";
    std::puts(line.c_str());
    return 0;
}
