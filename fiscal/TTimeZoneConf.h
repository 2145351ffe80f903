#pragma once

#include <string>

// How the UTC offset of an NF-e date-time is found: the computer's clock, the state and date
// (with Brazil's former daylight saving), or a fixed text such as "-03:00".
namespace fiscal {

enum TTimeZoneModoDeteccao { tzSistema, tzUF, tzManual };

class TTimeZoneConf
{
public:
    TTimeZoneConf() = default;

    // Copies mode and text as they stand, without the setters' checks.
    void Assign(const TTimeZoneConf &Source);

    TTimeZoneModoDeteccao ModoDeteccao() const { return FModoDeteccao; }
    // Any mode but tzManual clears the text; tzManual with no text takes the system offset.
    void setModoDeteccao(TTimeZoneModoDeteccao AValue);

    const std::string &TimeZoneStr() const { return FTimeZoneStr; }
    // Only tzManual keeps a text; a blank one becomes the system offset. Raises
    // platform::Exception (text unchanged) for a text not shaped like "-03:00".
    void setTimeZoneStr(const std::string &AValue);

private:
    TTimeZoneModoDeteccao FModoDeteccao = tzSistema;
    std::string FTimeZoneStr;
};

} // namespace fiscal
