/*
 * Builds the 44-digit access key and the printed forms of keys and document numbers, and tests XML
 * for a signature element. GerarChaveAcesso joins zero-padded fields through FisUtil and appends
 * the FisValidador::Modulo11 result. Every random code comes from one generator shared across
 * calls.
 */
#include "fiscal/FisDFeUtil.h"

#include "fiscal/EFisDFeException.h"
#include "fiscal/FisUtil.h"
#include "fiscal/FisValidador.h"
#include "platform/DateFormat.h"
#include "platform/Text.h"

#include <chrono>
#include <cstring>
#include <random>

namespace fiscal::FisDFeUtil {

using namespace platform;

namespace {

// Seeded from the steady clock on the first call only; the range 1..99999998 always fits the
// 8-digit code field.
int randomCode()
{
    static std::mt19937 generator(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> draw(1, 99999998);
    return draw(generator);
}

} // namespace

std::string GerarChaveAcesso(int AUF, TDateTime ADataEmissao, std::string_view ACNPJ, int ASerie, int ANumero,
                             int AtpEmi, int ACodigo, int AModelo)
{
    // -1 and 0 both ask for a random code, -2 forces 0, and positive codes are used as given.
    if (ACodigo < -2)
        throw EFisDFeException("Código Numérico inválido, Chave não Gerada");
    int code = ACodigo;
    if (ACodigo == -1 || ACodigo == 0)
        code = randomCode();
    else if (ACodigo == -2)
        code = 0;
    // When each part fits its width, the fields give 2+4+14+2+3+9+1+8 = 43 digits, and the check
    // digit makes 44. The CNPJ keeps only its digits before padding, so punctuated input works.
    const std::string key = FisUtil::Poem_Zeros(AUF, 2) + formatDateTime("YYMM", ADataEmissao) +
                            FisUtil::PadLeft(FisUtil::OnlyNumber(ACNPJ), 14, U'0') +
                            FisUtil::Poem_Zeros(AModelo, 2) + FisUtil::Poem_Zeros(ASerie, 3) +
                            FisUtil::Poem_Zeros(ANumero, 9) + FisUtil::Poem_Zeros(AtpEmi, 1) +
                            FisUtil::Poem_Zeros(code, 8);
    return key + FisValidador::Modulo11(key, 2, 9);
}

std::string FormatarChaveAcesso(std::string_view AValue)
{
    const std::string digits = FisUtil::OnlyNumber(AValue);
    std::string r;
    // Non-digits are dropped first and groups run from the left, so "1234567890" gives "1234 5678
    // 90".
    for (std::size_t i = 0; i < digits.size(); i += 4) {
        if (!r.empty())
            r += ' ';
        r += digits.substr(i, 4);
    }
    return r;
}

std::string FormatarNumeroDocumentoFiscal(std::string_view AValue)
{
    const std::string s = FisUtil::Poem_Zeros(AValue, 9);
    // utf8Copy is 1-based: characters 1-3, 4-6 and 7-9 of the padded text, so 456 becomes
    // 000.000.456.
    return utf8Copy(s, 1, 3) + "." + utf8Copy(s, 4, 3) + "." + utf8Copy(s, 7, 3);
}

bool XmlEstaAssinado(std::string_view AXML)
{
    // "<signature" in any letter case, without a lower-cased copy of a whole document. The
    // usual spelling is found by a fast search first, from the end backwards a stretch at a
    // time: a document's signature closes it, before the protocol only.
    static constexpr std::size_t trecho = 4096;
    static constexpr std::string_view assinatura = "ignature";
    // With 10000 bytes the stretches start at 5904, 1808 and 0, each searched 7 bytes past its
    // end.
    for (std::size_t fim = AXML.size(); fim > 0;) {
        const std::size_t inicio = fim > trecho ? fim - trecho : 0;
        // A spelling that begins in the stretch may end past it.
        const std::size_t ate = std::min(AXML.size(), fim + assinatura.size() - 1);
        for (std::size_t de = inicio; de < ate;) {
            const void *p = memmem(AXML.data() + de, ate - de, assinatura.data(), assinatura.size());
            if (p == nullptr)
                break;
            const auto i = static_cast<std::size_t>(static_cast<const char *>(p) - AXML.data());
            if (i >= 2 && AXML[i - 2] == '<' && (AXML[i - 1] == 'S' || AXML[i - 1] == 's'))
                return true;
            de = i + 1;
        }
        fim = inicio;
    }
    static constexpr std::string_view tag = "signature";
    // Reached only when the fast pass finds nothing; OR 0x20 folds letter case, so "<SIGNATURE" is
    // found here.
    for (std::size_t i = AXML.find('<'); i != std::string_view::npos; i = AXML.find('<', i + 1)) {
        if (AXML.size() - i - 1 < tag.size())
            return false;
        std::size_t k = 0;
        while (k < tag.size() && (AXML[i + 1 + k] | 0x20) == tag[k])
            ++k;
        if (k == tag.size())
            return true;
    }
    return false;
}

} // namespace fiscal::FisDFeUtil
