#include "danfe/TFisNFeDANFEFR.h"

namespace danfe
{

TFisNFeDANFEFR::TFisNFeDANFEFR() : FdmDanfe(std::make_unique<TFisNFeFRClass>(this)) {}

TFisNFeDANFEFR::~TFisNFeDANFEFR() = default;

} // namespace danfe
