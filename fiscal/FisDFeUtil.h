#pragma once

#include "platform/DateTime.h"

#include <string>
#include <string_view>

// Access-key generation and the printed forms of keys and document numbers.
namespace fiscal::FisDFeUtil {

// Builds a 44-digit key: state, YYMM, CNPJ (14), model (2), series (3), number (9), emission
// type (1), numeric code (8) and the check digit. ACodigo -1 or 0 draws a random code, -2 gives
// 0; below -2 raises EFisDFeException "Código Numérico inválido, Chave não Gerada".
std::string GerarChaveAcesso(int AUF, platform::TDateTime ADataEmissao, std::string_view ACNPJ, int ASerie,
                             int ANumero, int AtpEmi, int ACodigo, int AModelo = 55);
// The digits in groups of four separated by a blank.
std::string FormatarChaveAcesso(std::string_view AValue);
// 000.000.456: trimmed, zero-padded (or cut) to 9 characters.
std::string FormatarNumeroDocumentoFiscal(std::string_view AValue);
// True when the XML holds a signature element.
bool XmlEstaAssinado(std::string_view AXML);

} // namespace fiscal::FisDFeUtil
