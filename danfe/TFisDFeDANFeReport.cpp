#include "danfe/TFisDFeDANFeReport.h"

#include "danfe/TFisNFe.h"

namespace danfe
{

TFisDFeDANFeReport::~TFisDFeDANFeReport()
{
    setFisNFe(nullptr);
}

void TFisDFeDANFeReport::setFisNFe(TFisNFe *Value)
{
    if (Value == FFisNFe)
        return;
    TFisNFe *anterior = FFisNFe;
    FFisNFe = Value;
    if (anterior != nullptr && anterior->DANFE() == this)
        anterior->setDANFE(nullptr);
    if (Value != nullptr)
        Value->setDANFE(this);
}

} // namespace danfe
