#include "kelvanor-application/analysis/worker_session.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::application {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// The gate's wait and the worker's deferred growth are summed before they
// become milliseconds, so two parts below a millisecond still make one.
TEST(WorkerSession, DeferredTimeIsSummedBeforeItBecomesMilliseconds) {
    struct Case {
        const char* name;
        nanoseconds gate;
        nanoseconds growth;
        std::uint64_t deferred_ms;
    };
    const Case cases[] = {
        {"nothing waited", nanoseconds(0), nanoseconds(0), 0},
        {"two fractions make one", microseconds(600), microseconds(600), 1},
        {"just short of one", microseconds(500), nanoseconds(499'999), 0},
        {"whole and fraction", microseconds(2'700), microseconds(1'400), 4},
        {"a shrink counts as none", microseconds(2'500), microseconds(-9'000), 2},
        {"the sum overflows", nanoseconds::max(), nanoseconds(1),
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session_deferred_ms(c.gate, c.growth), c.deferred_ms) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::application
