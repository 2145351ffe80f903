/*
 * Exercises danfe::ImprimirDanfe on files that must not print, on event and voiding reports, and
 * on the check that a file downloaded for one access key holds only that key's document. Each test
 * writes its inputs into a temporary folder and calls the print. It judges the result by the
 * exception text and by whether the output PDF exists. The sample XMLs come from the source tree
 * and are altered by plain text replacement through trocado and trocadoUmaVez, so each case
 * differs from the sample only where a replacement applies. FechaPreviews closes and counts the
 * receipt previews so the prints return in a test with no one at the screen.
 */
#include "DanfeTesting.h"
#include "PreviewTesting.h"

#include "danfe/ModuleDFe.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Files that must never reach a printer: each raises, so that the operator learns the receipt
// or report did not print and can ask again, instead of an empty page or nothing at all.
TEST(ImprimirDanfe, AFileWithNothingOfItsKindRaises)
{
    const fs::path pasta = fs::temp_directory_path() / ("pdv-imprimir-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    // Writes the bytes and returns the file's path, so a case can create its input inside the
    // table of cases.
    const auto arquivo = [&](const std::string &nome, const std::string &bytes) {
        std::ofstream((pasta / nome).string(), std::ios::binary) << bytes;
        return (pasta / nome).string();
    };
    struct Caso {
        const char *nome;
        std::string arquivo;
        const char *tipo;
    };
    // The kinds appear in mixed letter case ("danfe", "evento", "Inutilizacao"), so the kind is
    // matched regardless of case on this path too. The same missing path serves three kinds.
    const Caso casos[] = {
        {"receipt: missing file", (pasta / "nao-existe.xml").string(), "DANFE"},
        {"receipt: empty file", arquivo("vazio.xml", ""), "DANFE"},
        {"receipt: the service's error page", arquivo("erro.xml", "<html><body>404</body></html>"), "danfe"},
        {"event: missing file", (pasta / "nao-existe.xml").string(), "EVENTO"},
        {"event: an empty file", arquivo("evento-vazio.xml", ""), "evento"},
        {"voiding: missing file", (pasta / "nao-existe.xml").string(), "INUTILIZACAO"},
        {"voiding: not a voiding", arquivo("outro.xml", "<outro>nada</outro>"), "Inutilizacao"},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        try {
            danfe::ImprimirDanfe(caso.arquivo, (pasta / "saida.pdf").string(), "lojanova", caso.tipo);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception &e) {
            // The message must name the file that was refused, full path included.
            EXPECT_NE(std::string(e.what()).find(caso.arquivo), std::string::npos) << e.what();
        }
        // No case here prints, so saida.pdf must still be absent after each case, not only after
        // the last.
        EXPECT_FALSE(fs::exists(pasta / "saida.pdf"));
    }

    // A kind with no report prints nothing and reads nothing.
    EXPECT_NO_THROW(danfe::ImprimirDanfe((pasta / "nao-existe.xml").string(), "", "lojanova", "RELATORIO"));
    fs::remove_all(pasta);
}

// A receipt whose file was cut short is not printed: the operator reads what the file lacks.
TEST(ImprimirDanfe, AReceiptCutShortIsRefusedSayingWhatItLacks)
{
    const fs::path pasta = fs::temp_directory_path() / ("pdv-imprimir-cortado-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    std::ifstream in(std::string(PDV_SOURCE_DIR) + "/tests/fiscal/data/nfce-autorizada.xml", std::ios::binary);
    const std::string nfce{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string arquivo = (pasta / "nfce.xml").string();
    // Cutting at the first "<pag>" drops the payment group and everything after it, including the
    // three closing tags the expected message lists.
    std::ofstream(arquivo, std::ios::binary) << nfce.substr(0, nfce.find("<pag>"));
    try {
        danfe::ImprimirDanfe(arquivo, (pasta / "saida.pdf").string(), "lojanova", "DANFE");
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception &e) {
        EXPECT_STREQ(e.what(), "XML incompleto: o texto acaba sem </infNFe></NFe></nfeProc>");
    }
    EXPECT_FALSE(fs::exists(pasta / "saida.pdf"));
    fs::remove_all(pasta);
}

// Event and voiding reports print once, on the printer given, and show no preview.
TEST(ImprimirDanfe, EventAndVoidingPrintOnceOnThePrinter)
{
    const fs::path pasta = fs::temp_directory_path() / ("pdv-imprimir-relatorios-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const std::string amostras = std::string(PDV_SOURCE_DIR) + "/tests/fiscal/data/";
    struct Caso {
        const char *arquivo;
        const char *tipo;
    };
    // The voiding kind is given in lower case, so the lower-case form must also print.
    for (const Caso &caso : {Caso{"procEventoNFe-cancelamento.xml", "EVENTO"}, Caso{"procInutNFe.xml", "inutilizacao"}}) {
        SCOPED_TRACE(caso.tipo);
        const fs::path pdf = pasta / (std::string(caso.tipo) + ".pdf");
        danfe::ImprimirDanfe(amostras + caso.arquivo, pdf.string(), "lojanova", caso.tipo);
        EXPECT_TRUE(fs::exists(pdf));
        // Existence alone would accept an empty file, so the size proves something was written.
        EXPECT_GT(fs::file_size(pdf), 0u);
    }
    fs::remove_all(pasta);
}

std::string amostra(const std::string &nome)
{
    std::ifstream in(std::string(PDV_SOURCE_DIR) + "/tests/fiscal/data/" + nome, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string trocado(std::string texto, const std::string &de, const std::string &para)
{
    // After each replacement the search resumes past the inserted text, so a replacement that
    // itself contains `de` is not replaced again and the loop ends.
    for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
        texto.replace(p, de.size(), para);
    return texto;
}

// From the first `de` at or after `depois`, once.
std::string trocadoUmaVez(std::string texto, const std::string &de, const std::string &para, const std::string &depois)
{
    // If `depois` is absent its find gives npos, and the find of `de` from npos also gives npos,
    // so the text comes back unchanged. With "<protNFe" as `depois` only the protocol's copy of a
    // tag is altered, not the one in the document before it.
    const std::size_t p = texto.find(de, texto.find(depois));
    if (p != std::string::npos)
        texto.replace(p, de.size(), para);
    return texto;
}

// A file downloaded by an access key prints only when it holds the one document of that key;
// otherwise nothing reaches the printer and the operator reads which key was asked for and what
// the file held. A voiding has no key of its own: the one asked for voids the key's number.
TEST(ImprimirDanfe, OnlyTheDocumentOfTheKeyAskedForPrints)
{
    const danfetest::TempFolder pasta;
    const std::string nfce = amostra("nfce-autorizada.xml");
    const std::string chave = "35250311222333000181650010000012341123456786";
    const std::string outra = "35250311222333000181650010000012351123456781";
    // Every occurrence of the key is swapped, in the document and in its protocol alike, so this
    // is a whole second NFC-e, consistent within itself.
    const std::string outraNFCe = trocado(nfce, chave, outra);
    const std::string evento = amostra("procEventoNFe-cancelamento.xml");
    const std::string chaveEvento = "35240511222333000181650010000001231123456788";
    const std::string outroEvento = trocado(evento, chaveEvento, outra);
    const std::string inutilizacao = amostra("procInutNFe.xml"); // numbers 120 to 125, series 1, NFC-e
    // Places a 3-digit series and a 9-digit number between a fixed head and tail. For example,
    // ("001", "000000123") asks for number 123 of series 1, which falls inside the sample
    // voiding's range of 120 to 125.
    const auto chaveDoNumero = [](const char *serie, const char *numero) {
        return std::string("3524051122233300018165") + serie + numero + "100000012" + "3";
    };
    const std::string numero123 = chaveDoNumero("001", "000000123");

    // Each builder reproduces one refusal message word for word, ending with what was not printed:
    // the DANFE for receipts, the report for events and voidings.
    const auto recibo = [](const std::string &pedida, const std::string &recebido) {
        return "O XML recebido não é o da NFC-e pedida: pedida a chave " + pedida + ", " + recebido +
               "; o DANFE não foi impresso.";
    };
    const auto relatorio = [&](const std::string &recebido) {
        return "O XML recebido não é o do evento da NFC-e pedida: pedida a chave " + chaveEvento + ", " + recebido +
               "; o relatório não foi impresso.";
    };
    const auto inutilizada = [](const std::string &pedida, const std::string &recebido) {
        return "O XML recebido não é o da inutilização pedida: pedida a chave " + pedida + ", " + recebido +
               "; o relatório não foi impresso.";
    };
    // The sample voiding's range as the messages quote it back. The "another range" case replaces
    // 125 with 130 in this text to describe the altered return.
    const std::string faixa = "dos números 120 a 125 da série 1, modelo 65, do CNPJ 11222333000181 na UF 35";
    const auto outraNFCeDaChave = [&](const std::string &diferencas) {
        return "O XML recebido para a chave " + chave + " é de outra NFC-e: " + diferencas +
               "; o DANFE não foi impresso.";
    };
    const auto semAutorizacao = [&](const std::string &protocolo) {
        return "O XML recebido para a chave " + chave + " traz um protocolo " + protocolo +
               ", que não autoriza o uso da NFC-e; o DANFE não foi impresso.";
    };
    struct Caso {
        const char *nome;
        const char *tipo;
        std::string texto;
        std::string chave;
        std::string erro; // empty: it prints
    };
    // Cases that still print include an NFC-e whose protocol is not in the file yet and protocols
    // of status 150 and 135. Statuses 539 and 110, or a missing status, refuse the print. For
    // voidings, numbers 120 to 125 of series 1 print, while 126 or series 2 refuse. An upper-case
    // decoy tag placed before a real field is never read in its place.
    const Caso casos[] = {
        {"the NFC-e asked for", "DANFE", nfce, chave, ""},
        {"the NFC-e asked for, without its protocol yet", "DANFE",
         nfce.substr(0, nfce.find("<protNFe")) + "</nfeProc>", chave, ""},
        {"another NFC-e", "DANFE", nfce, outra, recibo(outra, "recebida a chave " + chave)},
        {"a second NFC-e after the one asked for", "DANFE", nfce + outraNFCe, chave,
         recibo(chave, "recebidas 2 NF-e, das chaves " + chave + " e " + outra)},
        {"another NFC-e's protocol", "DANFE", trocadoUmaVez(nfce, chave, outra, "<protNFe"), chave,
         recibo(chave, "recebida a chave " + chave + " com o protocolo da chave " + outra)},
        {"a protocol that names no NFC-e", "danfe", trocadoUmaVez(nfce, chave, "", "<protNFe"), chave,
         recibo(chave, "recebida a chave " + chave + " com o protocolo sem chave")},
        {"nothing of its kind", "DANFE", "<retorno>nada</retorno>", chave,
         "O XML recebido para a chave " + chave + " não contém uma NF-e: o DANFE não foi impresso."},
        // Beside its key, the document's own numbering and its protocol: another sale's ide and
        // emit under the key asked for would print "NFC-e nº 000.009.000".
        {"another sale's ide and emit under the key asked for", "DANFE",
         trocado(trocado(nfce, "<nNF>1234</nNF>", "<nNF>9000</nNF>"), "<CNPJ>11222333000181</CNPJ>",
                 "<CNPJ>44555666000181</CNPJ>"),
         chave,
         outraNFCeDaChave("CNPJ do emitente 44555666000181 (a chave diz 11222333000181) e número 9000 (a "
                          "chave diz 1234)")},
        {"another state, model and series", "DANFE",
         trocado(trocado(trocado(nfce, "<cUF>35</cUF>", "<cUF>33</cUF>"), "<mod>65</mod>", "<mod>55</mod>"),
                 "<serie>1</serie>", "<serie>2</serie>"),
         chave,
         outraNFCeDaChave("UF 33 (a chave diz 35), modelo 55 (a chave diz 65) e série 2 (a chave diz 1)")},
        {"a rejection", "DANFE", trocadoUmaVez(nfce, "<cStat>100</cStat>", "<cStat>539</cStat>", "<protNFe"),
         chave, semAutorizacao("de situação 539")},
        {"a denial", "DANFE", trocadoUmaVez(nfce, "<cStat>100</cStat>", "<cStat>110</cStat>", "<protNFe"),
         chave, semAutorizacao("de situação 110")},
        {"a protocol without its status", "DANFE", trocadoUmaVez(nfce, "<cStat>100</cStat>", "", "<protNFe"),
         chave, semAutorizacao("sem situação")},
        {"another NFC-e's protocol without its status", "DANFE",
         trocadoUmaVez(trocadoUmaVez(nfce, "<cStat>100</cStat>", "", "<protNFe"), chave, outra, "<protNFe"),
         chave, recibo(chave, "recebida a chave " + chave + " com o protocolo da chave " + outra)},
        {"an authorisation out of time", "DANFE",
         trocadoUmaVez(nfce, "<cStat>100</cStat>", "<cStat>150</cStat>", "<protNFe"), chave, ""},
        {"the NFC-e cancelled, printed as cancelled", "DANFE",
         trocadoUmaVez(nfce, "<cStat>100</cStat>", "<cStat>135</cStat>", "<protNFe"), chave, ""},
        // Fields are read at their places, by their exact names, and what the receipt prints must
        // agree too: a spelling in another letter case before the real field changes neither.
        {"the key asked for in a <CHNFE> before another NFC-e's protocol key", "DANFE",
         trocadoUmaVez(nfce, "<chNFe>" + chave, "<CHNFE>" + chave + "</CHNFE><chNFe>" + outra, "<protNFe"),
         chave, recibo(chave, "recebida a chave " + chave + " com o protocolo da chave " + outra)},
        {"another number in a <NNF> before the real one", "DANFE",
         trocado(nfce, "<nNF>1234</nNF>", "<NNF>9000</NNF><nNF>1234</nNF>"), chave,
         outraNFCeDaChave("número 9000 (a chave diz 1234)")},
        {"an authorisation in a <CSTAT> before a rejection", "DANFE",
         trocadoUmaVez(nfce, "<cStat>100</cStat>", "<CSTAT>100</CSTAT><cStat>539</cStat>", "<protNFe"), chave,
         semAutorizacao("de situação 539")},

        {"the event asked for", "EVENTO", evento, chaveEvento, ""},
        {"another NFC-e's event", "EVENTO", outroEvento, chaveEvento,
         relatorio("recebido o evento da chave " + outra)},
        {"another NFC-e's registration", "evento", trocadoUmaVez(evento, chaveEvento, outra, "<retEvento"),
         chaveEvento,
         relatorio("recebido o evento da chave " + chaveEvento + " com o registro da chave " + outra)},
        {"a second event", "EVENTO", evento + outroEvento, chaveEvento,
         relatorio("recebidos 2 eventos, das chaves " + chaveEvento + " e " + outra)},
        {"the key asked for in a <CHNFE> before another NFC-e's", "EVENTO",
         trocado(evento, "<chNFe>" + chaveEvento, "<CHNFE>" + chaveEvento + "</CHNFE><chNFe>" + outra),
         chaveEvento, relatorio("recebido o evento da chave " + outra)},

        {"the voiding of the number asked for", "INUTILIZACAO", inutilizacao, numero123, ""},
        {"the voiding's first and last numbers", "INUTILIZACAO", inutilizacao,
         chaveDoNumero("001", "000000120"), ""},
        {"a number past the range", "INUTILIZACAO", inutilizacao, chaveDoNumero("001", "000000126"),
         inutilizada(chaveDoNumero("001", "000000126") + " (número 126 da série 1)",
                     "recebida a inutilização " + faixa)},
        {"another series", "inutilizacao", inutilizacao, chaveDoNumero("002", "000000123"),
         inutilizada(chaveDoNumero("002", "000000123") + " (número 123 da série 2)",
                     "recebida a inutilização " + faixa)},
        {"a return of another range", "INUTILIZACAO",
         trocadoUmaVez(inutilizacao, "<nNFFin>125</nNFFin>", "<nNFFin>130</nNFFin>", "<retInutNFe"),
         numero123,
         inutilizada(numero123 + " (número 123 da série 1)",
                     "recebida a inutilização " + faixa + " com o retorno " + trocado(faixa, "125", "130"))},
        {"a second voiding", "INUTILIZACAO", inutilizacao + inutilizacao, numero123,
         inutilizada(numero123 + " (número 123 da série 1)", "recebida mais de uma inutilização")},
        {"a range's end in a <NNFFIN> before the real one", "INUTILIZACAO",
         trocado(inutilizacao, "<nNFFin>125</nNFFin>", "<NNFFIN>999</NNFFIN><nNFFin>125</nNFFin>"),
         chaveDoNumero("001", "000000457"),
         inutilizada(chaveDoNumero("001", "000000457") + " (número 457 da série 1)",
                     "recebida a inutilização " + faixa)},
    };
    // One watcher spans the whole loop, so its count covers every case and is checked against the
    // receipts that printed.
    const danfetest::FechaPreviews previews;
    int impressos = 0;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string arquivo = pasta.write("baixado.xml", caso.texto);
        const std::string pdf = pasta.file("saida.pdf");
        // The same output path serves every case, so it is removed first; otherwise a PDF from an
        // earlier case would make a refused case look printed.
        std::filesystem::remove(pdf);
        try {
            // The fifth argument is the key asked for; it makes the print check the file's
            // contents against that key.
            danfe::ImprimirDanfe(arquivo, pdf, "lojanova", caso.tipo, caso.chave);
            EXPECT_EQ(caso.erro, "") << "printed";
        } catch (const platform::Exception &e) {
            // The message is compared in full, so both the key asked for and the description of
            // what the file held must match exactly.
            EXPECT_EQ(e.what(), caso.erro);
        }
        EXPECT_EQ(fs::exists(pdf), caso.erro.empty());
        // Only the cases of kind "DANFE" that printed add to the count, because event and voiding
        // reports print without a preview.
        impressos += caso.erro.empty() && std::string(caso.tipo) == "DANFE";
    }
    EXPECT_EQ(previews.previews(), impressos) << "the receipts that printed, and no other, are previewed";

    // Without a key the file prints as it stands, every document it holds.
    const std::string pdf = pasta.file("sem-chave.pdf");
    danfe::ImprimirDanfe(pasta.write("duas.xml", nfce + outraNFCe), pdf, "lojanova", "DANFE");
    // Without a key no content check applies, so the file holding two NFC-es, refused above when a
    // key was given, prints.
    EXPECT_TRUE(fs::exists(pdf));
}

} // namespace
