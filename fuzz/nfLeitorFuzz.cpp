// Feeds arbitrary bytes to the XML text reader the way the document readers walk a text.
// Only the conversion errors the reader documents may come out.

#include "fiscal/nfLeitor.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Copies the bytes into both the reader's whole text and its current group, then asks for two
// attributes, every group at nesting levels 1 to 4 and every field type. Only EConvertError is
// swallowed, so any other exception or crash is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const char *const grupos[] = {"NFe",  "infNFe", "ide", "emit",  "det",
                                         "prod", "ICMS",   "pag", "detPag"};
    static const char *const campos[] = {"cUF", "dhEmi", "xNome", "qCom", "vNF", "tPag", "CNPJ", "CPF"};

    fiscal::TLeitor leitor;
    leitor.Arquivo.assign(reinterpret_cast<const char *>(data), size);
    leitor.Grupo = leitor.Arquivo;
    try {
        (void)leitor.rAtributo("Id=", "infNFe");
        (void)leitor.rAtributo("versao", "");
    } catch (const platform::EConvertError &) {
    }
    int item = 1;
    for (int nivel = 1; nivel <= 4; ++nivel) {
        for (const char *grupo : grupos) {
            (void)leitor.rExtrai(nivel, grupo, "", item);
            // item runs 1, 2, 3, 1, … (1 % 3 + 1 = 2, 3 % 3 + 1 = 1), so occurrences past the
            // first are asked for too.
            item = item % 3 + 1;
            // tipo % 8 keeps the name index inside the eight field names, so names repeat across
            // the types.
            for (int tipo = fiscal::tcStr; tipo <= fiscal::tcDatHorCFe; ++tipo) {
                try {
                    (void)leitor.rCampo(static_cast<fiscal::TnfTipoCampo>(tipo), campos[tipo % 8], "prod");
                } catch (const platform::EConvertError &) {
                }
            }
        }
    }
    (void)fiscal::TLeitor::PosLast("</det>", leitor.Arquivo);
    return 0;
}
