#include "danfe/ModuleDFe.h"

#include "danfe/AskedDocument.h"
#include "danfe/TFisNFe.h"
#include "danfe/TFisNFeDANFEFR.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfLeitor.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Http.h"
#include "platform/Text.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace danfe
{

namespace
{

bool allDigits(const std::string &text, std::size_t length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parts are pasted into the address as they stand, so each is held to its form first: a
// value can never add a path segment or a query to the request.
void conferirPartes(const std::string &AURL, const std::string &Key, const std::string &CNPJ,
                    const std::string &AnoMes)
{
    const std::string esquema = platform::asciiUpper(std::string_view(AURL).substr(0, 8));
    if (esquema.rfind("HTTP://", 0) != 0 && esquema.rfind("HTTPS://", 0) != 0)
        throw platform::Exception("Endereço do serviço de documentos fiscais inválido: \"" + AURL +
                                  "\". Use http:// ou https://.");
    if (!allDigits(Key, 44))
        throw platform::Exception("Chave de acesso inválida: \"" + Key + "\". A chave tem 44 dígitos.");
    if (!allDigits(CNPJ, 14))
        throw platform::Exception("CNPJ do emitente inválido: \"" + CNPJ + "\". O CNPJ tem 14 dígitos.");
    if (!allDigits(AnoMes, 6))
        throw platform::Exception("Período inválido: \"" + AnoMes + "\". O período tem 6 dígitos (AAAAMM).");
}

bool baixar(const std::string &Endereco, const std::string &Key, const std::string &OutFileName,
            const DownloadTimeOuts &TimeOuts)
{
    platform::HttpRequest request;
    request.url = Endereco;
    request.connectTimeoutMs = TimeOuts.ConnectMs;
    request.readTimeoutMs = TimeOuts.ReadMs;
    platform::HttpResponse response;
    try {
        response = platform::httpSend(request);
    } catch (const platform::EHttpError &e) {
        throw platform::Exception("Não foi possível baixar o XML da chave " + Key + ": " + e.what());
    }
    if (response.status < 200 || response.status > 299)
        throw platform::Exception("Não foi possível baixar o XML da chave " + Key +
                                  ": o serviço de documentos fiscais respondeu HTTP " +
                                  std::to_string(response.status) + ".");
    platform::writeFileAtomically(OutFileName, response.body);
    return true;
}

std::string enderecoDocumento(const std::string &AURL, const std::string &Key, const std::string &CNPJ,
                              const std::string &AnoMes)
{
    return AURL + "/?path=dfe&file=/xml/" + CNPJ + "/NFCe/" + AnoMes + "/" + Key + "-nfe.xml&type=xml";
}

std::string enderecoEvento(const std::string &AURL, const std::string &Key, const std::string &CNPJ,
                           const std::string &AnoMes)
{
    return AURL + "/?path=dfe&file=/xml/evento/" + CNPJ + "/NFCe/" + AnoMes + "/ID" + Key +
           "-procEventoNFe.xml&type=xml";
}

std::string pastaRelatorios()
{
    return fiscal::FisUtil::ApplicationPath() + "report/";
}

std::string textoSistema()
{
    const int ano = platform::decodeDate(platform::now()).year;
    return "PDV - Sistema de Ponto de Venda - " + std::to_string(ano);
}

// The file's text as the event and voiding readers read it.
std::string textoDoArquivo(const std::string &FilePath)
{
    fiscal::TLeitor leitor;
    leitor.CarregarArquivo(FilePath);
    return leitor.Arquivo;
}

// A report that could not be read, named by the key its file was downloaded by, or else by the
// file: "o evento recebido para a chave ...", "o evento do arquivo ...".
std::string naoLido(const std::string &oQue, const std::string &recebido, const std::string &FilePath,
                    const std::string *Chave)
{
    return "Não foi possível ler " + oQue +
           (Chave ? " " + recebido + " para a chave " + *Chave : " do arquivo \"" + FilePath + "\"") +
           ": o relatório não foi impresso.";
}

// `Chave`, when given, is the access key the file was downloaded by: only its document prints.
void imprimir(const std::string &FilePath, const std::string &Printer, const std::string &Enterprise,
              const std::string &Tipo, const std::string *Chave)
{
    // The DANFE component is released first and unlinks itself from the NF-e component.
    TFisNFe fisNFe;
    TFisNFeDANFEFR danfe;
    fisNFe.setDANFE(&danfe);

    danfe.Sistema = textoSistema();
    danfe.MostraPreview = false;
    danfe.MostraStatus = false;
    danfe.MostraSetup = false;
    // Only an authorised document is ever downloaded for printing: it must not say cancelled.
    danfe.Cancelada = false;
    danfe.SetTipoDANFE(fiscal::tiRetrato);
    // A store without a logo file prints without one: no empty band at the top of the receipt.
    const std::string logo = LogoPath(Enterprise);
    std::error_code semArquivo;
    if (!logo.empty() && std::filesystem::is_regular_file(logo, semArquivo))
        danfe.Logo = logo;
    danfe.Impressora = Printer;

    const std::string tipo = platform::asciiUpper(Tipo);
    if (tipo == "DANFE") {
        fisNFe.NotasFiscais().Clear();
        fisNFe.NotasFiscais().LoadFromFile(FilePath, false);
        // An empty or foreign file would print nothing and look like success; the operator must
        // learn that the receipt did not print so that it can be asked again.
        if (Chave)
            requireAskedNFe(fisNFe.NotasFiscais(), *Chave);
        else if (fisNFe.NotasFiscais().Count() == 0)
            throw platform::Exception("O arquivo \"" + FilePath + "\" não contém uma NF-e: o DANFE não foi impresso.");
        danfe.setFastFile(pastaRelatorios() + "DANFeNFCe2.fr3");
        fisNFe.NotasFiscais().Imprimir();
        // The preview shows the receipt exactly as it was just printed, without laying it out again.
        danfe.MostraPreview = true;
        danfe.dmDanfe().MostrarPreparado("DANFE");
    } else if (tipo == "EVENTO") {
        fisNFe.EventoNFe().Evento.Clear();
        if (!fisNFe.EventoNFe().LerXML(FilePath)) {
            if (Chave)
                requireSingleDocument(textoDoArquivo(FilePath), tipo, *Chave);
            throw platform::Exception(naoLido("o evento", "recebido", FilePath, Chave));
        }
        if (Chave)
            requireAskedEvent(textoDoArquivo(FilePath), fisNFe.EventoNFe(), *Chave);
        danfe.setFastFileEvento(pastaRelatorios() + "EVENTOS.fr3");
        fisNFe.ImprimirEvento();
    } else if (tipo == "INUTILIZACAO") {
        if (!fisNFe.InutNFe().LerXML(FilePath)) {
            if (Chave)
                requireSingleDocument(textoDoArquivo(FilePath), tipo, *Chave);
            throw platform::Exception(naoLido("a inutilização", "recebida", FilePath, Chave));
        }
        if (Chave)
            requireAskedVoiding(textoDoArquivo(FilePath), fisNFe.InutNFe(), *Chave);
        danfe.setFastFileInutilizacao(pastaRelatorios() + "INUTILIZACAO.fr3");
        fisNFe.ImprimirInutilizacao();
    }
}

} // namespace

bool DownloadXML(const std::string &AURL, const std::string &Key, const std::string &OutFileName,
                 const std::string &CNPJ, const std::string &AnoMes)
{
    conferirPartes(AURL, Key, CNPJ, AnoMes);
    return baixar(enderecoDocumento(AURL, Key, CNPJ, AnoMes), Key, OutFileName, DownloadTimeOuts());
}

bool DownloadXML(const std::string &AURL, const std::string &Key, const std::string &OutFileName,
                 const std::string &CNPJ, const std::string &AnoMes, const std::string &Tipo)
{
    return DownloadXML(AURL, Key, OutFileName, CNPJ, AnoMes, Tipo, DownloadTimeOuts());
}

bool DownloadXML(const std::string &AURL, const std::string &Key, const std::string &OutFileName,
                 const std::string &CNPJ, const std::string &AnoMes, const std::string &Tipo,
                 const DownloadTimeOuts &TimeOuts)
{
    const std::string tipo = platform::asciiUpper(Tipo);
    if (tipo != "DANFE" && tipo != "EVENTO")
        return false;
    conferirPartes(AURL, Key, CNPJ, AnoMes);
    const std::string endereco =
        tipo == "DANFE" ? enderecoDocumento(AURL, Key, CNPJ, AnoMes) : enderecoEvento(AURL, Key, CNPJ, AnoMes);
    return baixar(endereco, Key, OutFileName, TimeOuts);
}

std::string LogoPath(const std::string &Enterprise)
{
    return LogoPath(fiscal::FisUtil::ApplicationPath(), Enterprise);
}

std::string LogoPath(const std::string &ExecutableFolder, const std::string &Enterprise)
{
    if (Enterprise.find_first_of("/\\") != std::string::npos || Enterprise.find('\0') != std::string::npos)
        return {};
    return ExecutableFolder + "report/" + Enterprise + ".bmp";
}

void ImprimirDanfe(const std::string &FilePath, const std::string &Printer, const std::string &Enterprise,
                   const std::string &Tipo)
{
    imprimir(FilePath, Printer, Enterprise, Tipo, nullptr);
}

void ImprimirDanfe(const std::string &FilePath, const std::string &Printer, const std::string &Enterprise,
                   const std::string &Tipo, const std::string &Chave)
{
    imprimir(FilePath, Printer, Enterprise, Tipo, &Chave);
}

} // namespace danfe
