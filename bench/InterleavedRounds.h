#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Timings of cases that are compared with one another on a machine that other work shares. The
// cases run in rounds, each round in an order rotated by one from the last and every other round
// backwards, so no case always runs first or after the same neighbour; a ratio between two cases is the
// median of its values in each round, so a busy spell weighs on both sides of it alike and a quiet run and a
// busy run give the same verdict.
namespace bench
{

// A ratio a summary holds to its target: time(numerator) / time(denominator) × scale. The scale
// turns a ratio of times into one of times per byte or per item. With a base, the ratio is
// divided by time(baseNumerator) / time(baseDenominator) of the same round: how a case grows
// against how a reference doing the same work on the same inputs grows, so that what the machine
// adds to both (a busy cache, a larger input outgrowing it) cancels out. A goal, when given, is
// the tighter figure the ratio is meant to stay within, judged beside the limit.
struct Target {
    std::string what;
    std::string numerator;
    std::string denominator;
    double limit = 0;
    double scale = 1;
    std::string baseNumerator{};
    std::string baseDenominator{};
    double goal = 0;
};

class InterleavedRounds
{
public:
    // What a call is timed by. A case that waits for a disk or a server is timed by the wall
    // clock: the thread's CPU time would not show the waits that are its cost.
    enum class Clock { ThreadCpu, Wall };
    explicit InterleavedRounds(Clock clock = Clock::ThreadCpu) : clock_(clock) {}

    // One call of a case, and the bytes it reads when its speed in bytes is worth showing.
    // Compared cases are best added next to each other: they then run one right after the other
    // in every round.
    void add(std::string name, std::function<void()> work, std::size_t bytes = 0);

    // Warms every case up, finds how many calls last about `runSeconds`, then times `rounds`
    // rounds; each timed run follows one untimed call, so that every case is timed in its steady
    // state. Time is the thread's CPU time, in which time spent waiting for a processor is not
    // counted, or the wall clock's.
    void run(int rounds, double runSeconds = 0.02);

    int rounds() const { return rounds_; }
    // Seconds of one call: the median over the rounds.
    double median(std::string_view name) const;
    // The median over the rounds of the target's ratio.
    double ratio(const Target &target) const;

    // A heading, then one line for each case: its name and the median time of one call.
    void printCases() const;
    // A heading, then one line for each target: its ratio, the target, whether it is met, the goal and
    // whether it is met when there is one, and the lowest and highest value of the ratio in a
    // single round; under a target with a base, the two ratios it compares. True when every target
    // and goal is met.
    bool printTargets(const std::vector<Target> &targets) const;
    // A heading, then one line for each ratio given as a figure to report, with no target (the
    // limit and goal are not read): its value, and its lowest and highest value in a single round.
    void printFigures(const std::vector<Target> &figures) const;

private:
    struct Case {
        std::string name;
        std::function<void()> work;
        std::size_t bytes = 0;
        int calls = 1;
        std::vector<double> seconds; // one call, in each round
    };
    const Case &find(std::string_view name) const;
    std::vector<double> perRound(const Target &target) const;
    std::vector<double> perRound(std::string_view numerator, std::string_view denominator, double scale) const;

    double now() const;

    Clock clock_;
    std::vector<Case> cases_;
    int rounds_ = 0;
};

// A number with a fixed count of decimals and a point, whatever the locale.
std::string fixed(double value, int decimals);

} // namespace bench
