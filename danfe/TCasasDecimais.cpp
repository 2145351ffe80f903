/*
 * The setters clamp decimal places to the ranges the getters promise; for example, setqCom(7)
 * stores 4 and setvUnCom(-1) stores 0.
 */
#include "danfe/TCasasDecimais.h"

#include <algorithm>

namespace danfe
{

void TCasasDecimais::setqCom(int AValue)
{
    FqCom = std::clamp(AValue, 0, 4);
}

void TCasasDecimais::setvUnCom(int AValue)
{
    FvUnCom = std::clamp(AValue, 0, 10);
}

} // namespace danfe
