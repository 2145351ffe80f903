/*
 * Implements the NF-e/NFC-e component. It builds its own settings through a factory handed to the
 * base, owns the document collection, event batch and voiding document, and keeps a two-way link
 * to one DANFE report that all print calls go through. The service-table lookups take model,
 * state, environment and layout from the settings, using the SVC authoriser in place of the state
 * in those contingency modes. GetURLQRCode and GerarChaveContingencia build the NFC-e QR-code text
 * and the contingency key from document values, and both round amounts with centavos.
 */
#include "danfe/TFisNFe.h"

#include "danfe/FisNFeServicos.h"
#include "danfe/TFisDFeDANFeReport.h"
#include "fiscal/EFisDFeException.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfAuxiliar.h"
#include "fiscal/nfNFe.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

namespace danfe
{

namespace
{

std::unique_ptr<TConfiguracoes> createConfiguracoesNFe(TFisDFe &owner)
{
    // Passed to the TFisDFe constructor so the base holds a TConfiguracoesNFe, which the
    // Configuracoes accessors later static_cast back to.
    return std::make_unique<TConfiguracoesNFe>(&owner);
}

// Whole cents of an amount, rounded half away from zero from its four decimals.
std::int64_t centavos(platform::Currency valor)
{
    const std::int64_t unidades = valor.units();
    // Integer division truncates toward zero, so resto keeps the amount's sign: 12.3456 has 123456
    // units, giving 1234 and 56, which rounds up to 1235; -12.3456 gives -1234 and -56, which
    // rounds to -1235.
    std::int64_t inteiros = unidades / 100;
    const std::int64_t resto = unidades % 100;
    if (resto >= 50)
        ++inteiros;
    else if (resto <= -50)
        --inteiros;
    return inteiros;
}

// An amount with exactly two decimals and a point, rounded half away from zero from its four.
std::string valorComDuasCasas(platform::Currency valor)
{
    const std::int64_t total = centavos(valor);
    const bool negativo = total < 0;
    // The sign is split off so the cents are padded on the magnitude: 1235 becomes "12.35" and -5
    // becomes "-0.05".
    const std::int64_t absoluto = negativo ? -total : total;
    return std::string(negativo ? "-" : "") + platform::intToStr(absoluto / 100) + "." +
           fiscal::FisUtil::IntToStrZero(absoluto % 100, 2);
}

} // namespace

TFisNFe::TFisNFe() : TFisDFe(createConfiguracoesNFe)
{
    // The base could not ask this kind for its namespace while it was being built.
    SSL().NameSpaceURI = GetNameSpaceURI();
    FNotasFiscais = std::make_unique<TNotasFiscais>(*this);
    FEventoNFe = std::make_unique<fiscal::TEventoNFe>();
    FInutNFe = std::make_unique<fiscal::TinutNFe>();
}

TFisNFe::~TFisNFe()
{
    // Unlinking on destruction clears the report's pointer back to this component before the
    // component goes away.
    setDANFE(nullptr);
}

void TFisNFe::setDANFE(TFisDFeDANFeReport *Value)
{
    // A repeated pointer returns at once; if the report's setFisNFe calls back here with the same
    // report, this return ends the round trip.
    if (Value == FDANFE)
        return;
    TFisDFeDANFeReport *anterior = FDANFE;
    FDANFE = Value;
    // The old report is unlinked only while it still points to this component, so a report already
    // moved to another component keeps that link.
    if (anterior != nullptr && anterior->FisNFe() == this)
        anterior->setFisNFe(nullptr);
    if (Value != nullptr)
        Value->setFisNFe(this);
}

void TFisNFe::ImprimirEvento()
{
    // Each print call needs a linked report; the event and voiding prints pass nullptr to the
    // report's print methods.
    if (FDANFE == nullptr)
        GerarException("Componente DANFE não associado.");
    else
        FDANFE->ImprimirEVENTO(nullptr);
}

void TFisNFe::ImprimirEventoPDF()
{
    if (FDANFE == nullptr)
        GerarException("Componente DANFE não associado.");
    else
        FDANFE->ImprimirEVENTOPDF(nullptr);
}

void TFisNFe::ImprimirInutilizacao()
{
    if (FDANFE == nullptr)
        GerarException("Componente DANFE não associado.");
    else
        FDANFE->ImprimirINUTILIZACAO(nullptr);
}

void TFisNFe::ImprimirInutilizacaoPDF()
{
    if (FDANFE == nullptr)
        GerarException("Componente DANFE não associado.");
    else
        FDANFE->ImprimirINUTILIZACAOPDF(nullptr);
}

std::string TFisNFe::GetNomeModeloDFe() const
{
    return fiscal::ModeloDFToPrefixo(Configuracoes().Geral().ModeloDF());
}

std::string TFisNFe::GetNameSpaceURI() const
{
    return "http://www.portalfiscal.inf.br/nfe";
}

std::string TFisNFe::NomeServicoToNomeSchema(const std::string &NomeServico)
{
    bool ok = false;
    const fiscal::TLayOut layOut = ServicoToLayOut(ok, NomeServico);
    // An unknown service name leaves ok false and yields an empty schema name.
    return ok ? SchemaNFeToStr(LayOutToSchema(layOut)) : std::string();
}

void TFisNFe::LerServicoDeParams(fiscal::TLayOut LayOutServico, double &Versao, std::string &URL,
                                 std::string &Servico, std::string &SoapAction)
{
    const TConfiguracoesNFe &c = Configuracoes();
    Versao = fiscal::VersaoDFToDbl(c.Geral().VersaoDF);
    std::string uf = c.WebServices().UF();
    // In SVC-AN or SVC-RS emission, the lookup uses that contingency authoriser's name in place of
    // the configured state.
    if (c.Geral().FormaEmissao == fiscal::teSVCAN)
        uf = "SVC-AN";
    else if (c.Geral().FormaEmissao == fiscal::teSVCRS)
        uf = "SVC-RS";
    // URL is cleared, and Versao already holds the configured layout version, before the table
    // lookup runs.
    URL.clear();
    LerServicoDeParams(GetNomeModeloDFe(), uf, c.WebServices().Ambiente, LayOutToServico(LayOutServico),
                       Versao, URL, Servico, SoapAction);
}

std::string TFisNFe::LerVersaoDeParams(fiscal::TLayOut LayOutServico)
{
    const TConfiguracoesNFe &c = Configuracoes();
    const double versao =
        LerVersaoDeParams(GetNomeModeloDFe(), c.WebServices().UF(), c.WebServices().Ambiente,
                          LayOutToServico(LayOutServico), fiscal::VersaoDFToDbl(c.Geral().VersaoDF));
    // Written with a point and two decimals: 4 gives "4.00".
    return fiscal::FisUtil::FloatToString(versao, '.', "0.00");
}

fiscal::TnfVersaoQrCode TFisNFe::AjustarVersaoQRCode(fiscal::TnfVersaoQrCode AVersaoQRCode,
                                                     fiscal::TnfVersaoDF AVersaoXML) const
{
    if (AVersaoXML <= fiscal::ve310)
        return fiscal::veqr000;
    return AVersaoQRCode == fiscal::veqr200 ? fiscal::veqr200 : fiscal::veqr100;
}

std::string TFisNFe::GetURLConsultaNFCe(int CUF, fiscal::TnfTipoAmbiente TipoAmbiente, double Versao)
{
    bool ok = false;
    const fiscal::TnfVersaoDF versaoXML = fiscal::DblToVersaoDF(ok, Versao);
    const fiscal::TnfVersaoQrCode versaoQRCode =
        AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode, versaoXML);
    return LerURLDeParams("NFCe", fiscal::CUFtoUF(CUF), TipoAmbiente, "URL-ConsultaNFCe",
                          fiscal::VersaoQrCodeToDbl(versaoQRCode));
}

std::string TFisNFe::GetURLQRCode(int CUF, fiscal::TnfTipoAmbiente TipoAmbiente, const std::string &AChaveNFe,
                                  const std::string &Destinatario, platform::TDateTime DataHoraEmissao,
                                  platform::Currency ValorTotalNF, platform::Currency ValorTotalICMS,
                                  const std::string &DigestValue, double Versao)
{
    using fiscal::FisUtil::AsciiToHex;
    const TGeralConfNFe &geral = Configuracoes().Geral();

    bool ok = false;
    const fiscal::TnfVersaoDF versaoXML = fiscal::DblToVersaoDF(ok, Versao);
    const fiscal::TnfVersaoQrCode versaoQRCode = AjustarVersaoQRCode(geral.VersaoQRCode, versaoXML);
    const std::string urlUF = LerURLDeParams("NFCe", fiscal::CUFtoUF(CUF), TipoAmbiente, "URL-QRCode",
                                             fiscal::VersaoQrCodeToDbl(versaoQRCode));

    // Only the digits of the key go into the QR text; the recipient is trimmed, and version 1
    // leaves out cDest when it is blank.
    const std::string idNFe = fiscal::FisUtil::OnlyNumber(AChaveNFe);
    const std::string cDest = platform::trim(Destinatario);

    // The issue date and the UTC offset for the state's code are joined, then hex-encoded as
    // ASCII, as is the digest.
    std::string sdhEmi_HEX =
        AsciiToHex(fiscal::nfAuxiliar::DateTimeTodh(DataHoraEmissao) +
                   fiscal::nfAuxiliar::GetUTC(fiscal::nfAuxiliar::CodigoParaUF(CUF), DataHoraEmissao));
    std::string sdigVal_HEX = AsciiToHex(DigestValue);
    // For these three state codes the hex digits are lower-cased; other states keep AsciiToHex's
    // case.
    if (CUF == 35 || CUF == 41 || CUF == 50) {
        sdhEmi_HEX = platform::asciiLower(sdhEmi_HEX);
        sdigVal_HEX = platform::asciiLower(sdigVal_HEX);
    }

    // Without the token the hash proves nothing: an authority rejects such a QR code, and a
    // receipt printed with it would look valid to the cashier.
    const std::string cCSC = geral.CSC();
    if (cCSC.empty())
        throw fiscal::EFisDFeException("CSC não informado: sem o Código de Segurança do Contribuinte (CSC) e "
                                       "o seu identificador (IdCSC), fornecidos pela SEFAZ, o QR Code da "
                                       "NFC-e não pode ser gerado");

    int idCSC = 0;
    // A blank or non-numeric IdCSC counts as 0; version 1 pads it to six digits ("1" becomes
    // "000001"), while version 2 writes it bare.
    if (!platform::tryStrToInt(platform::trim(geral.IdCSC()), idCSC))
        idCSC = 0;
    const std::string cIdCSC = versaoQRCode < fiscal::veqr200 ? fiscal::nfAuxiliar::IntToStrZero(idCSC, 6)
                                                              : platform::intToStr(idCSC);

    const std::string sNF = valorComDuasCasas(ValorTotalNF);
    const std::string sICMS = valorComDuasCasas(ValorTotalICMS);

    std::string sEntrada;
    // Version 1 is a query string ending in cIdToken=, so the CSC id follows directly; version 2
    // is a pipe-separated list whose last field is the CSC id.
    if (versaoQRCode < fiscal::veqr200) {
        sEntrada = "chNFe=" + idNFe + "&nVersao=100&tpAmb=" + fiscal::TpAmbToStr(TipoAmbiente);
        if (!cDest.empty())
            sEntrada += "&cDest=" + cDest;
        sEntrada += "&dhEmi=" + sdhEmi_HEX + "&vNF=" + sNF + "&vICMS=" + sICMS + "&digVal=" + sdigVal_HEX +
                    "&cIdToken=";
    } else {
        sEntrada = idNFe + "|" + fiscal::VersaoQrCodeToStr(versaoQRCode) + "|" +
                   fiscal::TpAmbToStr(TipoAmbiente) + "|";
        // Version 2 adds the issue day, the total and the digest only when the key's emission type
        // is 9.
        if (fiscal::nfAuxiliar::ExtrairTipoEmissaoChaveAcesso(idNFe) == 9) {
            const platform::DateParts dia = platform::decodeDate(DataHoraEmissao);
            sEntrada += fiscal::FisUtil::IntToStrZero(dia.day, 2) + "|" + sNF + "|" + sdigVal_HEX + "|";
        }
    }

    // The hash covers the text, the CSC id and the CSC itself; the CSC is never placed in the
    // returned URL.
    const std::string cHashQRCode = AsciiToHex(platform::sha1(sEntrada + cIdCSC + cCSC));

    if (versaoQRCode < fiscal::veqr200)
        return urlUF + (urlUF.find('?') != std::string::npos ? "&" : "?") + sEntrada + cIdCSC +
               "&cHashQRCode=" + cHashQRCode;
    // A state URL that already contains ?p= gets the text appended directly.
    return urlUF + (urlUF.find("?p=") != std::string::npos ? "" : "?p=") + sEntrada + cIdCSC + "|" +
           cHashQRCode;
}

std::string TFisNFe::GerarChaveContingencia(const fiscal::TNFe &FNFe) const
{
    using fiscal::FisUtil::Poem_Zeros;
    // A recipient state of EX marks a foreign buyer: the region digits become 99 and the document
    // number becomes fourteen zeros.
    const bool estrangeiro = FNFe.Dest.EnderDest.UF == "EX";

    std::string chave;
    if (estrangeiro)
        chave = "99";
    else {
        // For outgoing documents the recipient's municipality gives the first two digits;
        // otherwise the issuer's does.
        const int cMun =
            FNFe.Ide.tpNF == fiscal::tnSaida ? FNFe.Dest.EnderDest.cMun : FNFe.Emit.EnderEmit.cMun;
        chave = platform::intToStr(cMun).substr(0, 2);
    }

    // Only these four emission types write their own code digit; every other type writes 0.
    switch (FNFe.Ide.tpEmis) {
    case fiscal::teContingencia:
    case fiscal::teFSDA:
    case fiscal::teSVCAN:
    case fiscal::teSVCRS:
        chave += fiscal::TpEmisToStr(FNFe.Ide.tpEmis);
        break;
    default:
        chave += "0";
        break;
    }

    // The key is 2 region digits, 1 emission digit, 14 document digits, 14 digits of the total in
    // cents, the ICMS and ST flags (1 when non-zero, 2 when zero) and 2 day digits, 35 in all,
    // before the check digit.
    chave += estrangeiro ? std::string(14, '0') : Poem_Zeros(FNFe.Dest.CNPJCPF, 14);
    chave += Poem_Zeros(centavos(FNFe.Total.ICMSTot.vNF), 14);
    chave += FNFe.Total.ICMSTot.vICMS.units() != 0 ? "1" : "2";
    chave += FNFe.Total.ICMSTot.vST.units() != 0 ? "1" : "2";
    chave += fiscal::FisUtil::IntToStrZero(platform::decodeDate(FNFe.Ide.dEmi).day, 2);

    static constexpr std::string_view pesos = "43298765432987654329876543298765432";
    const std::string digitos = fiscal::FisUtil::OnlyNumber(chave);
    int digito = 0;
    // Modulo 11 over the weighted digits: a remainder of 0 or 1 gives 0, otherwise 11 minus the
    // remainder, so a sum of 101 leaves 2 and gives 9; a key with fewer than 35 digits keeps 0.
    if (digitos.size() >= pesos.size()) {
        int soma = 0;
        for (std::size_t i = 0; i < pesos.size(); ++i)
            soma += (digitos[i] - '0') * (pesos[i] - '0');
        const int resto = soma % 11;
        digito = resto <= 1 ? 0 : 11 - resto;
    }
    return chave + platform::intToStr(digito);
}

} // namespace danfe
