#pragma once

#include <string>

// Weighted check digits (modulo 11, modulo 10 and the PIS variant) for the document checks
// and the access key.
namespace fiscal {

enum TFisCalcDigFormula { frModulo11, frModulo10PIS, frModulo10 };

class TFisCalcDigito
{
public:
    TFisCalcDigito() = default;

    // Weights 2 to 9, modulo 11.
    void CalculoPadrao();
    // Weighs Documento from the right to the left and sets DigitoFinal, ModuloFinal and
    // SomaDigitos. A character that is not a digit counts 0.
    void Calcular();

    const std::string &Documento() const { return fsDocto; }
    void setDocumento(const std::string &value) { fsDocto = value; }
    int MultiplicadorInicial() const { return fsMultIni; }
    void setMultiplicadorInicial(int value) { fsMultIni = value; }
    int MultiplicadorFinal() const { return fsMultFim; }
    void setMultiplicadorFinal(int value) { fsMultFim = value; }
    // The weight to start with, used only when it lies between the first and the last.
    int MultiplicadorAtual() const { return fsMultAtu; }
    void setMultiplicadorAtual(int value) { fsMultAtu = value; }
    TFisCalcDigFormula FormulaDigito() const { return fsFormulaDigito; }
    void setFormulaDigito(TFisCalcDigFormula value) { fsFormulaDigito = value; }
    int DigitoFinal() const { return fsDigitoFinal; }
    int ModuloFinal() const { return fsModuloFinal; }
    int SomaDigitos() const { return fsSomaDigitos; }

private:
    int fsMultIni = 2;
    int fsMultFim = 9;
    int fsMultAtu = 0;
    TFisCalcDigFormula fsFormulaDigito = frModulo11;
    std::string fsDocto;
    int fsDigitoFinal = 0;
    int fsSomaDigitos = 0;
    int fsModuloFinal = 0;
};

} // namespace fiscal
