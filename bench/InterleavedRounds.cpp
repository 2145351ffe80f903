/*
 * Times each case in a fixed number of calls per run, then compares cases through the median of
 * per-round ratios rather than ratios of medians. `run` first sizes each case's run, then records
 * one time per call per round, rotating and alternating the order of cases. `perRound` pairs the
 * two cases' times round by round, and every summary reads from those vectors. `run` must come
 * before any query: until then each case has no times, and `medianOf` throws.
 */
#include "InterleavedRounds.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace bench
{

namespace
{

double secondsOf(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The median without a full sort. For an even count, the lower middle is the largest of the
// elements `nth_element` left before the middle. For example, {4,1,3,2} gives an upper middle of 3
// and a largest-before of 2, so 2.5.
double medianOf(std::vector<double> values)
{
    if (values.empty())
        throw std::logic_error("no rounds were timed");
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 != 0)
        return upper;
    return (*std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle)) + upper) /
           2;
}

std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string leftPadded(const std::string &text, std::size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

} // namespace

// `to_chars` ignores the locale, so the point is always '.'. A value whose digits do not fit in 64
// characters prints as "?".
std::string fixed(double value, int decimals)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("?");
}

double InterleavedRounds::now() const
{
    return secondsOf(clock_ == Clock::Wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID);
}

void InterleavedRounds::add(std::string name, std::function<void()> work, std::size_t bytes)
{
    cases_.push_back({std::move(name), std::move(work), bytes, 1, {}});
}

void InterleavedRounds::run(int rounds, double runSeconds)
{
    // The number of calls per run doubles (1, 2, 4, …) until one run lasts `runSeconds` or reaches
    // 65,536 calls. That count then stays fixed for every round, so each round times the same
    // amount of work.
    for (Case &c : cases_) {
        c.work();
        c.seconds.clear();
        for (c.calls = 1;; c.calls *= 2) {
            const double start = now();
            for (int i = 0; i < c.calls; ++i)
                c.work();
            if (now() - start >= runSeconds || c.calls >= 1 << 16)
                break;
        }
    }
    const auto n = static_cast<int>(cases_.size());
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < n; ++k) {
            // Even rounds go forwards from case `round`, odd rounds backwards. With three cases
            // the orders are 0 1 2, 1 0 2, 2 0 1, 0 2 1.
            const int step = round % 2 == 0 ? k : n - k;
            Case &c = cases_[static_cast<std::size_t>((round + step) % n)];
            // Untimed: a single-call run would otherwise pay alone for what the case before it
            // left in the caches and the allocator, which a run of many calls spreads thin.
            c.work();
            const double start = now();
            for (int i = 0; i < c.calls; ++i)
                c.work();
            // Kept as seconds per single call, so cases with different call counts still compare.
            c.seconds.push_back((now() - start) / c.calls);
        }
    rounds_ = rounds;
}

const InterleavedRounds::Case &InterleavedRounds::find(std::string_view name) const
{
    // Takes the first case with the name; an unknown name throws rather than returning a default.
    for (const Case &c : cases_)
        if (c.name == name)
            return c;
    throw std::logic_error("no case named " + std::string(name));
}

double InterleavedRounds::median(std::string_view name) const
{
    return medianOf(find(name).seconds);
}

std::vector<double> InterleavedRounds::perRound(std::string_view numeratorName, std::string_view denominatorName,
                                                double scale) const
{
    const Case &numerator = find(numeratorName);
    const Case &denominator = find(denominatorName);
    std::vector<double> out;
    // Only rounds both cases have are compared, and the scale is applied to each round's ratio.
    for (std::size_t r = 0; r < numerator.seconds.size() && r < denominator.seconds.size(); ++r)
        out.push_back(numerator.seconds[r] / denominator.seconds[r] * scale);
    return out;
}

std::vector<double> InterleavedRounds::perRound(const Target &target) const
{
    std::vector<double> out = perRound(target.numerator, target.denominator, target.scale);
    if (target.baseNumerator.empty())
        return out;
    const std::vector<double> base = perRound(target.baseNumerator, target.baseDenominator, 1);
    // Each round's ratio is divided by the base ratio of that same round, so a slow round weighs
    // on both alike.
    out.resize(std::min(out.size(), base.size()));
    for (std::size_t r = 0; r < out.size(); ++r)
        out[r] /= base[r];
    return out;
}

double InterleavedRounds::ratio(const Target &target) const
{
    return medianOf(perRound(target));
}

void InterleavedRounds::printCases() const
{
    std::puts(("\nSummary (" + std::to_string(rounds_) +
               " interleaved rounds; a case's time is its median, a ratio the median of its ratio in each "
               "round; " + (clock_ == Clock::Wall ? "wall-clock time" : "thread CPU time") + ")")
                  .c_str());
    for (const Case &c : cases_) {
        const double seconds = median(c.name);
        std::string line = "  " + padded(c.name, 40) + leftPadded(fixed(seconds * 1e3, 3), 10) + " ms";
        // Throughput is bytes divided by the median seconds. For example, 700,000 bytes in 0.002 s
        // shows 350.0 MB/s.
        if (c.bytes > 0)
            line += leftPadded(fixed(static_cast<double>(c.bytes) / seconds / 1e6, 1), 10) + " MB/s  (" +
                    std::to_string(c.bytes) + " bytes)";
        std::puts(line.c_str());
    }
}

bool InterleavedRounds::printTargets(const std::vector<Target> &targets) const
{
    std::puts("Targets");
    bool all = true;
    for (const Target &t : targets) {
        const std::vector<double> values = perRound(t);
        const double value = medianOf(values);
        const bool met = value <= t.limit;
        // A goal of 0 or less counts as met, so `all` then depends on the limit alone.
        const bool goalMet = t.goal <= 0 || value <= t.goal;
        all = all && met && goalMet;
        // The spread shows how far single rounds strayed from the median that decides the verdict.
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        const std::string target = "(target <= " + fixed(t.limit, 2) + ")";
        const std::string goal = t.goal > 0 ? "(goal <= " + fixed(t.goal, 2) + ")" : "";
        const std::string line = "  " + padded(t.what, 56) + leftPadded(fixed(value, 2), 7) + "  " +
                                 padded(target, 20) + padded(met ? "met" : "MISSED", 8) + padded(goal, 18) +
                                 padded(t.goal > 0 ? (goalMet ? "met" : "MISSED") : "", 8) + "rounds " +
                                 fixed(*low, 2) + " to " + fixed(*high, 2);
        std::puts(line.c_str());
        if (!t.baseNumerator.empty())
            std::puts(("    " + t.numerator + " / " + t.denominator + " = " +
                       fixed(medianOf(perRound(t.numerator, t.denominator, t.scale)), 2) + "; " + t.baseNumerator +
                       " / " + t.baseDenominator + " = " +
                       fixed(medianOf(perRound(t.baseNumerator, t.baseDenominator, 1)), 2))
                          .c_str());
    }
    return all;
}

void InterleavedRounds::printFigures(const std::vector<Target> &figures) const
{
    std::puts("Figures (no target)");
    for (const Target &f : figures) {
        const std::vector<double> values = perRound(f);
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        // The 54 blanks stand in for the target and goal columns (7+2 after the name matches,
        // 20+8+18+8 = 54). This keeps "rounds" in the same column as in `printTargets`.
        std::puts(("  " + padded(f.what, 56) + leftPadded(fixed(medianOf(values), 2), 7) + "  " +
                   padded("", 54) + "rounds " + fixed(*low, 2) + " to " + fixed(*high, 2))
                      .c_str());
    }
}

} // namespace bench
