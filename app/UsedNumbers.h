#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app
{

// The highest NFC-e number this program has seen used, per issuer CNPJ (read from the issuer's
// counter, authorised, or found taken by the fiscal-document service), with the series its
// NFC-e went out under. Kept in a small file beside the executable, so that the next number can
// be told when the data service cannot, and never falls back below one already seen.
class UsedNumbers
{
public:
    // The file beside the executable.
    UsedNumbers();
    explicit UsedNumbers(std::string path);

    static constexpr const char *FileName = "NFCeNumeros.json";

    // Nothing when no number is remembered for the CNPJ (its digits count, not its punctuation),
    // also when the file is missing, unreadable or damaged.
    std::optional<std::int32_t> highest(const std::string &cnpj) const;
    // The series of the issuer's last NFC-e seen authorised; nothing when unknown.
    std::optional<std::int32_t> series(const std::string &cnpj) const;

    // Remembers that `number` is used; a number at or below the one remembered changes nothing.
    // A series above 0 is remembered as the issuer's. Raises platform::Exception when the file
    // cannot be written (the old file is then untouched).
    void record(const std::string &cnpj, std::int32_t number, std::int32_t series = 0);

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace app
