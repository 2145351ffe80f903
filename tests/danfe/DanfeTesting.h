/*
 * Helpers for the DANFE tests: a temporary folder per test that is created when constructed and
 * removed when destroyed, a line splitter over TextLines::split, and a guard that sets TZ for a
 * scope and restores it. The folder name comes from the running test's info, so a TempFolder must
 * be built inside a test body.
 */
#pragma once

#include "danfe/TextLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace danfetest
{

// A folder of its own for the running test, removed afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterized test names contain '/', which would create nested folders, so each '/'
        // becomes '_'.
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        // The process id keeps parallel runs of the test binary from sharing a folder.
        path_ =
            std::filesystem::temp_directory_path() / ("pdv-danfe-" + std::to_string(::getpid()) + "-" + name);
        // Leftovers of an earlier run with the same name are removed before the folder is created.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

    std::string write(std::string_view name, std::string_view content) const
    {
        const std::string full = file(name);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when its path is returned.
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }

private:
    std::filesystem::path path_;
};

// The lines of an INI text written in a test.
inline std::vector<std::string> lines(std::string_view text)
{
    return danfe::TextLines::split(text);
}

// Runs the block under a fixed time zone and restores the previous one.
class TimeZoneGuard
{
public:
    explicit TimeZoneGuard(const char *tz)
    {
        // setenv may invalidate the pointer getenv returned, so its value is copied into previous_
        // first.
        if (const char *current = ::getenv("TZ")) {
            had_ = true;
            previous_ = current;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZoneGuard()
    {
        if (had_)
            ::setenv("TZ", previous_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZoneGuard(const TimeZoneGuard &) = delete;
    TimeZoneGuard &operator=(const TimeZoneGuard &) = delete;

private:
    bool had_ = false;
    std::string previous_;
};

} // namespace danfetest
