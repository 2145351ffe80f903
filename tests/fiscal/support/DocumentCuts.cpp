#include "DocumentCuts.h"

namespace fiscal::testing
{

std::vector<std::size_t> elementBoundaries(std::string_view xml)
{
    std::vector<std::size_t> lugares;
    for (std::size_t lt = xml.find('<'); lt != std::string_view::npos; lt = xml.find('<', lt + 1)) {
        // Declarations, comments, CDATA sections and instructions are no element's tags.
        if (lt + 1 >= xml.size() || xml[lt + 1] == '!' || xml[lt + 1] == '?')
            continue;
        const std::size_t gt = xml.find('>', lt);
        if (gt == std::string_view::npos)
            break;
        if (lugares.empty() || lugares.back() != lt)
            lugares.push_back(lt);
        lugares.push_back(gt + 1);
    }
    // Past the root's end tag the text is whole again.
    if (!lugares.empty())
        lugares.pop_back();
    return lugares;
}

std::vector<std::string> cutsAtElementBoundaries(std::string_view xml)
{
    std::vector<std::string> cortes;
    for (const std::size_t lugar : elementBoundaries(xml))
        cortes.emplace_back(xml.substr(0, lugar));
    return cortes;
}

} // namespace fiscal::testing
