#pragma once

#include <set>
#include <string>

namespace app
{

// How one run of the program is told from another, and alive from ended: each run has a random
// identifier and, in every folder where it records an emission job, holds an exclusive lock on a
// file named after that identifier for as long as it lives. The kernel releases the lock when the
// process ends, however it ends (a kill, a power cut), so a lock that can be taken belongs to a
// run that is over. Process ids are never looked at: after a reboot, or in a container, the id a
// run had may well belong to another process, or to the new run itself.
class RunLock
{
public:
    // This run's identifier: 32 lower-case hexadecimal digits, made once per process.
    static const std::string &current();

    // The folder that holds the locks of the runs recording beside `journalPath`.
    static std::string folderFor(const std::string &journalPath);

    // Holds this run's lock in `folder` (made when missing), from now until the process ends.
    // Raises platform::Exception, naming the file, when the lock cannot be made or held.
    static void hold(const std::string &folder);

    // Whether the run `run` is alive as far as its lock in `folder` tells: this run is; another is
    // while its lock file is there and held. A run whose lock cannot be looked at (a file that
    // cannot be opened for a reason other than its absence) counts as alive, so that nothing of
    // it is settled on a guess; an identifier that could name no lock file of ours counts as
    // ended.
    static bool alive(const std::string &folder, const std::string &run);

    // Removes the lock files of ended runs, except those of the runs in `keep` (runs that still
    // have records). A file that cannot be removed is left for a later sweep.
    static void sweep(const std::string &folder, const std::set<std::string> &keep);
};

} // namespace app
