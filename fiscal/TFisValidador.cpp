/*
 * Validates a document number by its kind. setDocumento keeps the raw text and resets the message.
 * Validar cleans it with LimpaDocto and runs the check of its kind, which writes fsMsgErro and
 * fsDigitoCalculado through the shared TFisCalcDigito. A failure is then reported by callback and,
 * optionally, by exception. Formatar cleans the raw text again and hands it to the mask of its
 * kind in FisValidador.
 */
#include "fiscal/TFisValidador.h"

#include "fiscal/FisUtil.h"
#include "fiscal/FisValidador.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace fiscal {

using namespace platform;

namespace {

const char *nameOf(TFisValTipoDocto kind)
{
    switch (kind) {
    case docCPF:
        return "CPF";
    case docCNPJ:
        return "CNPJ";
    case docUF:
        return "UF";
    case docInscEst:
        return "Inscrição Estadual";
    case docNumCheque:
        return "Número de Cheque";
    case docPIS:
        return "PIS";
    case docCEP:
        return "CEP";
    case docCartaoCredito:
        return "Número de Cartão";
    case docSuframa:
        return "SUFRAMA";
    case docGTIN:
        return "GTIN";
    case docRenavam:
        return "Renavam";
    case docEmail:
        return "E-Mail";
    case docCNH:
        return "Carteira Nacional de Habilitação";
    case docPrefixoGTIN:
        return "Prefixo do Código GTIN";
    }
    // Reached only by a value outside the enumeration, as every listed kind returns above.
    return "Documento";
}

bool isKnownKind(TFisValTipoDocto kind)
{
    // Relies on docCPF being the first enumerator and docPrefixoGTIN the last.
    return kind >= docCPF && kind <= docPrefixoGTIN;
}

} // namespace

void TFisValidador::setDocumento(const std::string &value)
{
    // Setting the same text keeps the last message and the calculated digit of Validar.
    if (value == fsDocumento)
        return;
    fsDocumento = value;
    fsMsgErro = "Função Validar não foi chamada";
    fsDigitoCalculado.clear();
    fsDocto = LimpaDocto(value);
}

std::string TFisValidador::MsgErro() const
{
    return FisUtil::FisStr(fsMsgErro);
}

std::string TFisValidador::LimpaDocto(const std::string &AString) const
{
    if (fsTipoDocto == docEmail)
        return trim(AString);
    std::string kept;
    std::size_t i = 0;
    while (i < AString.size()) {
        const std::size_t start = i;
        // Steps over one whole UTF-8 character, so a multibyte character listed in IgnorarChar is
        // dropped whole rather than byte by byte.
        utf8Next(AString, i);
        const std::string_view character(AString.data() + start, i - start);
        if (fsIgnorarChar.find(character) == std::string::npos)
            kept.append(character);
    }
    return trim(asciiUpper(kept));
}

bool TFisValidador::Validar()
{
    fsMsgErro.clear();
    fsDocto = LimpaDocto(fsDocumento);
    fsDigitoCalculado.clear();

    // An empty cleaned document passes outright with PermiteVazio; otherwise it only sets the
    // message and skips the kind's check.
    if (fsDocto.empty()) {
        if (fsPermiteVazio)
            return true;
        fsMsgErro = std::string(nameOf(fsTipoDocto)) + " não pode ser vazio.";
    }
    if (fsMsgErro.empty()) {
        // Raised regardless of RaiseExcept, and before OnMsgErro is called.
        if (!isKnownKind(fsTipoDocto))
            throw Exception("Tipo de documento informado inválido!");
        switch (fsTipoDocto) {
        case docCPF:
            ValidarCPF();
            break;
        case docCNPJ:
            ValidarCNPJ();
            break;
        case docNumCheque:
            ValidarCheque();
            break;
        default:
            NaoSuportado();
            break;
        }
    }
    if (fsMsgErro.empty())
        return true;
    // The callback runs before the exception, so it sees every failure even when RaiseExcept
    // throws.
    if (fsOnMsgErro)
        fsOnMsgErro(fsMsgErro);
    if (fsRaiseExcept)
        throw Exception(FisUtil::FisStr(fsMsgErro));
    return false;
}

void TFisValidador::ValidarCPF()
{
    // With AjustarTamanho, "123" becomes "00000000123" before the length check.
    if (fsAjustarTamanho)
        fsDocto = FisUtil::PadLeft(fsDocto, 11, U'0');
    if (fsDocto.size() != 11 || !FisUtil::StrIsNumber(fsDocto)) {
        fsMsgErro = "CPF deve ter 11 dígitos. (Apenas números)";
        return;
    }
    // Here fsDocto is 11 digits, and every 11-character window that crosses a dot holds the dot,
    // so only the ten all-same-digit numbers match.
    if (pos(fsDocto, "11111111111.22222222222.33333333333.44444444444.55555555555.66666666666.77777777777."
                     "88888888888.99999999999.00000000000") > 0) {
        fsMsgErro = "CPF inválido !";
        return;
    }
    // Weights 2 to 11 from the right: the nine base digits use 2 to 10 for the first check digit,
    // and those ten digits use 2 to 11 for the second.
    fsModulo.setMultiplicadorInicial(2);
    fsModulo.setMultiplicadorFinal(11);
    fsModulo.setFormulaDigito(frModulo11);
    fsModulo.setDocumento(fsDocto.substr(0, 9));
    fsModulo.Calcular();
    const char first = static_cast<char>('0' + fsModulo.DigitoFinal());
    fsModulo.setDocumento(fsDocto.substr(0, 9) + first);
    fsModulo.Calcular();
    const char second = static_cast<char>('0' + fsModulo.DigitoFinal());
    fsDigitoCalculado = std::string{first, second};
    if (first != fsDocto[9] || second != fsDocto[10]) {
        fsMsgErro = "CPF inválido.";
        if (fsExibeDigitoCorreto)
            fsMsgErro += ".. Dígito calculado: " + fsDigitoCalculado;
    }
}

void TFisValidador::ValidarCNPJ()
{
    if (fsAjustarTamanho)
        fsDocto = FisUtil::PadLeft(fsDocto, 14, U'0');
    if (fsDocto.size() != 14 || !FisUtil::StrIsNumber(fsDocto)) {
        fsMsgErro = "CNPJ deve ter 14 dígitos. (Apenas números)";
        return;
    }
    if (fsDocto == "00000000000000") {
        fsMsgErro = "CNPJ inválido.";
        return;
    }
    // Weights 2 to 9 restarting at 2: the twelve base digits use 2..9 then 2..5 from the right,
    // and the thirteen use 2..9 then 2..6.
    fsModulo.CalculoPadrao();
    fsModulo.setDocumento(fsDocto.substr(0, 12));
    fsModulo.Calcular();
    const char first = static_cast<char>('0' + fsModulo.DigitoFinal());
    fsModulo.setDocumento(fsDocto.substr(0, 12) + first);
    fsModulo.Calcular();
    const char second = static_cast<char>('0' + fsModulo.DigitoFinal());
    fsDigitoCalculado = std::string{first, second};
    if (first != fsDocto[12] || second != fsDocto[13]) {
        fsMsgErro = "CNPJ inválido.";
        if (fsExibeDigitoCorreto)
            fsMsgErro += ".. Digito calculado: " + fsDigitoCalculado;
    }
}

void TFisValidador::ValidarCheque()
{
    if (!FisUtil::StrIsNumber(fsDocto)) {
        fsMsgErro = "Digite apenas os números do Cheque";
        return;
    }
    fsModulo.CalculoPadrao();
    // The last character is the check digit and the rest is weighed 2 to 9, modulo 11; a one-digit
    // number weighs an empty text, so its digit must be 0.
    fsModulo.setDocumento(fsDocto.substr(0, fsDocto.size() - 1));
    fsModulo.Calcular();
    fsDigitoCalculado = intToStr(fsModulo.DigitoFinal());
    if (fsDigitoCalculado != fsDocto.substr(fsDocto.size() - 1)) {
        fsMsgErro = "Número de Cheque inválido.";
        if (fsExibeDigitoCorreto)
            fsMsgErro += ".. Dígito correto: " + fsDigitoCalculado;
    }
}

void TFisValidador::NaoSuportado()
{
    // This system never checks these kinds; saying "valid" without a check would be a lie.
    fsMsgErro = "Validação de " + std::string(nameOf(fsTipoDocto)) + " não suportada.";
}

std::string TFisValidador::Formatar()
{
    // Formats the raw Documento cleaned afresh, not DoctoValidado, so the padding from
    // AjustarTamanho is not applied.
    const std::string value = LimpaDocto(fsDocumento);
    switch (fsTipoDocto) {
    case docCPF:
        return FisValidador::FormatarCPF(value);
    case docCNPJ:
        return FisValidador::FormatarCNPJ(value);
    case docInscEst:
        return FisValidador::FormatarIE(value, fsComplemento);
    case docNumCheque:
        return FisValidador::FormatarCheque(value);
    case docPIS:
        return FisValidador::FormatarPIS(value);
    case docCEP:
        return FisValidador::FormatarCEP(value);
    case docSuframa:
        return FisValidador::FormatarSUFRAMA(value);
    default:
        // Kinds without a mask come back cleaned but unformatted.
        return value;
    }
}

} // namespace fiscal
