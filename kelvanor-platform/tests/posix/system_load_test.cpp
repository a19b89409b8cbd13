/*
 * Checks how two readings of per-disk counters become one load figure for the time between them.
 * The readings are written out by hand, so the results don't depend on the machine's disks. Disks
 * are matched by name, and only those in both readings count.
 */
#include "kelvanor-platform/system_load.hpp"

#include <gtest/gtest.h>

namespace kelvanor::platform {
namespace {

using std::chrono::milliseconds;

TEST(SystemLoad, DiskLoadIsTheBusiestAndTheSlowestDiskOverTheInterval) {
    struct Case {
        const char* name;
        DiskTotalsByName before;
        DiskTotalsByName after;
        DiskLoad load;
    };
    // Busy share is the growth of io_ms over the interval, and latency is the growth of wait_ms
    // divided by that of ios. In the first case sdb gains 500 ms busy in 1000 ms, so 500 permille,
    // and 100 ms of waiting over 100 requests, so 1000 us. In the rounding case 1 ms over 3
    // requests gives 334 us, while sdb's 1500 ms is capped at 1000 permille and its zero requests
    // add no latency.
    const Case cases[] = {
        // The disk that was busiest since boot is idle now: the other one decides.
        {"busiest over the interval, not since boot",
         {{"sda", {.io_ms = 900'000, .ios = 50'000, .wait_ms = 90'000}},
          {"sdb", {.io_ms = 10, .ios = 10, .wait_ms = 10}}},
         {{"sda", {.io_ms = 900'000, .ios = 50'000, .wait_ms = 90'000}},
          {"sdb", {.io_ms = 510, .ios = 110, .wait_ms = 110}}},
         {.busy_permille = 500, .latency_us = 1000}},
        // Busy share and latency are each the highest, even from different disks.
        {"each figure from its own disk",
         {{"sda", {.io_ms = 0, .ios = 0, .wait_ms = 0}},
          {"sdb", {.io_ms = 0, .ios = 0, .wait_ms = 0}}},
         {{"sda", {.io_ms = 800, .ios = 1000, .wait_ms = 400}},
          {"sdb", {.io_ms = 100, .ios = 10, .wait_ms = 50}}},
         {.busy_permille = 800, .latency_us = 5000}},
        {"a disk seen for the first time does not count",
         {{"sda", {.io_ms = 0, .ios = 0, .wait_ms = 0}}},
         {{"sda", {.io_ms = 100, .ios = 4, .wait_ms = 4}},
          {"sdz", {.io_ms = 5'000'000, .ios = 1, .wait_ms = 1'000'000}}},
         {.busy_permille = 100, .latency_us = 1000}},
        {"rounded up and capped at the whole interval",
         {{"sda", {.io_ms = 0, .ios = 0, .wait_ms = 0}},
          {"sdb", {.io_ms = 0, .ios = 0, .wait_ms = 0}}},
         {{"sda", {.io_ms = 1, .ios = 3, .wait_ms = 1}},
          {"sdb", {.io_ms = 1500, .ios = 0, .wait_ms = 0}}},
         {.busy_permille = 1000, .latency_us = 334}},
        {"counters that went back count as idle",
         {{"sda", {.io_ms = 500, .ios = 50, .wait_ms = 50}}},
         {{"sda", {.io_ms = 100, .ios = 10, .wait_ms = 10}}},
         {.busy_permille = 0, .latency_us = 0}},
    };
    for (const Case& c : cases) {
        // Over 1000 ms, a millisecond of busy time equals one permille, so the expected shares can
        // be read straight from the counters.
        const auto load = disk_load_between(c.before, c.after, milliseconds(1000));
        ASSERT_TRUE(load) << c.name;
        EXPECT_EQ(load->busy_permille, c.load.busy_permille) << c.name;
        EXPECT_EQ(load->latency_us, c.load.latency_us) << c.name;
    }
}

// No result differs from a load of zero, which the case with counters going back expects as a real
// value.
TEST(SystemLoad, WithoutADiskInBothReadingsThereIsNoDiskLoad) {
    EXPECT_FALSE(disk_load_between({}, {}, milliseconds(1000)));
    // Each reading has a disk, but no name appears in both, so there is no difference to take.
    EXPECT_FALSE(disk_load_between({{"sda", {}}}, {{"sdb", {}}}, milliseconds(1000)));
}

}  // namespace
}  // namespace kelvanor::platform
