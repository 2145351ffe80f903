/*
 * Replaces a file so that only its old content or the whole new content is ever seen. A temporary
 * file made by mkstemp in the target's folder gets the permissions, the bytes and an fsync, and is
 * then renamed over the target; the folder is synced last. A failure at any step up to the rename
 * removes the temporary file and raises platform::Exception with the path and strerror's reason.
 * The two-argument form asks for mode 0666 before the umask.
 */
#include "platform/AtomicFile.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string reason(int error)
{
    return std::strerror(error);
}

[[noreturn]] void fail(const std::string &what, const std::string &path, int error)
{
    throw Exception(what + " \"" + path + "\": " + reason(error));
}

// The temporary file must sit in this folder so the rename stays on one filesystem: "a.dat" gives
// ".", "/a.dat" gives "/", "/tmp/x/a.dat" gives "/tmp/x".
std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// write may store fewer bytes than asked, so the loop carries on with the rest. An interrupted
// call (EINTR) is retried; any other error returns false and leaves errno for the caller.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

void writeFileAtomically(const std::string &path, std::string_view bytes)
{
    writeFileAtomically(path, bytes, 0666);
}

void writeFileAtomically(const std::string &path, std::string_view bytes, unsigned newFileMode)
{
    const std::string folder = folderOf(path);
    const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // mkstemp replaces the six X's with a unique suffix, so "/tmp/a.dat" gets a hidden
    // "/tmp/.a.dat.XXXXXX" beside it.
    std::string temp = folder + "/." + base + ".XXXXXX";

    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail("Não foi possível gravar o arquivo", path, errno);

    // mkstemp creates the file private to its owner; a replaced file keeps the permissions it had,
    // a new one gets those asked for, as the umask allows.
    struct stat old {};
    mode_t mode = 0;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and put straight back; for
        // example, 0666 under umask 022 gives 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(newFileMode & 07777) & ~mask;
    }

    int error = 0;
    // The chain stops at the first failing step and keeps that step's errno; a close failure
    // counts only when nothing failed before it.
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // The rename runs only after every byte was written and flushed, so a partly written temporary
    // file never takes the target's place.
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        fail("Não foi possível gravar o arquivo", path, error);
    }

    // Make the rename itself survive a power cut; a failure here loses nothing already written.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace platform
