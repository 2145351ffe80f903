#include "fiscal/NFeKeys.h"

#include "fiscal/FisUtil.h"
#include "fiscal/nfNFe.h"

namespace fiscal
{

bool NFeKeys::isOf(const std::string &asked) const
{
    return !key.empty() && key == asked && (!hasProtocol || protocolKey == asked);
}

NFeKeys keysOf(const TNFe &nfe)
{
    NFeKeys keys;
    keys.key = FisUtil::OnlyNumber(nfe.infNFe.ID);
    keys.protocolKey = FisUtil::OnlyNumber(nfe.procNFe.chNFe);
    keys.hasProtocol = nfe.procNFe.cStat != 0 || !keys.protocolKey.empty() || !nfe.procNFe.nProt.empty();
    return keys;
}

} // namespace fiscal
