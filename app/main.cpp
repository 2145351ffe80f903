#include "app/Application.h"
#include "app/Startup.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"

int main(int argc, char **argv)
{
    app::Application application(argc, argv);
    app::TdmPrincipalServices dm;
    if (!app::startUp(dm))
        return 0;

    app::TFormPrincipal sale(dm);
    sale.showMaximized();
    return application.exec();
}
