#include "app/TdmPrincipalPrint.h"

#include "app/emission/ExecutableFolder.h"
#include "app/KeepActiveWindow.h"
#include "app/TempDataFile.h"
#include "app/TdmPrincipalSettings.h"
#include "app/WaitCursor.h"
#include "danfe/ModuleDFe.h"
#include "platform/Exception.h"
#include "platform/Text.h"

#include <filesystem>
#include <system_error>

namespace app
{

namespace
{

// A key too short for its parts gives short parts, which the download refuses with a message
// naming the key; no part is ever read past the key's end.
std::string parte(const std::string &texto, std::size_t inicio, std::size_t tamanho)
{
    return inicio < texto.size() ? texto.substr(inicio, tamanho) : std::string();
}

} // namespace

std::string TdmPrincipalPrint::tempDataFolder()
{
    return executableFolder() + "TempData/";
}

void TdmPrincipalPrint::Imprimir(const std::string &FKey, const std::string &FTipo)
{
    const std::string tipo = platform::asciiUpper(FTipo);
    std::string conteudo;
    if (tipo == "DANFE")
        conteudo = "nfce";
    else if (tipo == "EVENTO")
        conteudo = "evento";
    else if (tipo == "INUTILIZACAO")
        conteudo = "inutilizacao";
    else
        return;

    const std::string cnpj = parte(FKey, 6, 14);
    const std::string anoMes = "20" + parte(FKey, 2, 4);

    const std::string pasta = tempDataFolder();
    std::error_code erro;
    std::filesystem::create_directories(pasta, erro);
    std::error_code naoPasta;
    if (erro || !std::filesystem::is_directory(pasta, naoPasta))
        throw platform::Exception("Não foi possível criar a pasta \"" + pasta + "\" para o XML a imprimir" +
                                  (erro ? ": " + erro.message() : std::string()) + ".");

    const std::string base = "http://" + m_settings.FHostDFe + ":" + m_settings.FPortDFe;
    const TempDataFile arquivo(pasta, conteudo);
    const bool baixou = waitFor([&] {
        return tipo == "DANFE" ? danfe::DownloadXML(base, FKey, arquivo.path(), cnpj, anoMes)
                               : danfe::DownloadXML(base, FKey, arquivo.path(), cnpj, anoMes, FTipo);
    });
    if (baixou) {
        // The DANFE ends in the preview, a window of its own.
        const KeepActiveWindow keep;
        danfe::ImprimirDanfe(arquivo.path(), m_settings.FPrinter, m_settings.FEnterprise, FTipo, FKey);
    }
}

} // namespace app
