/*
 * Gives each downloaded XML a name of its own and removes that file when the object goes. The
 * constructor first sweeps the folder for names of this class's pattern (or their hidden form,
 * left when a download never reached its rename) that are over an hour old and deletes them;
 * nothing else in the folder is touched. The name joins the folder, the kind, the run's identifier
 * and a counter shared by the whole process. Every file error, in the sweep and in the destructor,
 * is swallowed.
 */
#include "app/TempDataFile.h"

#include "app/emission/RunLock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace app
{

namespace
{

namespace fs = std::filesystem;

// Far longer than a download (its time-outs end it within minutes) and the reading of its file.
constexpr auto kLeftBehind = std::chrono::hours(1);

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLowerHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// "<kind>-<32 hexadecimal digits>-<n>.xml", with the ".<name>.XXXXXX" of a download that never
// reached its rename (platform::writeFileAtomically): only such a name is ever removed here.
bool isTempDataName(std::string_view name)
{
    // A hidden name such as ".nfce-<32 hex>-3.xml.Ab12Cd" is cut after its leading dot and before
    // its last one, leaving "nfce-<32 hex>-3.xml"; a name whose only dot is the first is rejected.
    if (name.starts_with('.')) {
        const std::size_t dot = name.rfind('.');
        if (dot == 0)
            return false;
        name = name.substr(1, dot - 1);
    }
    if (!name.ends_with(".xml"))
        return false;
    name.remove_suffix(4);
    const std::size_t first = name.find('-');
    if (first == 0 || first == std::string_view::npos ||
        !std::all_of(name.begin(), name.begin() + first, [](char c) { return c >= 'a' && c <= 'z'; }))
        return false;
    name.remove_prefix(first + 1);
    // What is left is "<32 hex>-<n>": 34 characters at least, so the hyphen sits at index 32 and
    // at least one digit follows it.
    if (name.size() < 34 || name[32] != '-' || !std::all_of(name.begin(), name.begin() + 32, isLowerHex))
        return false;
    name.remove_prefix(33);
    return std::all_of(name.begin(), name.end(), isDigit);
}

void removeLeftBehind(const std::string &folder)
{
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    // A folder that cannot be opened sets `error` and the loop never runs; an error while stepping
    // ends the sweep early.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const std::string name = it->path().filename().string();
        if (!isTempDataName(name) || !it->is_regular_file(ignored))
            continue;
        const auto written = it->last_write_time(ignored);
        // A file whose time cannot be read is kept.
        if (!ignored && now - written > kLeftBehind)
            fs::remove(it->path(), ignored);
    }
}

} // namespace

TempDataFile::TempDataFile(const std::string &folder, const std::string &kind)
{
    // Static and atomic, so two downloads in one run, on any thread, never get the same `n`.
    static std::atomic<unsigned long> counter{0};
    removeLeftBehind(folder);
    // `folder` is joined as it is, so it must already end in a separator.
    m_path = folder + kind + "-" + RunLock::current() + "-" + std::to_string(++counter) + ".xml";
}

TempDataFile::~TempDataFile()
{
    // The error_code form never throws from the destructor; a file never written reads as an error
    // and is ignored.
    std::error_code ignored;
    fs::remove(m_path, ignored);
}

} // namespace app
