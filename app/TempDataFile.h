#pragma once

#include <string>

namespace app
{

// A file of its own in "TempData" for one downloaded XML: two programs in one folder, or two
// downloads in one program, never take the same name, so a print never prints what another
// download wrote. The file goes with the object, whatever happened to the download or the print.
//
// Making one also removes what the downloads of other runs left behind (a power cut in the middle
// of a print) once it is an hour old: a download and the reading of its file take a minute at
// most, so a file that old belongs to nobody. Nothing else in the folder is touched.
class TempDataFile
{
public:
    // "<folder><kind>-<run>-<n>.xml": `kind` names what it holds ("nfce", "evento"...), `run` is
    // this run's identifier (RunLock::current()) and `n` counts the files of this run. `folder`
    // ends in "/" and must exist; the file itself is not made here.
    TempDataFile(const std::string &folder, const std::string &kind);
    ~TempDataFile();
    TempDataFile(const TempDataFile &) = delete;
    TempDataFile &operator=(const TempDataFile &) = delete;

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace app
