/*
 * Formats the version attribute of an NF-e's information group and turns a vehicle's fuel code
 * into the text the DANFE prints. It also gives the emitter and recipient addresses a default
 * country whenever an NF-e is constructed.
 */
#include "fiscal/nfNFe.h"

#include "platform/NumberFormat.h"
#include "platform/Text.h"

#include <array>

namespace fiscal
{

namespace
{

// The attribute always shows a point, whatever the display conventions say.
platform::FormatSettings pointDecimal()
{
    // brazilianFormat writes a decimal comma, so only the separator is replaced.
    platform::FormatSettings settings = platform::brazilianFormat();
    settings.decimalSeparator = '.';
    return settings;
}

// Entry k - 1 holds the text of fuel code k, for codes 1 to 18.
constexpr std::array<const char *, 18> CombustivelTexto = {
    "01 - ALCOOL",
    "02 - GASOLINA",
    "03 - DIESEL",
    "04 - GASOGENIO",
    "05 - GAS METANO",
    "06 - ELETRICO/FONTE INTERNA",
    "07 - ELETRICO/FONTE EXTERNA",
    "08 - GASOL/GAS NATURAL COMBUSTIVEL",
    "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
    "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
    "11 - VIDE/CAMPO/OBSERVACAO",
    "12 - ALCOOL/GAS NATURAL VEICULAR",
    "13 - GASOLINA/GAS NATURAL VEICULAR",
    "14 - DIESEL/GAS NATURAL VEICULAR",
    "15 - GAS NATURAL VEICULAR",
    "16 - ALCOOL/GASOLINA",
    "17 - GASOLINA/ALCOOL/GAS NATURAL",
    "18 - GASOLINA/ELETRICO",
};

} // namespace

std::string TInfNFe::VersaoStr() const
{
    // The settings are built on the first call and shared by every later call.
    static const platform::FormatSettings settings = pointDecimal();
    // A version of zero or below falls back to 2.00; 4 gives versao="4.00".
    const std::string versao =
        FVersao <= 0 ? std::string("2.00") : platform::formatFloat(FVersao, "#0.00", settings);
    return "versao=\"" + versao + "\"";
}

std::string TveicProd::CombDescricao() const
{
    // A code that is no integer reads 0 and falls outside 1..18, as "19" does, and either way the
    // raw code is printed. "05" reads 5 and gives "05 - GAS METANO".
    const int code = platform::strToIntDef(tpComb, 0);
    if (code >= 1 && code <= static_cast<int>(CombustivelTexto.size()))
        return CombustivelTexto[static_cast<std::size_t>(code - 1)];
    return tpComb;
}

TNFe::TNFe()
{
    // Both parties are Brazilian unless the XML says otherwise; the places get no default.
    Emit.EnderEmit.cPais = 1058;
    Emit.EnderEmit.xPais = "BRASIL";
    Dest.EnderDest.cPais = 1058;
    Dest.EnderDest.xPais = "BRASIL";
}

} // namespace fiscal
