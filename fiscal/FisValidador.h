#pragma once

#include "fiscal/TFisValidador.h"

#include <string>
#include <string_view>

// Document checks that answer with a message ("" when valid) and the usual masks of CPF, CNPJ,
// CEP, phones and the other documents. The formatting functions never fail: missing digits
// are filled with '0' and extra ones cut.
namespace fiscal::FisValidador {

// Runs a fresh validator of the kind on the document; "" when valid, else its message.
std::string ValidarDocumento(TFisValTipoDocto TipoDocto, const std::string &Documento,
                             const std::string &Complemento = "");
std::string ValidarCPF(const std::string &Documento);
std::string ValidarCNPJ(const std::string &Documento);
std::string ValidarIE(const std::string &AIE, const std::string &AUF);
std::string ValidarGTIN(const std::string &Documento);
std::string ValidarPrefixoGTIN(const std::string &Documento);

// The modulo-11 check digit of Documento with weights Peso to Base, as text.
std::string Modulo11(const std::string &Documento, int Peso, int Base);

// NNN.NNN.NNN-NN of the digits, left-padded with '0' to 11 or cut to the first 11.
std::string FormatarCPF(std::string_view AValue);
// NN.NNN.NNN/NNNN-NN of the digits, left-padded with '0' to 14 or cut to the first 14.
std::string FormatarCNPJ(std::string_view AValue);
// "" for no digits; up to 11 digits as a CPF; more as a CNPJ (never a cut CPF).
std::string FormatarCNPJouCPF(std::string_view AValue);
// NNNNN-NNN; five digits get "000" appended, fewer are first padded to five.
std::string FormatarCEP(std::string_view AValue);
// A postal code kept as a number gets its leading zero back.
std::string FormatarCEP(int AValue);
// A telephone in the mask its length calls for; DDDPadrao (two digits) goes in front of a
// number without area code.
std::string FormatarFone(std::string_view AValue, std::string_view DDDPadrao = "");
// Fills the '*' of Mascara from the right with the characters of ANumValue ('0' once used up);
// extra characters at the left are dropped.
std::string FormatarMascaraNumerica(std::string_view ANumValue, std::string_view Mascara);
std::string FormatarCheque(std::string_view AValue);
std::string FormatarPIS(std::string_view AValue);
std::string FormatarSUFRAMA(std::string_view AValue);
std::string FormatarIE(std::string_view AValue, std::string_view UF);
std::string MascaraIE(std::string_view AValue, std::string_view UF);

} // namespace fiscal::FisValidador
