#include "app/UsedNumbers.h"

#include "app/ExecutableFolder.h"
#include "fiscal/FisUtil.h"
#include "platform/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <limits>

namespace app
{

namespace
{

using Json = nlohmann::ordered_json;

constexpr const char *kNumero = "nfce";
constexpr const char *kSerie = "serie";

// {"<CNPJ digits>": {"nfce": N, "serie": S}, ...}; anything else reads as nothing remembered.
Json load(const std::string &path)
{
    std::string text;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return Json::object();
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception &) {
        // Unreadable (a folder in its place, say): nothing remembered.
        return Json::object();
    }
    Json doc = Json::parse(text, nullptr, false);
    return doc.is_object() ? doc : Json::object();
}

// A positive 32-bit whole number stored under `key` of the issuer's entry.
std::optional<std::int32_t> positive(const Json &doc, const std::string &cnpj, const char *key)
{
    const auto entry = doc.find(fiscal::FisUtil::OnlyNumber(cnpj));
    if (entry == doc.end() || !entry->is_object())
        return std::nullopt;
    const auto value = entry->find(key);
    if (value == entry->end() || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u == 0 || u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
        return static_cast<std::int32_t>(u);
    }
    const auto v = value->get<std::int64_t>();
    if (v <= 0 || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

} // namespace

UsedNumbers::UsedNumbers() : m_path(executableFolder() + FileName) {}

UsedNumbers::UsedNumbers(std::string path) : m_path(std::move(path)) {}

std::optional<std::int32_t> UsedNumbers::highest(const std::string &cnpj) const
{
    return positive(load(m_path), cnpj, kNumero);
}

std::optional<std::int32_t> UsedNumbers::series(const std::string &cnpj) const
{
    return positive(load(m_path), cnpj, kSerie);
}

void UsedNumbers::record(const std::string &cnpj, std::int32_t number, std::int32_t series)
{
    Json doc = load(m_path);
    const std::optional<std::int32_t> known = positive(doc, cnpj, kNumero);
    const std::optional<std::int32_t> knownSeries = positive(doc, cnpj, kSerie);
    const bool higher = number > 0 && (!known || number > *known);
    const bool newSeries = series > 0 && knownSeries != series;
    if (!higher && !newSeries)
        return;
    Json &entry = doc[fiscal::FisUtil::OnlyNumber(cnpj)];
    if (!entry.is_object())
        entry = Json::object();
    if (higher)
        entry[kNumero] = number;
    else if (!known)
        entry.erase(kNumero);
    if (newSeries)
        entry[kSerie] = series;
    platform::writeFileAtomically(m_path, doc.dump(1) + "\n");
}

} // namespace app
