/*
 * Maps TEF managers to their identifier strings through one table indexed by the enum's value. The
 * table's order must match the enum's declaration order.
 */
#include "app/TEFDriver.h"

#include <array>

namespace app
{

namespace
{

constexpr std::array<std::string_view, 16> Identifiers = {
    "gpNenhum",    "gpTefDial",   "gpTefDisc",   "gpHiperTef", "gpCliSiTef", "gpTefGpu",
    "gpVeSPague",  "gpBanese",    "gpTefAuttar", "gpGoodCard", "gpFoxWin",   "gpCliDTEF",
    "gpPetrocard", "gpCrediShop", "gpTicketCar", "gpConvCard",
};

} // namespace

TEFGerenciador gerenciadorFromIdentifier(std::string_view identifier)
{
    // Comparison is exact and case-sensitive; an unknown name yields gpNenhum.
    for (std::size_t i = 0; i < Identifiers.size(); ++i)
        if (Identifiers[i] == identifier)
            return static_cast<TEFGerenciador>(i);
    return TEFGerenciador::gpNenhum;
}

std::string_view gerenciadorIdentifier(TEFGerenciador gp)
{
    const auto i = static_cast<std::size_t>(gp);
    // A value outside the table gives gpNenhum's identifier.
    return i < Identifiers.size() ? Identifiers[i] : Identifiers[0];
}

} // namespace app
