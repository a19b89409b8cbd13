// Opening a clip whose file an outing names but which is not there.
#include "kelvanor-desk/video/opened_video.hpp"

#include <gtest/gtest.h>

#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

TEST(OpenedVideo, AFileThatIsNotThereIsNamedWithTheFolderItWasLookedFor) {
    testing::TemporaryFolder folder;
    const std::filesystem::path path = folder.path() / "Run04_0001.mp4";
    auto [replies, received] = TimelineReplies::make(1);
    auto [frame_ready, ready] = media::make_notify_channel();
    const auto opened = open_video_handle(path.string(), path, std::move(replies),
                                          std::move(frame_ready), make_video_cancel_flag());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Video file not found: Run04_0001.mp4 (looked for in " +
                                  folder.path().string() + ")");
    EXPECT_EQ(received.receive(), std::nullopt) << "no timeline was started for it";
    EXPECT_EQ(ready.try_receive(), media::NotifyResult::closed) << "nor a worker";
}

}  // namespace
}  // namespace kelvanor::desk
