/*
 * Keeps the detection mode and the fixed offset text consistent: only tzManual holds a text, and
 * the text setter checks any text given for the "-03:00" shape before storing it. Assign copies
 * both fields directly.
 */
#include "fiscal/TTimeZoneConf.h"

#include "fiscal/nfAuxiliar.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace fiscal {

using namespace platform;

void TTimeZoneConf::Assign(const TTimeZoneConf &Source)
{
    FModoDeteccao = Source.FModoDeteccao;
    FTimeZoneStr = Source.FTimeZoneStr;
}

void TTimeZoneConf::setModoDeteccao(TTimeZoneModoDeteccao AValue)
{
    // Setting the same mode again keeps the text as it stands.
    if (AValue == FModoDeteccao)
        return;
    FModoDeteccao = AValue;
    // Leaving tzManual drops the text; entering it with none fills in the system offset.
    if (FModoDeteccao != tzManual)
        FTimeZoneStr.clear();
    else if (FTimeZoneStr.empty())
        FTimeZoneStr = nfAuxiliar::GetUTCSistema();
}

void TTimeZoneConf::setTimeZoneStr(const std::string &AValue)
{
    if (AValue == FTimeZoneStr)
        return;
    // Outside tzManual any text given is dropped rather than stored.
    if (FModoDeteccao != tzManual) {
        FTimeZoneStr.clear();
        return;
    }
    if (trim(AValue).empty()) {
        FTimeZoneStr = nfAuxiliar::GetUTCSistema();
        return;
    }
    if (AValue.size() != 6)
        throw Exception("Tamanho de TimeZone deve ser 6. Ex: -03:00");
    if (AValue[0] != '+' && AValue[0] != '-')
        throw Exception("Primeiro caractere deve ser \"+,-\". Ex: -03:00");
    if (AValue[3] != ':')
        throw Exception("Quarto caractere deve ser \":\". Ex: -03:00");
    int hour = 0;
    // Hours come from the two digits after the sign, so "+14:00" passes and "+15:00" raises.
    if (!tryStrToInt(AValue.substr(1, 2), hour) || hour < -11 || hour > 14)
        throw Exception("Hora deve estar entre -11 a +14. Ex: -03:00");
    int minute = 0;
    if (!tryStrToInt(AValue.substr(4, 2), minute) || minute < 0 || minute > 59)
        throw Exception("Minuto deve estar entre 0 a 59. Ex: -03:00");
    FTimeZoneStr = AValue;
}

} // namespace fiscal
