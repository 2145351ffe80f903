// Writes the trees that every fiscal reader makes of the sample documents and of generated
// ones into a folder, one file per document, so that a change to the readers can be checked
// against the trees they made before it: fiscal_tree_dump <folder>.

#include "GeneratedDocuments.h"
#include "TreeDump.h"
#include "danfe/TFisNFe.h"
#include "danfe/TNotasFiscais.h"
#include "fiscal/nfNFeR.h"
#include "platform/TextFile.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

using namespace fiscal::testing;

// Builds one line naming the exception's dynamic type, as typeid reports it, and its message, so
// that a failure is written into the dump and compared like any field.
std::string falha(const std::exception &e)
{
    return std::string("erro ") + typeid(e).name() + ": " + e.what() + "\n";
}

// Chooses the readers by case-sensitive substrings of the text, so one document can go through
// several groups, and one that matches none gives an empty string.
std::string arvores(const std::string &xml)
{
    std::string r;
    if (xml.find("infNFe") != std::string::npos) {
        r += "== TNFeR\n";
        fiscal::TNFe nfe;
        try {
            fiscal::TNFeR leitor(nfe);
            leitor.Leitor().Arquivo = xml;
            leitor.LerXml();
        } catch (const std::exception &e) {
            r += falha(e);
        }
        // The tree is dumped even after an exception, so whatever the reader filled before failing
        // is still compared.
        r += dumpTree(nfe);

        r += "== TNotasFiscais\n";
        danfe::TFisNFe componente;
        try {
            componente.NotasFiscais().LoadFromString(xml);
        } catch (const std::exception &e) {
            r += falha(e);
        }
        // Dumps as many notes as the component reports, also after a failed load.
        for (int i = 0; i < componente.NotasFiscais().Count(); ++i)
            r += dumpTree(componente.NotasFiscais().Items(i).NFe());
    }
    if (xml.find("Evento") != std::string::npos) {
        r += "== TEventoNFe\n";
        fiscal::TEventoNFe evento;
        // The reader's true/false result gets its own line, so a change in success shows up in the
        // comparison, not just a changed tree.
        r += evento.LerXMLFromString(xml) ? "true\n" : "false\n";
        r += dumpTree(evento);
        r += "== TRetEventoNFe\n";
        fiscal::TRetEventoNFe retorno;
        retorno.Leitor.Arquivo = xml;
        r += retorno.LerXml() ? "true\n" : "false\n";
        r += dumpTree(retorno);
    }
    if (xml.find("Inut") != std::string::npos) {
        r += "== TinutNFe\n";
        fiscal::TinutNFe inut;
        r += inut.LerXMLFromString(xml) ? "true\n" : "false\n";
        r += dumpTree(inut);
        r += "== TRetInutNFe\n";
        fiscal::TRetInutNFe retorno;
        retorno.Leitor.Arquivo = xml;
        r += retorno.LerXml() ? "true\n" : "false\n";
        r += dumpTree(retorno);
    }
    return r;
}

// Opens in binary so line endings are written as they are, and replaces any file already there.
void grava(const std::filesystem::path &arquivo, const std::string &texto)
{
    std::ofstream out(arquivo, std::ios::binary);
    out << texto;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 marks a missing folder argument.
    if (argc < 2) {
        std::cerr << "uso: fiscal_tree_dump <pasta> [documentos...]\n";
        return 2;
    }
    const std::filesystem::path pasta = argv[1];
    // Works whether or not the folder already exists.
    std::filesystem::create_directories(pasta);

    std::vector<std::filesystem::path> documentos;
    for (int i = 2; i < argc; ++i)
        documentos.emplace_back(argv[i]);
    // Only when no documents are named are the .xml files of both sample folders taken.
    if (documentos.empty())
        for (const char *area : {"tests/fiscal/data", "tests/danfe/data"})
            for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(PDV_SOURCE_DIR) / area))
                if (e.path().extension() == ".xml")
                    documentos.push_back(e.path());

    for (const auto &d : documentos) {
        // For tests/fiscal/data/a.xml the name is "data-fiscal-a.xml", so files with the same name
        // in the two areas do not overwrite each other.
        const std::string nome = d.parent_path().filename().string() + "-" + d.parent_path().parent_path().filename().string() + "-" + d.filename().string();
        grava(pasta / (nome + ".txt"), arvores(platform::loadTextFile(d.string())));
        // The raw bytes too, as the readers are also handed them without a file's decoding.
        std::ifstream in(d, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        grava(pasta / (nome + ".bytes.txt"), arvores(bytes));
    }
    // The generated documents are written only when no documents were named; for example, 100
    // items gives gerado-nfce-100.txt.
    if (argc == 2) {
        for (int itens : {1, 100, 1000, 5000})
            grava(pasta / ("gerado-nfce-" + std::to_string(itens) + ".txt"), arvores(generatedNFCe(itens)));
        for (int n : {2000, 64000})
            grava(pasta / ("gerado-pagamentos-" + std::to_string(n) + ".txt"), arvores(generatedPayments(n)));
        for (int n : {3000, 32000})
            grava(pasta / ("gerado-eventos-" + std::to_string(n) + ".txt"), arvores(generatedEventBatch(n)));
    }
    return 0;
}
