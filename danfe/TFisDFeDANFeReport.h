#pragma once

#include "fiscal/TFisComponent.h"

namespace danfe
{

class TFisNFe;

// The base of the DANFE components: the link to the NF-e component they print from. The link
// is kept on both sides; either side may set or clear it, and either side's destruction
// clears it on the other.
class TFisDFeDANFeReport : public fiscal::TFisComponent
{
public:
    ~TFisDFeDANFeReport() override;

    TFisNFe *FisNFe() const { return FFisNFe; }
    void setFisNFe(TFisNFe *Value);

protected:
    TFisDFeDANFeReport() = default;

private:
    TFisNFe *FFisNFe = nullptr;
};

} // namespace danfe
