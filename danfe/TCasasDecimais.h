#pragma once

#include "fiscal/nfConversaoNFe.h"

#include <string>

namespace danfe
{

// How a DANFE writes item quantities and unit values: a number of decimal places, or a
// format mask of its own.
class TCasasDecimais
{
public:
    fiscal::TDetFormato Formato = fiscal::tdetInteger;

    int qCom() const { return FqCom; }
    void setqCom(int AValue); // clamped to 0..4
    int vUnCom() const { return FvUnCom; }
    void setvUnCom(int AValue); // clamped to 0..10

    std::string MaskqCom = ",0.00";
    std::string MaskvUnCom = ",0.00";

private:
    int FqCom = 2;
    int FvUnCom = 2;
};

} // namespace danfe
