/*
 * Parses and checks the 44-digit access key. numberingOfKey slices it into cUF, emitter CNPJ,
 * model, series and number, and checkDigitRight recomputes its last digit. keyNames compares both
 * with the document's own numbering, and disagreements words each difference for a message.
 * NFeKeys::isOf accepts a document only when its key and, if it has a protocol, the protocol's key
 * match the key asked for.
 */
#include "fiscal/NFeKeys.h"

#include "fiscal/FisUtil.h"
#include "fiscal/nfAuxiliar.h"
#include "fiscal/nfNFe.h"

#include <algorithm>

namespace fiscal
{

namespace
{

// No checks here: callers pass digit-only slices of at most 9 digits, so 999999999 is the largest
// value and fits in int32.
std::int32_t numero(std::string_view digitos)
{
    std::int32_t valor = 0;
    for (const char c : digitos)
        valor = valor * 10 + (c - '0');
    return valor;
}

} // namespace

std::optional<NFeNumbering> numberingOfKey(std::string_view key)
{
    // Anything but exactly 44 ASCII digits is refused, including keys written with spaces or a
    // prefix.
    if (key.size() != 44 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Digits 0-1 are cUF, 2-5 are not read, 6-19 are the CNPJ kept as text with its leading zeros,
    // 20-21 the model, 22-24 the series and 25-33 the number.
    return NFeNumbering{numero(key.substr(0, 2)), std::string(key.substr(6, 14)), numero(key.substr(20, 2)),
                        numero(key.substr(22, 3)), numero(key.substr(25, 9))};
}

std::string keyCnpj(std::string_view cnpjOrCpf)
{
    const std::string digitos = FisUtil::OnlyNumber(cnpjOrCpf);
    // A CPF "123.456.789-01" becomes "12345678901" and then "00012345678901"; an empty result
    // stays empty, and 14 or more digits are kept as they are.
    return digitos.empty() || digitos.size() >= 14 ? digitos
                                                   : std::string(14 - digitos.size(), '0') + digitos;
}

bool checkDigitRight(std::string_view key)
{
    int digito = -1;
    // The digit is computed from the first 43 digits and compared with the 44th; a failing
    // GerarDigito gives false.
    return numberingOfKey(key) && nfAuxiliar::GerarDigito(digito, key.substr(0, 43)) &&
           digito == key[43] - '0';
}

bool keyNames(std::string_view key, const OwnNFe &own)
{
    const std::optional<NFeNumbering> k = numberingOfKey(key);
    // An own cUF of 0 accepts any UF and an unset series accepts any series; the CNPJ is compared
    // after padding to 14 digits.
    return k && checkDigitRight(key) && (own.cUF == 0 || k->cUF == own.cUF) && k->cnpj == keyCnpj(own.cnpj) &&
           k->model == own.model && (!own.series || k->series == *own.series) && k->number == own.number;
}

std::vector<std::string> disagreements(const NFeNumbering &documento, const NFeNumbering &chave)
{
    std::vector<std::string> r;
    const auto confere = [&r](const std::string &oQue, const std::string &tem, const std::string &diz) {
        if (tem != diz)
            r.push_back(oQue + " " + (tem.empty() ? std::string("nenhum") : tem) + " (a chave diz " + diz +
                        ")");
    };
    confere("UF", std::to_string(documento.cUF), std::to_string(chave.cUF));
    confere("CNPJ do emitente", documento.cnpj, chave.cnpj);
    confere("modelo", std::to_string(documento.model), std::to_string(chave.model));
    confere("série", std::to_string(documento.series), std::to_string(chave.series));
    confere("número", std::to_string(documento.number), std::to_string(chave.number));
    return r;
}

bool authorisingStatus(std::int32_t cStat)
{
    return cStat == 100 || cStat == 150;
}

bool cancellingStatus(std::int32_t cStat)
{
    return cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155;
}

bool NFeKeys::isOf(const std::string &asked) const
{
    // An empty key never matches, even an empty one asked for; the protocol's key must match only
    // when there is a protocol.
    return !key.empty() && key == asked && (!hasProtocol || protocolKey == asked);
}

NFeKeys keysOf(const TNFe &nfe)
{
    NFeKeys keys;
    keys.key = FisUtil::OnlyNumber(nfe.infNFe.ID);
    keys.protocolKey = FisUtil::OnlyNumber(nfe.procNFe.chNFe);
    // A protocol counts as present when any of its status, key or number is set.
    keys.hasProtocol = nfe.procNFe.cStat != 0 || !keys.protocolKey.empty() || !nfe.procNFe.nProt.empty();
    return keys;
}

NFeNumbering numberingOf(const TNFe &nfe)
{
    // The CNPJ is padded so it compares with the key's slice in disagreements.
    return {nfe.Ide.cUF, keyCnpj(nfe.Emit.CNPJCPF), nfe.Ide.modelo, nfe.Ide.serie, nfe.Ide.nNF};
}

} // namespace fiscal
