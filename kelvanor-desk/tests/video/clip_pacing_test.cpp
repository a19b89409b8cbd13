#include "kelvanor-desk/video/clip_pacing.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

TEST(ClipPacing, TheDecoderWorksAheadLessTheFasterThePlayback) {
    struct Case {
        double speed;
        ClipPacing pacing;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {
             Case{1.0, {1000, 300'000}},
             Case{0.05, {100, 300'000}},  // slower than a tenth paces like a tenth
             Case{-2.0, {100, 300'000}},
             Case{1.5, {1500, 300'000}},
             Case{1.501, {1501, 200'000}},
             Case{3.0, {3000, 200'000}},
             Case{4.0, {4000, 120'000}},
             Case{6.0, {6000, 120'000}},
             Case{16.0, {16000, 80'000}},
             Case{250.0, {100'000, 80'000}},  // the rate stops at a hundredfold
             Case{nan, {1000, 300'000}},
             Case{inf, {1000, 300'000}},
         }) {
        EXPECT_EQ(clip_pacing(c.speed), c.pacing) << c.speed;
    }
}

}  // namespace
}  // namespace kelvanor::desk
