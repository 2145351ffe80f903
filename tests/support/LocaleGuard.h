#pragma once

#include <clocale>
#include <string>

// Runs a block of checks under a named C locale and restores the previous one, so that number
// and date tables prove they never read the machine's conventions. A comma-decimal locale is the
// one that breaks code which formats through printf/strtod.
class LocaleGuard
{
public:
    explicit LocaleGuard(const char *name)
    {
        if (const char *current = std::setlocale(LC_ALL, nullptr))
            previous_ = current;
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleGuard() { std::setlocale(LC_ALL, previous_.c_str()); }
    LocaleGuard(const LocaleGuard &) = delete;
    LocaleGuard &operator=(const LocaleGuard &) = delete;

    // False when the locale is not installed on this machine.
    bool active() const { return active_; }

private:
    std::string previous_ = "C";
    bool active_ = false;
};

// The locales every number/date table runs under: the plain C locale and a comma-decimal one.
inline const char *const TestLocales[] = {"C", "pt_BR.UTF-8"};
