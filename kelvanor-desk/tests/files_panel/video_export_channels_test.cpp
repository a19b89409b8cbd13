#include "kelvanor-desk/files_panel/video_export_channels.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using media::ExportCancelled;
using media::ExportFailed;
using media::ExportProgress;
using media::ExportStatus;
using media::VideoExportEvent;

// Progress past the channel's 1000 is dropped rather than kept waiting, and only the first event
// since the last drain wakes the UI side: one drain waits at a time, however fast the tools are.
TEST(VideoExportChannels, ProgressPastTheCapacityIsDroppedAndOneDrainWaitsAtATime) {
    VideoExportChannels channels;
    EXPECT_TRUE(channels.send(ExportStatus{.text = "Cutting"}));
    std::size_t wakes = 0;
    for (std::uint64_t i = 0; i < 1500; ++i)
        wakes += channels.send(ExportProgress{.value = i}) ? 1 : 0;
    EXPECT_EQ(wakes, 0u);
    const auto drained = channels.drain_progress();
    ASSERT_EQ(drained.size(), VideoExportChannels::progress_capacity);
    EXPECT_EQ(drained.front(), VideoExportEvent(ExportStatus{.text = "Cutting"}));
    EXPECT_EQ(drained.back(), VideoExportEvent(ExportProgress{.value = 998}))
        << "the first ones, in order";
    EXPECT_TRUE(channels.send(ExportProgress{.value = 1}))
        << "the channel has room again and the UI side is woken again";
    EXPECT_EQ(channels.drain_progress().size(), 1u);
}

// The result waits in its own slot of one, wakes nobody (it is taken after the progress once the
// tools end), and a second result finds the slot full.
TEST(VideoExportChannels, TheFirstResultIsKeptApartFromTheProgress) {
    const std::vector<std::pair<const char*, std::vector<VideoExportEvent>>> cases = {
        {"failed, then cancelled", {ExportFailed{.text = "no codec"}, ExportCancelled{}}},
        {"cancelled, then failed", {ExportCancelled{}, ExportFailed{.text = "no codec"}}},
    };
    for (const auto& [name, results] : cases) {
        SCOPED_TRACE(name);
        VideoExportChannels channels;
        for (const auto& result : results)
            EXPECT_FALSE(channels.send(result));
        EXPECT_TRUE(channels.send(ExportProgress{.value = 5}));
        EXPECT_EQ(channels.drain_progress(),
                  std::vector<VideoExportEvent>{ExportProgress{.value = 5}});
        EXPECT_EQ(channels.take_result(), results.front());
        EXPECT_EQ(channels.take_result(), std::nullopt);
    }
}

}  // namespace
}  // namespace kelvanor::desk
