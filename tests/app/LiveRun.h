#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

// Another program, alive, holding the lock of its run `run` beside the journal: a descriptor of
// its own on the run's lock file, as that program's would be.
class LiveRun
{
public:
    LiveRun(const std::string &folder, const std::string &run)
    {
        std::filesystem::create_directories(folder);
        m_fd = ::open((folder + "/" + run + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0);
    }
    ~LiveRun() { ::close(m_fd); }
    LiveRun(const LiveRun &) = delete;
    LiveRun &operator=(const LiveRun &) = delete;

private:
    int m_fd = -1;
};
