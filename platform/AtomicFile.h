#pragma once

#include <string>
#include <string_view>

namespace platform {

// Replaces the file at `path` with `bytes` so that a reader only ever sees the old content or the
// whole new one: the bytes go to a temporary file in the same folder, which is flushed and then
// renamed over the old file. An existing file's permissions are kept. Raises platform::Exception
// with the path and the system's reason when any step fails; the old file is then untouched.
void writeFileAtomically(const std::string &path, std::string_view bytes);

// The same, with the permissions a new file gets (before the umask), e.g. 0600 for a file only
// its owner may read. An existing file still keeps its own.
void writeFileAtomically(const std::string &path, std::string_view bytes, unsigned newFileMode);

} // namespace platform
