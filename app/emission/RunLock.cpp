#include "app/emission/RunLock.h"

#include "platform/Crypto.h"
#include "platform/Exception.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app
{

namespace
{

constexpr const char *kSuffix = ".lock";

// The identifiers this program writes (32 hexadecimal digits) and the ones earlier versions wrote
// (a process id and a time joined by '-'): only such a name may become a path.
bool validRun(const std::string &run)
{
    if (run.empty() || run.size() > 64)
        return false;
    for (const char c : run)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'))
            return false;
    return true;
}

std::string lockPath(const std::string &folder, const std::string &run)
{
    return folder + "/" + run + kSuffix;
}

[[noreturn]] void fail(const std::string &path, int error)
{
    throw platform::Exception("Não foi possível travar o arquivo \"" + path + "\" desta execução do PDV: " +
                              std::strerror(error));
}

// Whether the lock on `path` can be taken, that is whether its run is over; a lock taken to see
// is let go at once.
enum class LockState { Missing, Free, Held, Unknown };

LockState lockState(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? LockState::Missing : LockState::Unknown;
    int r;
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    const int error = errno;
    if (r == 0)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    if (r == 0)
        return LockState::Free;
    return error == EWOULDBLOCK ? LockState::Held : LockState::Unknown;
}

// The locks this run holds, by folder. Their descriptors stay open until the process ends.
std::mutex &heldMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, int> &heldLocks()
{
    static std::map<std::string, int> held;
    return held;
}

} // namespace

const std::string &RunLock::current()
{
    static const std::string id = platform::hexText(platform::randomBytes(16));
    return id;
}

std::string RunLock::folderFor(const std::string &journalPath)
{
    return journalPath + ".execucoes";
}

void RunLock::hold(const std::string &folder)
{
    const std::lock_guard<std::mutex> guard(heldMutex());
    const std::string path = lockPath(folder, current());
    if (const auto held = heldLocks().find(folder); held != heldLocks().end()) {
        // Still this run's file? A folder removed by hand takes the lock's name with it.
        struct stat mine {}, there {};
        if (::fstat(held->second, &mine) == 0 && ::stat(path.c_str(), &there) == 0 && mine.st_ino == there.st_ino &&
            mine.st_dev == there.st_dev)
            return;
        ::close(held->second);
        heldLocks().erase(held);
    }
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        fail(folder, errno);
    // The lock is taken under a name no sweep looks at, and only then given its own: a lock file
    // that can be seen is always held by its run, or its run is over.
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        fail(temp, errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        fail(path, error);
    }
    heldLocks()[folder] = fd;
}

bool RunLock::alive(const std::string &folder, const std::string &run)
{
    if (run == current())
        return true;
    if (!validRun(run))
        return false;
    const LockState state = lockState(lockPath(folder, run));
    return state == LockState::Held || state == LockState::Unknown;
}

void RunLock::sweep(const std::string &folder, const std::set<std::string> &keep)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        // A run's lock still under its temporary name is being made: never touched here.
        const std::string name = entry->d_name;
        const std::size_t suffix = std::strlen(kSuffix);
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kSuffix) != 0)
            continue;
        const std::string run = name.substr(0, name.size() - suffix);
        if (!validRun(run) || run == current() || keep.count(run))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        if (lockState(path) == LockState::Free)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

} // namespace app
