#include "ColecaoTesting.h"
#include "DanfeTesting.h"
#include "GeneratedDocuments.h"
#include "IllFormedTags.h"
#include "TreeDump.h"

#include "danfe/EFisNFeException.h"
#include "danfe/TFisNFeDANFEClass.h"
#include "fiscal/nfNFeR.h"
#include "fiscal/ObjectList.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/Windows1252.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace danfe;
using danfetest::amostra;
using danfetest::amostraDoLeitor;
using danfetest::textoDe;

namespace
{

// A DANFE component that only notes what it was asked to print.
class DanfeRegistrador : public TFisNFeDANFEClass
{
public:
    void ImprimirDANFE(const fiscal::TNFe *ANFe) override { pedidos.push_back({"DANFE", ANFe}); }
    void ImprimirDANFEPDF(const fiscal::TNFe *ANFe) override { pedidos.push_back({"DANFEPDF", ANFe}); }
    void ImprimirDANFEResumido(const fiscal::TNFe *ANFe) override { pedidos.push_back({"Resumido", ANFe}); }
    void ImprimirEVENTO(const fiscal::TNFe *ANFe) override { pedidos.push_back({"EVENTO", ANFe}); }
    void ImprimirINUTILIZACAO(const fiscal::TNFe *ANFe) override
    {
        pedidos.push_back({"INUTILIZACAO", ANFe});
    }

    struct Pedido {
        std::string operacao;
        const fiscal::TNFe *nfe;
        bool operator==(const Pedido &) const = default;
    };
    std::vector<Pedido> pedidos;
};

std::string semDeclaracao(const std::string &xml)
{
    const auto fim = xml.find("?>");
    return fim == std::string::npos ? xml : xml.substr(fim + 2);
}

} // namespace

TEST(TNotasFiscaisLoad, OneAuthorisedFileWithTrailingLineEnd)
{
    danfetest::TempFolder pasta;
    const std::string arquivo =
        pasta.write("nfce.xml", textoDe(amostraDoLeitor("nfce-autorizada.xml")) + "\r\n");

    TFisNFe nfe;
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromFile(arquivo, false));
    ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
    const NotaFiscal &nota = nfe.NotasFiscais()[0];
    EXPECT_EQ(nota.NomeArq(), arquivo);
    EXPECT_TRUE(nota.XMLOriginal().starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(nota.XMLOriginal().ends_with("</nfeProc>"));
    EXPECT_EQ(nota.XML(), nota.XMLOriginal());
    EXPECT_EQ(nota.XMLAssinado(), nota.XMLOriginal());
    EXPECT_EQ(nota.NFe().Ide.nNF, 1234);
    EXPECT_EQ(nota.NFe().Ide.modelo, 65);
    EXPECT_EQ(nota.NFe().Emit.xNome, "MERCEARIA SÃO JOÃO & FILHOS LTDA");
    EXPECT_EQ(nota.NFe().Det.Count(), 2);
    EXPECT_EQ(nota.NFe().procNFe.nProt, "135250000123456");
    EXPECT_TRUE(nota.Alertas().empty());
    EXPECT_TRUE(nota.ErroValidacao().empty());
}

TEST(TNotasFiscaisLoad, SeveralDocumentsInOneTextKeepTheirOrder)
{
    const std::string nfce = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    const std::string nfe55 = textoDe(amostraDoLeitor("nfe-transporte-cobranca.xml"));
    // Each document as the service sends it, declaration and all, one after the other.
    TFisNFe nfe;
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromString(nfce + "\n" + semDeclaracao(nfe55) + "\n\n"));
    ASSERT_EQ(nfe.NotasFiscais().Count(), 2);
    EXPECT_EQ(nfe.NotasFiscais()[0].NFe().Ide.modelo, 65);
    EXPECT_EQ(nfe.NotasFiscais()[1].NFe().Ide.modelo, 55);
    EXPECT_TRUE(nfe.NotasFiscais()[1].XMLOriginal().ends_with("</nfeProc>"));
    // Loaded from a text: no file name.
    EXPECT_EQ(nfe.NotasFiscais()[0].NomeArq(), "");

    // Loading appends; clearing frees what was read.
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromString(nfce));
    EXPECT_EQ(nfe.NotasFiscais().Count(), 3);
    nfe.NotasFiscais().Clear();
    EXPECT_EQ(nfe.NotasFiscais().Count(), 0);
}

TEST(TNotasFiscaisLoad, BareDocumentIsCutAfterItsEndTag)
{
    std::string xml = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    const std::string inicio = "<NFe ";
    const std::string fim = "</NFe>";
    const std::string nfeNua = xml.substr(xml.find(inicio), xml.find(fim) + fim.size() - xml.find(inicio));

    TFisNFe nfe;
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromString(nfeNua + "\r\n<sobra>sem fim de documento</sobra>"));
    ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
    const NotaFiscal &nota = nfe.NotasFiscais()[0];
    EXPECT_TRUE(nota.XMLOriginal().ends_with("</NFe>"));
    EXPECT_EQ(nota.XMLAssinado(), nota.XMLOriginal());
    EXPECT_EQ(nota.NFe().procNFe.nProt, "");

    // The same document without its signature is stored, but not as a signed text.
    const std::string semAssinatura =
        nfeNua.substr(0, nfeNua.find("<Signature")) + nfeNua.substr(nfeNua.find("</Signature>") + 12);
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromString(semAssinatura));
    ASSERT_EQ(nfe.NotasFiscais().Count(), 2);
    EXPECT_EQ(nfe.NotasFiscais()[1].XMLAssinado(), "");
    EXPECT_NE(nfe.NotasFiscais()[1].XMLOriginal(), "");
}

TEST(TNotasFiscaisLoad, TextsWithoutADocumentEndAddNothing)
{
    const std::string nfce = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    struct Caso {
        const char *nome;
        std::string texto;
    };
    const Caso casos[] = {
        {"vazio", ""},
        {"evento de cancelamento", textoDe(amostraDoLeitor("procEventoNFe-cancelamento.xml"))},
        {"texto qualquer", "isto não é um XML"},
    };
    for (const Caso &c : casos) {
        TFisNFe nfe;
        EXPECT_FALSE(nfe.NotasFiscais().LoadFromString(c.texto)) << c.nome;
        EXPECT_EQ(nfe.NotasFiscais().Count(), 0) << c.nome;
    }

    // Documents loaded earlier still count.
    TFisNFe nfe;
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(nfce));
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromString("isto não é um XML"));
    EXPECT_EQ(nfe.NotasFiscais().Count(), 1);

    // A file without a document gets no name either.
    danfetest::TempFolder pasta;
    TFisNFe outro;
    EXPECT_FALSE(outro.NotasFiscais().LoadFromFile(pasta.write("evento.xml", casos[1].texto)));
    EXPECT_EQ(outro.NotasFiscais().Count(), 0);
}

// A document cut short, or whose end tags do not close what it opened, is refused saying what it
// lacks and where, whether or not its "</NFe>" came: it is never printed with the values it was
// cut from, nor taken for a text without a document. The documents before it stay.
TEST(TNotasFiscaisLoad, ADocumentThatIsNotWholeIsRefusedSayingWhatItLacks)
{
    const std::string nfce = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    const auto ate = [&](std::string_view marca) { return nfce.substr(0, nfce.find(marca)); };
    std::string minusculas = nfce;
    for (const char *tag : {"</NFe>", "</nfeProc>"}) {
        const std::string t = tag;
        std::string lower = t;
        for (char &ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        minusculas.replace(minusculas.find(t), t.size(), lower);
    }
    struct Caso {
        const char *nome;
        std::string texto;
        const char *mensagem;
        bool tambemDepoisDeOutro = true;
    };
    const Caso casos[] = {
        {"cut before the payments", ate("<pag>"), "XML incompleto: o texto acaba sem </infNFe></NFe></nfeProc>"},
        {"cut after the document, inside the protocol", ate("</infProt>"),
         "XML incompleto: o texto acaba sem </nfeProc>"},
        // After another document, a declaration alone is an instruction like any other.
        {"cut right after the declaration", ate("<nfeProc"), "XML incompleto: o texto não tem nenhum elemento",
         false},
        {"cut right after its first <", "<",
         "XML incompleto: o texto acaba dentro da marca < (linha 1, coluna 1), sem >"},
        {"cut inside the root's start tag", ate(" versao=\"4.00\">\n  <NFe"),
         "XML incompleto: o texto acaba dentro da marca <nfeProc (linha 2, coluna 1), sem ></nfeProc>"},
        {"the totals' end tag missing", platform::replaceAll(nfce, "</ICMSTot>", ""),
         "XML incompleto: sem </ICMSTot> antes de </total> (linha 165, coluna 7)"},
        {"end tags in another letter case", minusculas,
         "XML malformado: </nfe> não fecha nenhum elemento aberto (linha 225, coluna 3)"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        for (const bool depoisDeOutro : {false, true}) {
            if (depoisDeOutro && !c.tambemDepoisDeOutro)
                continue;
            TFisNFe nfe;
            try {
                nfe.NotasFiscais().LoadFromString(depoisDeOutro ? nfce + "\n" + c.texto : c.texto);
                ADD_FAILURE() << "nothing raised";
            } catch (const platform::Exception &e) {
                if (!depoisDeOutro) {
                    EXPECT_STREQ(e.what(), c.mensagem);
                }
            }
            EXPECT_EQ(nfe.NotasFiscais().Count(), depoisDeOutro ? 1 : 0);
        }
    }
}

// A document whose markup XML does not allow, a start tag above all, is refused saying what and
// where, from a text as from a file: never printed without an item, nor with another element's
// key.
TEST(TNotasFiscaisLoad, MarkupThatIsNotWellFormedIsRefusedSayingWhere)
{
    const std::string nfce = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    danfetest::TempFolder pasta;
    for (const fiscal::testing::IllFormedSpelling &c : fiscal::testing::illFormedSpellings()) {
        SCOPED_TRACE(c.name);
        const std::string texto = fiscal::testing::spelt(nfce, c);
        ASSERT_NE(texto, nfce);
        const std::string arquivo = pasta.write("nfce.xml", texto);
        for (const bool doArquivo : {false, true}) {
            TFisNFe nfe;
            try {
                if (doArquivo)
                    nfe.NotasFiscais().LoadFromFile(arquivo);
                else
                    nfe.NotasFiscais().LoadFromString(texto);
                ADD_FAILURE() << "nothing raised";
            } catch (const platform::Exception &e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            EXPECT_EQ(nfe.NotasFiscais().Count(), 0);
        }
    }
}

TEST(TNotasFiscaisLoad, DocumentTheReaderRejectsIsNotKept)
{
    const std::string nfce = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    const std::string semId = platform::replaceAll(nfce, "Id=\"", "Xx=\"");

    TFisNFe nfe;
    // The first document reads; the second has no key and stops the load with the reader's error.
    try {
        nfe.NotasFiscais().LoadFromString(nfce + semDeclaracao(semId));
        FAIL() << "nothing raised";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(std::string(e.what()), "Não encontrei o atributo: Id");
    }
    ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
    EXPECT_EQ(nfe.NotasFiscais()[0].NFe().Ide.nNF, 1234);
}

// A document whose number fields are damaged is refused whole, with the error naming the field;
// the documents before it stay.
TEST(TNotasFiscaisLoad, DocumentWithAMalformedNumberIsRefused)
{
    const std::string nfce = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    struct Caso {
        const char *arquivo;
        const char *mensagem;
    };
    const Caso casos[] = {
        {"nfce-numero-malformado.xml", "Tag <vNF> com número inválido: 1e309"},
        {"nfce-valor-acima-do-leiaute.xml", "Tag <vProd> com valor acima do máximo do leiaute: 10000000000000.00"},
        {"nfce-data-hexa.xml", "'$A' não é um valor inteiro válido"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.arquivo);
        TFisNFe nfe;
        try {
            nfe.NotasFiscais().LoadFromString(nfce + semDeclaracao(textoDe(amostraDoLeitor(c.arquivo))));
            ADD_FAILURE() << "nothing raised";
        } catch (const platform::EConvertError &e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
        ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
        EXPECT_EQ(nfe.NotasFiscais()[0].NFe().Ide.nNF, 1234);
    }
}

// Comments are invisible to the load too: a document end written inside one cuts nothing.
TEST(TNotasFiscaisLoad, DocumentEndInsideACommentCutsNothing)
{
    const std::string nfce = textoDe(amostraDoLeitor("nfce-comentarios-cdata.xml"));
    const std::string comComentario =
        platform::replaceAll(nfce, "<total>", "<!-- </NFe></nfeProc> <![CDATA[ --> <total>");
    TFisNFe nfe;
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(comComentario + "<!-- </NFe> -->"));
    ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
    const fiscal::TNFe &doc = nfe.NotasFiscais()[0].NFe();
    EXPECT_EQ(doc.Total.ICMSTot.vNF, platform::Currency::fromUnits(100000));
    EXPECT_EQ(doc.Det.Count(), 1);
    EXPECT_EQ(doc.Emit.xNome, "A&B <Comércio>");
}

// A document ends where the reader sees its end tag: never inside a processing instruction or a
// declaration, and also where XML lets the end tag hold blanks before its ">".
TEST(TNotasFiscaisLoad, DocumentEndsAreFoundAsTheReaderReadsTags)
{
    const std::string nfce = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    struct Caso {
        const char *nome;
        std::string texto;
        const char *fim;
    };
    const Caso casos[] = {
        {"end tags inside a processing instruction",
         platform::replaceAll(nfce, "<total>", "<?nota </NFe></nfeProc>?><total>"), "</nfeProc>"},
        {"end tags inside a declaration",
         declaracao + "<!DOCTYPE nfeProc [<!ENTITY fim \"</NFe></nfeProc>\">]>" + semDeclaracao(nfce), "</nfeProc>"},
        {"blank before the wrapper's >", platform::replaceAll(nfce, "</nfeProc>", "</nfeProc >"), "</nfeProc >"},
        {"line break in the document's end tag", platform::replaceAll(nfce, "</NFe>", "</NFe\r\n  >"), "</nfeProc>"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TFisNFe nfe;
        ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(c.texto + "\r\n"));
        ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
        const NotaFiscal &nota = nfe.NotasFiscais()[0];
        EXPECT_TRUE(nota.XMLOriginal().ends_with(c.fim));
        EXPECT_EQ(nota.NFe().Det.Count(), 2);
        EXPECT_EQ(nota.NFe().Total.ICMSTot.vNF, platform::Currency::fromUnits(508000));
        EXPECT_EQ(nota.NFe().procNFe.nProt, "135250000123456");
    }
}

// A text that holds one document is read whole, and the reader's own reading of its markup says
// where the document ends. What is loaded must be what cutting the text first loads: the same
// text appended with a comment, which the whole reading cannot end at, is cut first, and both
// give the same documents, texts and trees, whatever references, namespace declarations or
// markup the text holds; a text that holds more than one document is cut first too.
TEST(TNotasFiscaisLoad, ADocumentReadWholeIsTheOneCuttingFindsFirst)
{
    const std::string nfce = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    const std::string nfeNua = nfce.substr(nfce.find("<NFe "), nfce.find("</NFe>") + 6 - nfce.find("<NFe "));
    const std::string ns = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
    struct Caso {
        const char *nome;
        std::string texto;
        int documentos; // 0: not a whole document, refused
    };
    const Caso casos[] = {
        {"authorised NFC-e", nfce, 1},
        {"generated NFC-e", fiscal::testing::generatedNFCe(3), 1},
        {"bare signed NFe", nfeNua, 1},
        {"procNFe wrapper", platform::replaceAll(nfce, "nfeProc", "procNFe"), 1},
        {"comments and CDATA", textoDe(amostraDoLeitor("nfce-comentarios-cdata.xml")), 1},
        {"wrapper end inside a comment", platform::replaceAll(nfce, "<total>", "<!-- </nfeProc> --><total>"), 1},
        {"wrapper end escaped inside an attribute",
         platform::replaceAll(nfce, "<total>", "<total a='&lt;/nfeProc>'>"), 1},
        {"a < inside an attribute", platform::replaceAll(nfce, "<total>", "<total a='</nfeProc>'>"), 0},
        {"numeric reference", platform::replaceAll(nfce, "<xNome>", "<xNome>&#233;"), 1},
        {"apostrophe reference", platform::replaceAll(nfce, "<total>", "<total a='&apos;' b='x'>"), 1},
        {"end tag that closes nothing", platform::replaceAll(nfce, "<total>", "</solta><total>"), 0},
        {"namespace declaration after a hyphen", platform::replaceAll(nfce, "<total>", "<a-" + ns + "/><total>"), 1},
        {"namespace declaration after a bracket", platform::replaceAll(nfce, "<total>", "<![CDATA[]]" + ns + ">]]><total>"), 1},
        {"text beyond the document", nfce + "<sobra>x</sobra>", 1},
        {"two documents", nfce + semDeclaracao(nfce), 2},
    };
    // The reading error of a load, "" when it raises none.
    const auto erro = [](TFisNFe &nfe, const std::string &texto) -> std::string {
        try {
            nfe.NotasFiscais().LoadFromString(texto);
        } catch (const platform::Exception &e) {
            return e.what();
        }
        return "";
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TFisNFe inteiro, cortado;
        if (c.documentos == 0) {
            // Not a whole document: refused alike both ways.
            const std::string lido = erro(inteiro, c.texto + "\r\n");
            EXPECT_NE(lido, "");
            EXPECT_EQ(erro(cortado, c.texto + "\r\n<!-- fim -->"), lido);
            continue;
        }
        ASSERT_TRUE(inteiro.NotasFiscais().LoadFromString(c.texto + "\r\n"));
        ASSERT_TRUE(cortado.NotasFiscais().LoadFromString(c.texto + "\r\n<!-- fim -->"));
        ASSERT_EQ(inteiro.NotasFiscais().Count(), c.documentos);
        ASSERT_EQ(cortado.NotasFiscais().Count(), c.documentos);
        for (int i = 0; i < c.documentos; ++i) {
            const NotaFiscal &a = inteiro.NotasFiscais()[i];
            const NotaFiscal &b = cortado.NotasFiscais()[i];
            EXPECT_EQ(a.XMLOriginal(), b.XMLOriginal());
            EXPECT_EQ(a.XMLAssinado(), b.XMLAssinado());
            EXPECT_EQ(fiscal::testing::dumpTree(a.NFe()), fiscal::testing::dumpTree(b.NFe()));
        }
    }
}

// Given the whole text as one document, the reader finds the first end tag of each name as a
// search for end tags alone would: not inside comments or attribute values, and not at all
// when the text is not whole and well-formed (an end tag that closes nothing, a "<" inside an
// attribute value), where its elements cannot tell.
TEST(TNotasFiscaisLoad, TheReaderNotesWhereTheDocumentEnds)
{
    struct Caso {
        const char *texto;
        bool conhecido;
        std::size_t nfe, nfeProc, procNFe;
    };
    const std::size_t nada = std::string::npos;
    const Caso casos[] = {
        {"<nfeProc><NFe></NFe></nfeProc>", true, 20, 30, nada},
        {"<nfeProc><!-- </NFe> --><NFe a='&lt;/nfeProc>'></NFe ></nfeProc>", true, 54, 64, nada},
        {"<nfeProc><NFe a='</nfeProc>'></NFe></nfeProc>", false, nada, nada, nada},
        {"<procNFe><NFe><NFe/></NFe></procNFe>", true, 26, nada, 36},
        {"<nfe></nfe>", true, nada, nada, nada},
        {"<NFe></x></NFe>", false, nada, nada, nada},
        {"<NFe></NFe", false, nada, nada, nada},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        fiscal::TNFe arvore;
        fiscal::TNFeR leitor(arvore);
        fiscal::TNFeR::Fins f;
        EXPECT_FALSE(leitor.FinsDoTexto(f));
        leitor.Leitor().Arquivo = c.texto;
        EXPECT_THROW(leitor.LerXml(), platform::Exception); // no Id: what matters is what it noted
        EXPECT_EQ(leitor.FinsDoTexto(f), c.conhecido);
        if (c.conhecido) {
            EXPECT_EQ(f.NFe, c.nfe);
            EXPECT_EQ(f.nfeProc, c.nfeProc);
            EXPECT_EQ(f.procNFe, c.procNFe);
        }
    }
}

TEST(TNotasFiscaisLoad, UnreadableFileRaisesTheFileError)
{
    danfetest::TempFolder pasta;
    TFisNFe nfe;
    for (const std::string &caminho : {pasta.file("nao-existe.xml"), pasta.path().string()}) {
        EXPECT_THROW(nfe.NotasFiscais().LoadFromFile(caminho), platform::Exception) << caminho;
        EXPECT_EQ(nfe.NotasFiscais().Count(), 0);
    }
}

TEST(TNotasFiscaisLoad, StreamIsReadFromItsStart)
{
    std::istringstream fluxo(textoDe(amostraDoLeitor("nfce-autorizada.xml")));
    fluxo.seekg(100);
    TFisNFe nfe;
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromStream(fluxo));
    ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
    EXPECT_EQ(nfe.NotasFiscais()[0].NFe().Ide.nNF, 1234);
    EXPECT_EQ(nfe.NotasFiscais()[0].NomeArq(), "");
}

TEST(TNotasFiscaisLoad, RegeneratingTheXmlIsRefusedBeforeReading)
{
    TFisNFe nfe;
    try {
        nfe.NotasFiscais().LoadFromString(textoDe(amostraDoLeitor("nfce-autorizada.xml")), true);
        FAIL() << "nothing raised";
    } catch (const EFisNFeException &e) {
        EXPECT_EQ(std::string(e.what()), "Geração do XML da NF-e não disponível");
    }
    EXPECT_EQ(nfe.NotasFiscais().Count(), 0);
}

// Escaped markup in a free-text field is un-escaped once, as the field is read: it neither
// turns into markup that cuts the document nor loses a second level of escaping.
TEST(TNotasFiscaisLoad, XmlTextIsUnescapedExactlyOnce)
{
    TFisNFe nfe;
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostra("nfe-detalhes-contingencia.xml")));
    const fiscal::TNFe &doc = nfe.NotasFiscais()[0].NFe();
    ASSERT_EQ(doc.Det.Count(), 4);
    EXPECT_EQ(doc.Det[2].Prod.xProd, "REVÓLVER CALIBRE .38 <total> 6 TIROS &amp; COLDRE");
    EXPECT_EQ(doc.Det[3].Prod.xProd, "ÓLEO DIESEL S10");
    EXPECT_EQ(doc.Total.ICMSTot.vNF, platform::Currency::fromUnits(919551700));
    EXPECT_EQ(doc.Emit.xNome, "COMERCIAL CONCEIÇÃO & IRMÃOS LTDA");
    // Character references for plain letters and the apostrophe.
    EXPECT_EQ(doc.Dest.xNome, "TRANSPORTADORA ESTRELA D'ALVA LTDA");
    EXPECT_EQ(doc.Dest.EnderDest.xLgr, "RUA JOSÉ BONIFÁCIO");
    // The stored text is the XML as it came.
    EXPECT_NE(nfe.NotasFiscais()[0].XMLOriginal().find("&lt;total&gt;"), std::string::npos);
}

// The collection reads a document as it stands: what XML takes literally (a comment, a processing
// instruction, a CDATA section, a quoted value, a text) stays literal, whatever a reference in it
// would spell once decoded, and a namespace declaration written in a text is part of the text.
TEST(TNotasFiscaisLoad, TheDocumentIsReadAsItStandsNeverRewritten)
{
    const std::string nfce = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    const std::string chave = "35250311222333000181650010000012341123456786";
    struct Caso {
        const char *nome;
        const char *escrito;
        std::string trocado;
        std::function<std::string(const fiscal::TNFe &)> campo;
        std::string esperado;
    };
    const auto total = [](const fiscal::TNFe &d) { return std::to_string(d.Total.ICMSTot.vNF.units()); };
    const Caso casos[] = {
        {"hyphens spelt in a comment", "<vNF>50.80</vNF>", "<!-- nota &#45;&#45;><vNF>99.99</vNF> --><vNF>50.80</vNF>",
         total, "508000"},
        {"a question mark spelt in an instruction", "<qCom>2.0000</qCom>",
         "<?pdv &#63;><qCom>9.0000</qCom>?><qCom>2.0000</qCom>",
         [](const fiscal::TNFe &d) { return std::to_string(d.Det[0].Prod.qCom.units()); }, "20000"},
        {"a bracket spelt in a CDATA section", "<verAplic>SP_NFCE_PL_009_V400</verAplic>",
         "<verAplic><![CDATA[SP &#93;]><cStat>110</cStat><![CDATA[]]></verAplic>",
         [](const fiscal::TNFe &d) { return std::to_string(d.procNFe.cStat) + " " + d.procNFe.verAplic; },
         "100 SP &#93;]><cStat>110</cStat><![CDATA["},
        {"an apostrophe spelt in a quoted value", "<infNFe Id=",
         "<infNFe nota='&apos; Id=\"NFe35999999999999999999999999999999999999999999\" &apos;' Id=",
         [](const fiscal::TNFe &d) { return d.infNFe.ID; }, "NFe" + chave},
        {"the namespace declaration written in a text", "<xProd>CAFÉ TORRADO E MOÍDO 500G</xProd>",
         "<xProd>CABO xmlns=\"http://www.portalfiscal.inf.br/nfe\" 2M</xProd>",
         [](const fiscal::TNFe &d) { return d.Det[0].Prod.xProd; },
         "CABO xmlns=\"http://www.portalfiscal.inf.br/nfe\" 2M"},
        {"a hexadecimal reference in a number", "<nNF>1234</nNF>", "<nNF>&#x31;234</nNF>",
         [](const fiscal::TNFe &d) { return std::to_string(d.Ide.nNF); }, "1234"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_NE(nfce.find(c.escrito), std::string::npos);
        const std::string xml = platform::replaceAll(nfce, c.escrito, c.trocado);
        TFisNFe nfe;
        ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(xml));
        ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
        const fiscal::TNFe &doc = nfe.NotasFiscais()[0].NFe();
        ASSERT_EQ(doc.Det.Count(), 2);
        EXPECT_EQ(c.campo(doc), c.esperado);
    }
}

// A file in the shop's single-byte code page keeps its accents, as UTF-8, in the tree and in
// the stored text.
TEST(TNotasFiscaisLoad, AccentedTextOfASingleByteFileStaysUtf8)
{
    std::string xml = textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    xml.replace(0, xml.find("?>") + 2, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    danfetest::TempFolder pasta;
    const std::string arquivo = pasta.write("latin1.xml", platform::utf8ToWindows1252(xml));

    TFisNFe nfe;
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(arquivo));
    const NotaFiscal &nota = nfe.NotasFiscais()[0];
    EXPECT_EQ(nota.NFe().Det[0].Prod.xProd, "CAFÉ TORRADO E MOÍDO 500G");
    EXPECT_EQ(nota.NFe().Dest.xNome, "JOSÉ DA CONCEIÇÃO");
    EXPECT_TRUE(nota.XMLOriginal().starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(nota.XMLOriginal().find("ISO-8859-1"), std::string::npos);
    EXPECT_NE(nota.XMLOriginal().find("EMPÓRIO SÃO JOÃO"), std::string::npos);
}

TEST(NotaFiscal, NewDocumentCarriesTheComponentDefaults)
{
    TFisNFe nfe;
    const NotaFiscal &nota = nfe.NotasFiscais().Add();
    const fiscal::TNFe &d = nota.NFe();
    EXPECT_EQ(d.Ide.modelo, 55);
    EXPECT_DOUBLE_EQ(d.infNFe.GetVersao(), 4.0);
    EXPECT_EQ(d.Ide.tpNF, fiscal::tnSaida);
    EXPECT_EQ(d.Ide.indPag, fiscal::ipVista);
    EXPECT_EQ(d.Ide.verProc, "FisNFe");
    EXPECT_EQ(d.Ide.tpAmb, fiscal::taHomologacao);
    EXPECT_EQ(d.Ide.tpEmis, fiscal::teNormal);
    EXPECT_EQ(d.Emit.EnderEmit.nro, "SEM NUMERO");
    EXPECT_EQ(d.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(d.Emit.EnderEmit.xPais, "BRASIL");
    EXPECT_EQ(d.Dest.EnderDest.cPais, 1058);
    EXPECT_EQ(d.Dest.EnderDest.xPais, "BRASIL");

    // Other settings and a linked DANFE component give their values.
    nfe.Configuracoes().Geral().setModeloDF(fiscal::moNFCe);
    nfe.Configuracoes().Geral().VersaoDF = fiscal::ve310;
    nfe.Configuracoes().Geral().FormaEmissao = fiscal::teOffLine;
    nfe.Configuracoes().WebServices().Ambiente = fiscal::taProducao;
    DanfeRegistrador danfe;
    danfe.SetTipoDANFE(fiscal::tiNFCe);
    nfe.setDANFE(&danfe);
    const fiscal::TNFe &d2 = nfe.NotasFiscais().Insert(0).NFe();
    EXPECT_EQ(&nfe.NotasFiscais()[0].NFe(), &d2);
    EXPECT_EQ(d2.Ide.modelo, 65);
    EXPECT_DOUBLE_EQ(d2.infNFe.GetVersao(), 3.1);
    EXPECT_EQ(d2.Ide.tpEmis, fiscal::teOffLine);
    EXPECT_EQ(d2.Ide.tpAmb, fiscal::taProducao);
    EXPECT_EQ(d2.Ide.tpImp, fiscal::tiNFCe);
}

TEST(TNotasFiscais, OwnerMustBeAnNFeComponent)
{
    DanfeRegistrador danfe;
    try {
        TNotasFiscais colecao(&danfe);
        FAIL() << "nothing raised";
    } catch (const EFisNFeException &e) {
        EXPECT_EQ(std::string(e.what()), "AOwner deve ser do tipo TFisNFe");
    }
    TFisNFe nfe;
    TNotasFiscais colecao(&nfe);
    EXPECT_EQ(&colecao.FisNFe(), &nfe);
    EXPECT_EQ(colecao.GetNamePath(), "NotaFiscal");
    EXPECT_THROW(colecao.Items(0), fiscal::EListError);
    EXPECT_THROW(colecao.Insert(1), fiscal::EListError);
    colecao.Insert(0);
    EXPECT_THROW(colecao.Items(-1), fiscal::EListError);
}

TEST(TNotasFiscaisPrint, WithoutDanfeEveryPathSaysSo)
{
    TFisNFe nfe;
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostraDoLeitor("nfce-autorizada.xml")));
    TNotasFiscais &notas = nfe.NotasFiscais();
    NotaFiscal &nota = notas[0];
    const std::vector<std::pair<const char *, std::function<void()>>> chamadas = {
        {"VerificarDANFE", [&] { notas.VerificarDANFE(); }},
        {"Imprimir", [&] { notas.Imprimir(); }},
        {"ImprimirCancelado", [&] { notas.ImprimirCancelado(); }},
        {"ImprimirResumido", [&] { notas.ImprimirResumido(); }},
        {"ImprimirPDF", [&] { notas.ImprimirPDF(); }},
        {"ImprimirResumidoPDF", [&] { notas.ImprimirResumidoPDF(); }},
        {"NotaFiscal.Imprimir", [&] { nota.Imprimir(); }},
        {"NotaFiscal.ImprimirPDF", [&] { nota.ImprimirPDF(); }},
    };
    for (const auto &[nome, chamada] : chamadas) {
        try {
            chamada();
            ADD_FAILURE() << nome << ": nothing raised";
        } catch (const EFisNFeException &e) {
            EXPECT_EQ(std::string(e.what()), "Componente DANFE não associado.") << nome;
        }
    }

    // The component's event and voiding entries report through the log hook first, and raise
    // the fiscal exception itself unless the hook handles it.
    const std::vector<std::pair<const char *, std::function<void()>>> doComponente = {
        {"ImprimirEvento", [&] { nfe.ImprimirEvento(); }},
        {"ImprimirEventoPDF", [&] { nfe.ImprimirEventoPDF(); }},
        {"ImprimirInutilizacao", [&] { nfe.ImprimirInutilizacao(); }},
        {"ImprimirInutilizacaoPDF", [&] { nfe.ImprimirInutilizacaoPDF(); }},
    };
    for (const auto &[nome, chamada] : doComponente) {
        std::vector<std::string> log;
        bool tratar = false;
        nfe.OnGerarLog = [&](const std::string &msg, bool &tratado) {
            log.push_back(msg);
            tratado = tratar;
        };
        try {
            chamada();
            ADD_FAILURE() << nome << ": nothing raised";
        } catch (const EFisNFeException &) {
            ADD_FAILURE() << nome << ": the NF-e exception instead of the fiscal one";
        } catch (const fiscal::EFisDFeException &e) {
            EXPECT_EQ(std::string(e.what()), "Componente DANFE não associado.") << nome;
        }
        EXPECT_EQ(log, std::vector<std::string>{"ERRO: Componente DANFE não associado."}) << nome;
        tratar = true;
        EXPECT_NO_THROW(chamada()) << nome;
    }
}

TEST(TNotasFiscaisPrint, PrintsGoToTheLinkedDanfe)
{
    TFisNFe nfe;
    DanfeRegistrador danfe;
    nfe.setDANFE(&danfe);
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostraDoLeitor("nfce-autorizada.xml")));
    const fiscal::TNFe *doc = &nfe.NotasFiscais()[0].NFe();

    nfe.NotasFiscais().Imprimir();
    nfe.NotasFiscais()[0].Imprimir();
    nfe.NotasFiscais()[0].ImprimirPDF();
    nfe.NotasFiscais().ImprimirResumido();
    EXPECT_FALSE(danfe.Cancelada);
    nfe.NotasFiscais().ImprimirCancelado();
    EXPECT_TRUE(danfe.Cancelada);
    nfe.ImprimirEvento();
    nfe.ImprimirInutilizacao();
    using P = DanfeRegistrador::Pedido;
    EXPECT_EQ(danfe.pedidos, (std::vector<P>{{"DANFE", nullptr},
                                             {"DANFE", doc},
                                             {"DANFEPDF", doc},
                                             {"Resumido", nullptr},
                                             {"DANFE", nullptr},
                                             {"EVENTO", nullptr},
                                             {"INUTILIZACAO", nullptr}}));

    // What this DANFE component does not supply says so, with its class name.
    try {
        nfe.NotasFiscais().ImprimirResumidoPDF();
        FAIL() << "nothing raised";
    } catch (const EFisNFeException &e) {
        EXPECT_EQ(std::string(e.what()), "ImprimirDANFEResumidoPDF não implementado em: DanfeRegistrador");
    }
}
