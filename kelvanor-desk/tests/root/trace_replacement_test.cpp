// What a channel replacement reports of its preparation and retirement before any trace exists:
// the phase that builds the trace, the finished laps in 16 bits, and no retirement work.
#include "kelvanor-desk/root/trace_replacement.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk::root {
namespace {

using application::UiStepPhase;

TEST(TraceReplacement, ReportsItsPhaseAndLapsIn16BitsWithoutRetirementWork) {
    struct Case {
        std::size_t laps_prepared;
        std::uint16_t reported;
    };
    for (const Case& c :
         {Case{0, 0}, Case{65'535, 65'535}, Case{65'536, 65'535}, Case{1'000'000, 65'535}}) {
        TraceReplacement replacement;
        replacement.laps_prepared = c.laps_prepared;
        EXPECT_EQ(replacement.progress(),
                  (ReplacementProgress{.phase = UiStepPhase::channel, .laps_prepared = c.reported}))
            << c.laps_prepared;
        EXPECT_FALSE(replacement.has_retirement_work());
        EXPECT_EQ(replacement.retirement_stage(), 0U);
    }
}

}  // namespace
}  // namespace kelvanor::desk::root
