// A program that prints receipts in a process of its own, for the tests of two programs printing
// at the same moment from one folder.
//
//   print_process <folder> <key> <rounds>
//
// In the executable folder <folder> (its "Config.ini" points at the simulator) it asks the data
// module's print request for the DANFE of the access key <key>, <rounds> times one after the
// other: round n prints into the file "<folder><key>-<n>.pdf", and its preview is closed as soon
// as it shows. It prints "impresso <n>" for each print that ended, "falha <n> <message>" for each
// that raised, and exits with 0 when every print ended, 1 when one raised; 2 or 3: wrong
// arguments or settings.

#include "../PreviewCloser.h"

#include "app/Application.h"
#include "app/emission/ExecutableFolder.h"
#include "app/ScriptedMessageBoxes.h"
#include "app/TdmPrincipalPrint.h"
#include "app/TdmPrincipalServices.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    std::string folder = argv[1];
    if (folder.empty())
        return 2;
    if (folder.back() != '/')
        folder += '/';
    const std::string key = argv[2];
    const int rounds = std::atoi(argv[3]);
    if (rounds <= 0)
        return 2;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    app::Application application(argc, argv);
    app::setExecutableFolder(folder);
    app::ScriptedMessageBoxes boxes;
    app::TdmPrincipalServices dm;
    if (!dm.GetConfig())
        return 3;
    app::TdmPrincipalPrint print(dm);
    const PreviewCloser closer;

    int failures = 0;
    for (int n = 1; n <= rounds; ++n) {
        dm.FPrinter = folder + key + "-" + std::to_string(n) + ".pdf";
        try {
            print.Imprimir(key, "DANFE");
            std::printf("impresso %d\n", n);
        } catch (const std::exception &e) {
            ++failures;
            std::printf("falha %d %s\n", n, e.what());
        }
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
