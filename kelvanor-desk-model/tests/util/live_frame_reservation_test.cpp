// Admitted live frames give their bytes and their place back when their reservation is dropped,
// on any thread and however the frame ended.

#include "kelvanor-desk-model/util/live_frame_reservation.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kelvanor::desk {
namespace {

TEST(LiveFrameReservation, EveryReleaseRestoresTheAccountingButNotItsPeaks) {
    auto accounting = std::make_shared<LiveFrameAccounting>();
    {
        // The numbers are the frame's bytes, the limit on reserved bytes and the limit on reserved
        // frames.
        auto first = LiveFrameReservation::admit(accounting, 100, 1000, 8);
        auto second = LiveFrameReservation::admit(accounting, 300, 1000, 8);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(accounting->reserved_bytes, 400U);
        EXPECT_EQ(accounting->admitted_at.size(), 2U);
        // Handed on: the reservation moves with the frame and is released once.
        auto handed = std::move(*first);
        // Destroys the moved-from reservation, which must give nothing back: its 100 bytes now
        // belong to handed.
        first.reset();
        EXPECT_EQ(accounting->reserved_frames, 2U);
    }
    EXPECT_EQ(accounting->reserved_bytes, 0U);
    EXPECT_EQ(accounting->reserved_frames, 0U);
    EXPECT_TRUE(accounting->admitted_at.empty());
    // The peak stays at 100 + 300 = 400 after everything is released.
    EXPECT_EQ(accounting->peak_bytes, 400U);
}

TEST(LiveFrameReservation, AFullQueueRefusesAndReleasesFromManyThreadsBalance) {
    auto accounting = std::make_shared<LiveFrameAccounting>();
    auto big = LiveFrameReservation::admit(accounting, 900, 1000, 2);
    ASSERT_TRUE(big);
    // 900 + 200 passes 1000. A refusal reserves nothing, so the 50 bytes that follow still fit.
    EXPECT_FALSE(LiveFrameReservation::admit(accounting, 200, 1000, 2)) << "past the byte limit";
    auto small = LiveFrameReservation::admit(accounting, 50, 1000, 2);
    ASSERT_TRUE(small);
    // 951 bytes would fit, but two frames are already held.
    EXPECT_FALSE(LiveFrameReservation::admit(accounting, 1, 1000, 2)) << "past the frame limit";
    EXPECT_EQ(accounting->overflow_count, 2U);
    big.reset();
    small.reset();

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([accounting] {
            // Each reservation is a discarded temporary, released at the end of its statement, so
            // admissions and releases of the four threads interleave. At most 4 frames and 40
            // bytes are held at once, far below the limits, so leftovers in the totals would come
            // from unbalanced accounting.
            for (int i = 0; i < 1000; ++i)
                (void)LiveFrameReservation::admit(accounting, 10, 1 << 20, 1 << 20);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(accounting->reserved_bytes, 0U);
    EXPECT_EQ(accounting->reserved_frames, 0U);
    EXPECT_TRUE(accounting->admitted_at.empty());
}

}  // namespace
}  // namespace kelvanor::desk
