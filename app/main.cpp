#include "app/Application.h"
#include "app/Startup.h"
#include "app/TFormPrincipal.h"
#include "app/THandleTEF.h"
#include "app/TdmPrincipalServices.h"

int main(int argc, char **argv)
{
    // The card-terminal module lives for the whole run, made before anything else starts.
    app::THandleTEF handleTEF;
    app::Application application(argc, argv);
    app::TdmPrincipalServices dm;
    if (!app::startUp(dm))
        return 0;

    app::TFormPrincipal sale(dm);
    app::showSaleWindow(sale);
    return application.exec();
}
