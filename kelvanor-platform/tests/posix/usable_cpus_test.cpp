/*
 * Checks how many processors the program counts as usable, from the affinity mask and from cgroup
 * CPU quotas. The mask test runs against the real machine, so it derives its bounds from the mask
 * found at run time. The quota tests use fixed text and a made-up cgroup tree under /tmp, so their
 * results are exact.
 */
#include "kelvanor-platform/usable_cpus.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <fstream>
#include <thread>
#include <vector>

namespace kelvanor::platform {
namespace {

// A failed call gives an empty list, which the test rejects before using it.
std::vector<int> current_cpus() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &mask)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

// The count seen by a thread pinned to the first `count` processors it may run on.
unsigned count_when_pinned_to(const std::vector<int>& cpus, std::size_t count) {
    // Stays 0 if pinning fails, so the caller's comparison fails instead of passing on an unpinned
    // count.
    unsigned seen = 0;
    std::thread pinned([&] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (std::size_t i = 0; i < count; ++i) {
            CPU_SET(cpus[i], &mask);
        }
        if (::sched_setaffinity(0, sizeof mask, &mask) == 0) {
            seen = usable_cpu_count();
        }
    });
    pinned.join();
    return seen;
}

TEST(UsableCpusTest, FollowsANarrowedAffinityMask) {
    const std::vector<int> cpus = current_cpus();
    ASSERT_FALSE(cpus.empty());
    const unsigned everything = usable_cpu_count();
    EXPECT_GE(everything, 1u);
    // Only an upper bound, since the count may be lower than the mask allows.
    EXPECT_LE(everything, cpus.size());
    EXPECT_EQ(count_when_pinned_to(cpus, 1), 1u);
    // With three or more processors, a pin to two really narrows the mask. The count must also
    // have reached two beforehand.
    if (cpus.size() >= 3 && everything >= 2) {
        EXPECT_EQ(count_when_pinned_to(cpus, 2), 2u);
    }
    // The caller's own mask is untouched by the pinned thread's.
    EXPECT_EQ(usable_cpu_count(), everything);
}

TEST(UsableCpusTest, ReadsACpuQuotaInWholeCpusRoundedUp) {
    struct Case {
        const char* text;
        std::optional<unsigned> cpus;
    };
    // 250000 of 100000 is 2.5 and rounds up to 3, and even a quota of 1 gives one processor, never
    // zero. A zero period, "max" or incomplete text means no limit.
    const Case cases[] = {
        {"max 100000\n", std::nullopt}, {"200000 100000\n", 2u}, {"250000 100000", 3u},
        {"50000 100000", 1u},           {"1 100000", 1u},        {"700000 100000", 7u},
        {"100000 0", std::nullopt},     {"", std::nullopt},      {"abc 100000", std::nullopt},
        {"100000", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cpu_max_limit(c.text), c.cpus) << '"' << c.text << '"';
    }
}

TEST(UsableCpusTest, TheTightestQuotaOfACgroupAndItsParentsHolds) {
    char pattern[] = "/tmp/kelvanor-cgroup-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "outer" / "inner");
    std::ofstream(root / "cpu.max") << "max 100000\n";
    std::ofstream(root / "outer" / "cpu.max") << "300000 100000\n";
    std::ofstream(root / "outer" / "inner" / "cpu.max") << "max 100000\n";
    // The inner group sets no limit, so the 3 comes from its parent.
    EXPECT_EQ(cgroup_cpu_limit(root, "/outer/inner"), 3u);
    // Now 1.5 rounds up to 2 and beats the parent's 3.
    std::ofstream(root / "outer" / "inner" / "cpu.max") << "150000 100000\n";
    EXPECT_EQ(cgroup_cpu_limit(root, "/outer/inner"), 2u);
    EXPECT_EQ(cgroup_cpu_limit(root, "/"), std::nullopt);
    // A group without a folder adds no limit and is no error.
    EXPECT_EQ(cgroup_cpu_limit(root, "/elsewhere"), std::nullopt);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kelvanor::platform
