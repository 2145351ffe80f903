#include "app/Application.h"
#include "app/Startup.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalTables.h"

int main(int argc, char **argv)
{
    app::Application application(argc, argv);
    app::TdmPrincipalTables dm;
    if (!app::startUp(dm))
        return 0;

    app::TFormPrincipal sale(dm);
    sale.showMaximized();
    return application.exec();
}
