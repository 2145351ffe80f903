/*
 * Checks how TFisNFe builds the NFC-e consultation URL, the QR code URL and the contingency key
 * from a small URL table loaded in place of its web-service parameters. The Nfce fixture loads
 * TabelaDeTeste and a token. Each test then calls GetURLConsultaNFCe, GetURLQRCode,
 * AjustarVersaoQRCode or GerarChaveContingencia. Most expected QR strings are rebuilt field by
 * field with hex and sha1Hex. A TimeZoneGuard sets the offset that goes into the emission date.
 */
#include "danfe/TFisNFe.h"

#include "DanfeTesting.h"
#include "fiscal/EFisDFeException.h"
#include "fiscal/nfNFe.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cctype>
#include <string>

using namespace danfe;
using namespace fiscal;
using platform::Currency;

namespace
{

// Section suffixes follow the environment: the H sections answer taHomologacao calls and the P
// section answers taProducao. SP has both plain and _1.00 keys so the cases can tell which was
// picked. PR has only versioned QR keys and MS only a plain one. RJ names the empty SVRS section
// under Usar while keeping its own keys.
constexpr const char *TabelaDeTeste = R"([NFCe_SP_H]
URL-QRCode=http://sp/qr-310
URL-QRCode_1.00=http://sp/qr?x=1
URL-ConsultaNFCe=http://sp/consulta-310
URL-ConsultaNFCe_1.00=http://sp/consulta

[NFCe_RJ_H]
Usar=NFCe_SVRS_H
URL-QRCode=http://rj/qr
URL-ConsultaNFCe=http://rj/consulta
URL-ConsultaNFCe_2.00=http://rj/consulta2

[NFCe_PR_P]
URL-QRCode_1.00=http://pr/qr1
URL-QRCode_2.00=http://pr/qr2?p=

[NFCe_MS_H]
URL-QRCode=http://ms/qr

[NFCe_SVRS_H]
)";

// A key of SP, model 65, emission type 1 (digit 35), and the same key offline (type 9).
const std::string ChaveNormal = "35190511222333000181650010000004561876543210";
const std::string ChaveOffline = "35190511222333000181650010000004569876543210";

// The QR code's parts written out as the published layout builds them, apart from the code
// under test.
std::string hex(const std::string &bytes, bool minusculas)
{
    // Each byte becomes two digits, high nibble first, so a byte of value 0x2D gives "2d", or "2D"
    // when minusculas is false. The unsigned char loop variable keeps c >> 4 within 0..15 for
    // bytes above 127.
    const char *digitos = minusculas ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digitos[c >> 4];
        out += digitos[c & 0xF];
    }
    return out;
}

// SHA1 writes a 20-byte digest, so the result is 40 upper-case hex digits, the spelling
// cHashQRCode takes in the expected URLs.
std::string sha1Hex(const std::string &texto)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(texto.data()), texto.size(), digest);
    return hex(std::string(reinterpret_cast<const char *>(digest), sizeof digest), false);
}

// Each test builds a fresh one, so a token or QR version set in one case cannot reach the next.
// The default IdCSC "1" and the CSC text feed the expected hashes below.
struct Nfce {
    TFisNFe nfe;
    Nfce()
    {
        // The table replaces the web-service parameters, so lookups see only the sections above;
        // CarriedTableAnswersForAnNfeComponent shows what answers without it.
        nfe.Configuracoes().WebServices().Params = danfetest::lines(TabelaDeTeste);
        nfe.Configuracoes().Geral().setIdCSC("1");
        nfe.Configuracoes().Geral().setCSC("CSC-DE-TESTE-123");
    }
};

// The offset written after this time in dhEmi comes from whatever TimeZoneGuard is in force when
// GetURLQRCode runs.
const platform::TDateTime Emissao = platform::encodeDateTime(2019, 5, 10, 14, 22, 31);

} // namespace

TEST(URLConsultaNFCe, LookupKeyFollowsTheQrCodeVersion)
{
    struct Case {
        int cUF;
        double versaoXML;
        TnfVersaoQrCode versaoQR;
        const char *url;
    };
    // SP with layout 4.00 expects the _1.00 entry for both veqr000 and veqr100, and layout 3.10
    // expects the plain entry whatever was asked, matching AjustarVersaoQRCode, which lowers
    // pre-4.00 layouts to veqr000. RJ has no _1.00 entry, so its 4.00/veqr000 case expects the
    // plain key, while veqr200 picks _2.00.
    const Case cases[] = {
        {35, 4.00, veqr000, "http://sp/consulta"},     {35, 4.00, veqr100, "http://sp/consulta"},
        {35, 3.10, veqr000, "http://sp/consulta-310"}, {35, 3.10, veqr200, "http://sp/consulta-310"},
        {33, 4.00, veqr000, "http://rj/consulta"},     {33, 4.00, veqr200, "http://rj/consulta2"},
    };
    for (const Case &c : cases) {
        Nfce t;
        t.nfe.Configuracoes().Geral().VersaoQRCode = c.versaoQR;
        EXPECT_EQ(t.nfe.GetURLConsultaNFCe(c.cUF, taHomologacao, c.versaoXML), c.url)
            << c.cUF << " " << c.versaoXML << " " << c.versaoQR;
    }
}

TEST(URLConsultaNFCe, UnknownStateCodeIsAnEmptyState)
{
    Nfce t;
    try {
        // The expected message speaks of an empty state, so code 99 is treated as no state at all
        // rather than as a state missing from the table.
        t.nfe.GetURLConsultaNFCe(99, taHomologacao, 4.00);
        ADD_FAILURE() << "nothing raised";
    } catch (const EFisDFeException &e) {
        EXPECT_STREQ(e.what(), "UF não pode ser vazia");
    }
}

TEST(URLConsultaNFCe, CarriedTableAnswersForAnNfeComponent)
{
    TFisNFe nfe;
    // No Params are set here, so both environments answer from the table the component carries
    // itself.
    EXPECT_EQ(nfe.GetURLConsultaNFCe(35, taProducao, 4.00), "https://www.nfce.fazenda.sp.gov.br/consulta");
    EXPECT_EQ(nfe.GetURLConsultaNFCe(35, taHomologacao, 4.00),
              "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta");
}

TEST(URLQRCode, VersionOneAgainstAFixedHash)
{
    danfetest::TimeZoneGuard fuso("<-03>3");
    Nfce t;
    // The recipient is trimmed to 12345678909. Currency::fromUnits(1234550) prints as 123.46,
    // since one unit is a ten-thousandth and 123.4550 rounds up. The empty ICMS prints 0.00, and
    // IdCSC "1" is padded to six digits as 000001. The hash is compared as a fixed value, not
    // recomputed.
    EXPECT_EQ(t.nfe.GetURLQRCode(35, taHomologacao, ChaveNormal, " 12345678909 ", Emissao,
                                 Currency::fromUnits(1234550), Currency(), "q2w3E4r5T6y7U8i9O0p=", 4.00),
              "http://sp/qr?x=1&chNFe=35190511222333000181650010000004561876543210&nVersao=100&tpAmb=2"
              "&cDest=12345678909&dhEmi=323031392d30352d31305431343a32323a33312d30333a3030&vNF=123.46"
              "&vICMS=0.00&digVal=713277334534723554367937553869394f30703d&cIdToken=000001"
              "&cHashQRCode=9B1B46A11F0082BAB34790AED86401767F34AC82");
}

TEST(URLQRCode, VersionOneParameters)
{
    struct Case {
        const char *nome;
        const char *fuso;
        const char *offset;
        int cUF;
        double versaoXML;
        const char *destinatario;
        std::string base;
        bool minusculas;
    };
    // The base column is the expected start of the URL. A table entry that already holds ? is
    // followed by &, and one without gets ? appended. minusculas is the expected case of the hex
    // fields: lower for SP and MS, upper for RJ.
    const Case cases[] = {
        {"SP: hexadecimal in lower case, base with ?", "<-03>3", "-03:00", 35, 4.00, "12345678909",
         "http://sp/qr?x=1&", true},
        {"RJ: upper case, ? added", "<-03>3", "-03:00", 33, 4.00, "11222333000181", "http://rj/qr?", false},
        {"MS: lower case", "<-04>4", "-04:00", 50, 4.00, "12345678909", "http://ms/qr?", true},
        {"no recipient: no cDest", "<-03>3", "-03:00", 33, 4.00, "  ", "http://rj/qr?", false},
        {"the computer's own offset goes in", "<+0530>-5:30", "+05:30", 33, 4.00, "", "http://rj/qr?", false},
        {"layout 3.10: key without version", "<-03>3", "-03:00", 35, 3.10, "", "http://sp/qr-310?", true},
    };
    const std::string digest = "Ab+/cD==";
    for (const Case &c : cases) {
        // POSIX TZ strings count positive numbers as behind UTC, so <-03>3 gives -03:00 and
        // <+0530>-5:30 gives +05:30 in dhEmi.
        danfetest::TimeZoneGuard fuso(c.fuso);
        Nfce t;
        t.nfe.Configuracoes().Geral().setIdCSC("987654");
        std::string dest = c.destinatario;
        // For an all-space recipient, find_first_not_of returns npos and the first erase empties
        // the string. find_last_not_of then returns npos, and npos + 1 wraps to 0, so the second
        // erase does nothing. An empty recipient drops cDest.
        dest.erase(0, dest.find_first_not_of(' '));
        dest.erase(dest.find_last_not_of(' ') + 1);

        // fromUnits(100000) and fromUnits(18000) are expected as 10.00 and 1.80. The hashed text
        // runs from chNFe to the token id, followed directly by the CSC with no separator.
        const std::string entrada =
            "chNFe=" + ChaveNormal + "&nVersao=100&tpAmb=2" + (dest.empty() ? "" : "&cDest=" + dest) +
            "&dhEmi=" + hex(std::string("2019-05-10T14:22:31") + c.offset, c.minusculas) +
            "&vNF=10.00&vICMS=1.80&digVal=" + hex(digest, c.minusculas) + "&cIdToken=";
        // The token id 987654 already has six digits, so it goes in unpadded.
        const std::string esperado =
            c.base + entrada + "987654" + "&cHashQRCode=" + sha1Hex(entrada + "987654" + "CSC-DE-TESTE-123");

        EXPECT_EQ(t.nfe.GetURLQRCode(c.cUF, taHomologacao, ChaveNormal, c.destinatario, Emissao,
                                     Currency::fromUnits(100000), Currency::fromUnits(18000), digest,
                                     c.versaoXML),
                  esperado)
            << c.nome;
    }
}

TEST(URLQRCode, VersionTwoOnlineAndOffline)
{
    struct Case {
        const char *nome;
        int cUF;
        TnfTipoAmbiente amb;
        std::string chave;
        std::string base;
        std::string extra; // the offline fields
    };
    const std::string digest = "Ab+/cD==";
    // Version 2 joins its fields with |: key, QR version 2, then environment (1 production, 2
    // homologation). The offline key alone then adds the day of emission (10), the total 12345678
    // units as 1234.57 and the hex digest. Then come the token id and the hash. The id 000042 is
    // expected as 42, leading zeros dropped, unlike version 1's padding.
    const Case cases[] = {
        {"online, base already ends in ?p=", 41, taProducao, ChaveNormal, "http://pr/qr2?p=", ""},
        {"offline: day, total and digest", 41, taProducao, ChaveOffline,
         "http://pr/qr2?p=", "10|1234.57|" + hex(digest, true) + "|"},
        {"online, ?p= added", 50, taHomologacao, ChaveNormal, "http://ms/qr?p=", ""},
        {"offline in upper case", 33, taHomologacao, ChaveOffline,
         "http://rj/qr?p=", "10|1234.57|" + hex(digest, false) + "|"},
    };
    danfetest::TimeZoneGuard fuso("<-03>3");
    for (const Case &c : cases) {
        Nfce t;
        t.nfe.Configuracoes().Geral().VersaoQRCode = veqr200;
        t.nfe.Configuracoes().Geral().setIdCSC("000042");
        // An online case has an empty extra, so the token id follows the environment's bar
        // straight away.
        const std::string entrada = c.chave + "|2|" + (c.amb == taProducao ? "1" : "2") + "|" + c.extra;
        // The hashed text is the joined fields, then the token id, then the CSC, and the hash
        // follows the token id's own bar.
        const std::string esperado = c.base + entrada + "42|" + sha1Hex(entrada + "42" + "CSC-DE-TESTE-123");
        EXPECT_EQ(t.nfe.GetURLQRCode(c.cUF, c.amb, c.chave, "12345678909", Emissao,
                                     Currency::fromUnits(12345678), Currency::fromUnits(18000), digest, 4.00),
                  esperado)
            << c.nome;
    }
}

TEST(URLQRCode, NoTokenNoQrCode)
{
    Nfce t;
    // A CSC of spaces counts as no CSC. Only the phrase is checked, so the wording around it may
    // change.
    t.nfe.Configuracoes().Geral().setCSC("   ");
    try {
        t.nfe.GetURLQRCode(35, taHomologacao, ChaveNormal, "", Emissao, Currency(), Currency(), "x", 4.00);
        ADD_FAILURE() << "a QR code was built without the CSC";
    } catch (const EFisDFeException &e) {
        EXPECT_NE(std::string(e.what()).find("CSC não informado"), std::string::npos) << e.what();
    }
}

TEST(URLQRCode, QrCodeVersionForTheLayout)
{
    TFisNFe nfe;
    struct Case {
        TnfVersaoQrCode pedida;
        TnfVersaoDF layout;
        TnfVersaoQrCode usada;
    };
    // Every layout before 4.00 gives veqr000 whatever was asked. Layout 4.00 turns veqr000 into
    // veqr100 and keeps veqr100 or veqr200 as asked.
    const Case cases[] = {
        {veqr000, ve200, veqr000}, {veqr200, ve310, veqr000}, {veqr100, ve300, veqr000},
        {veqr000, ve400, veqr100}, {veqr100, ve400, veqr100}, {veqr200, ve400, veqr200},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nfe.AjustarVersaoQRCode(c.pedida, c.layout), c.usada) << c.pedida << " " << c.layout;
}

TEST(ChaveContingencia, BuiltFromTheDocumentWithItsCheckDigit)
{
    // The check digit written out: weights 43298765432987654329876543298765432 over 35 digits.
    auto digito = [](const std::string &chave) {
        // Only digits are weighted, so separators are skipped. A weighted sum of 101 leaves 101 %
        // 11 = 2 and gives 11 - 2 = 9, while sums leaving 0 or 1 give 0.
        const std::string pesos = "43298765432987654329876543298765432";
        std::string digitos;
        for (char ch : chave)
            if (std::isdigit(static_cast<unsigned char>(ch)))
                digitos += ch;
        // Fewer than 35 digits give 0 instead of indexing past the string;
        // TooFewDigitsGiveCheckDigitZero expects the same of the code under test.
        if (digitos.size() < 35)
            return 0;
        int soma = 0;
        for (std::size_t i = 0; i < 35; ++i)
            soma += (digitos[i] - '0') * (pesos[i] - '0');
        const int resto = soma % 11;
        return resto <= 1 ? 0 : 11 - resto;
    };

    struct Case {
        const char *nome;
        const char *ufDest;
        int cMunDest;
        int cMunEmit;
        TnfTipoNFe tpNF;
        TnfTipoEmissao tpEmis;
        const char *cnpjcpf;
        std::int64_t vNF, vICMS, vST;
        std::string semDigito;
    };
    // Each expected key reads: state code, emission-type digit, recipient CNPJ or CPF padded to
    // 14, total in cents padded to 14, an ICMS flag and an ST flag (1 when the value is non-zero,
    // else 2), and the day. 1234550 units is 123.455, rounded to 12346 cents. Outgoing takes 35
    // from the recipient's 3550308, incoming 41 from the issuer's 4106902, and an EX recipient
    // gives 99.
    const Case cases[] = {
        {"outgoing, contingency", "SP", 3550308, 4106902, tnSaida, teContingencia, "11222333000181", 1234550,
         18000, 0,
         "35"
         "2"
         "11222333000181"
         "00000000012346"
         "1"
         "2"
         "07"},
        {"incoming takes the issuer's municipality", "SP", 3550308, 4106902, tnEntrada, teFSDA, "12345678909",
         100, 0, 5000,
         "41"
         "5"
         "00012345678909"
         "00000000000001"
         "2"
         "1"
         "07"},
        {"foreign recipient", "EX", 9999999, 3550308, tnSaida, teSVCAN, "", 990000, 0, 0,
         "99"
         "6"
         "00000000000000"
         "00000000009900"
         "2"
         "2"
         "07"},
        {"normal emission writes 0", "RJ", 3304557, 3550308, tnSaida, teNormal, "11222333000181", 100000, 0,
         0,
         "33"
         "0"
         "11222333000181"
         "00000000001000"
         "2"
         "2"
         "07"},
        {"SVC-RS", "RJ", 3304557, 3550308, tnSaida, teSVCRS, "11222333000181", 100000, 0, 0,
         "33"
         "7"
         "11222333000181"
         "00000000001000"
         "2"
         "2"
         "07"},
    };
    TFisNFe nfe;
    for (const Case &c : cases) {
        TNFe doc;
        doc.Dest.EnderDest.UF = c.ufDest;
        doc.Dest.EnderDest.cMun = c.cMunDest;
        doc.Emit.EnderEmit.cMun = c.cMunEmit;
        doc.Ide.tpNF = c.tpNF;
        // The cases expect digit 2 for teContingencia, 5 for teFSDA, 6 for teSVCAN, 7 for teSVCRS
        // and 0 for teNormal.
        doc.Ide.tpEmis = c.tpEmis;
        // The 7th of the month gives the closing 07 of every case. The time of day does not enter
        // the key.
        doc.Ide.dEmi = platform::encodeDateTime(2019, 5, 7, 10, 0, 0);
        doc.Dest.CNPJCPF = c.cnpjcpf;
        doc.Total.ICMSTot.vNF = Currency::fromUnits(c.vNF);
        doc.Total.ICMSTot.vICMS = Currency::fromUnits(c.vICMS);
        doc.Total.ICMSTot.vST = Currency::fromUnits(c.vST);

        const std::string chave = nfe.GerarChaveContingencia(doc);
        // 35 digits plus the check digit. The assertion stops the case here, so a key of the wrong
        // width is reported by its size first.
        ASSERT_EQ(chave.size(), 36u) << c.nome;
        EXPECT_EQ(chave, c.semDigito + std::to_string(digito(c.semDigito))) << c.nome;
    }
}

TEST(ChaveContingencia, TooFewDigitsGiveCheckDigitZero)
{
    TFisNFe nfe;
    TNFe doc;
    doc.Ide.tpNF = tnSaida;
    doc.Dest.EnderDest.cMun = 0; // one digit for the state: 34 digits in all
    doc.Ide.dEmi = platform::encodeDateTime(2019, 5, 7, 10, 0, 0);
    // With no other fields set, the short key still gets a closing check digit, and it is 0, as
    // the lambda gives for fewer than 35 digits.
    const std::string chave = nfe.GerarChaveContingencia(doc);
    EXPECT_EQ(chave.size(), 35u);
    EXPECT_EQ(chave.back(), '0');
}
