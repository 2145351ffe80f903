/*
 * Computes a weighted check digit: the setters, or CalculoPadrao, choose the weights and the
 * formula, then Calcular weighs Documento from its right end with weights that cycle between the
 * first and the last multiplier and reduces the sum to DigitoFinal.
 */
#include "fiscal/TFisCalcDigito.h"

namespace fiscal {

void TFisCalcDigito::CalculoPadrao()
{
    fsMultIni = 2;
    fsMultFim = 9;
    fsMultAtu = 0;
    fsFormulaDigito = frModulo11;
}

void TFisCalcDigito::Calcular()
{
    fsSomaDigitos = 0;
    fsDigitoFinal = 0;
    fsModuloFinal = 0;
    const bool growing = fsMultIni <= fsMultFim;
    // Weights run from the first multiplier toward the last and then restart; with Documento "123"
    // and weights 2 to 9 the sum is 3*2 + 2*3 + 1*4 = 16.
    int weight = fsMultIni <= fsMultAtu && fsMultAtu <= fsMultFim ? fsMultAtu : fsMultIni;
    for (auto it = fsDocto.rbegin(); it != fsDocto.rend(); ++it) {
        const int digit = *it >= '0' && *it <= '9' ? *it - '0' : 0;
        int product = digit * weight;
        if (fsFormulaDigito == frModulo10 && product > 9)
            product = product / 10 + product % 10;
        fsSomaDigitos += product;
        if (growing) {
            if (++weight > fsMultFim)
                weight = fsMultIni;
        } else {
            if (--weight < fsMultFim)
                weight = fsMultIni;
        }
    }
    switch (fsFormulaDigito) {
    case frModulo11:
        fsModuloFinal = fsSomaDigitos % 11;
        // Continuing that example, 16 % 11 = 5 gives digit 6; remainders 0 and 1 give digit 0.
        fsDigitoFinal = fsModuloFinal <= 1 ? 0 : 11 - fsModuloFinal;
        break;
    case frModulo10PIS:
        fsModuloFinal = fsSomaDigitos % 11;
        fsDigitoFinal = 11 - fsModuloFinal;
        if (fsDigitoFinal >= 10)
            fsDigitoFinal = 0;
        break;
    case frModulo10:
        fsModuloFinal = fsSomaDigitos % 10;
        fsDigitoFinal = 10 - fsModuloFinal;
        if (fsDigitoFinal == 10)
            fsDigitoFinal = 0;
        break;
    }
}

} // namespace fiscal
