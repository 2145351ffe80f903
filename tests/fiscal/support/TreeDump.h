#pragma once

// Prints every field of the trees the fiscal readers fill, one "path=value" line each, so that
// two runs of a reader over the same documents can be compared line by line.

#include "fiscal/TEventoNFe.h"
#include "fiscal/TRetEventoNFe.h"
#include "fiscal/TinutNFe.h"
#include "fiscal/TRetInutNFe.h"
#include "fiscal/nfNFe.h"

#include <string>

namespace fiscal::testing
{

std::string dumpTree(const TNFe &nfe);
std::string dumpTree(const TEventoNFe &evento);
std::string dumpTree(const TRetEventoNFe &retorno);
std::string dumpTree(const TinutNFe &inutilizacao);
std::string dumpTree(const TRetInutNFe &retorno);

} // namespace fiscal::testing
