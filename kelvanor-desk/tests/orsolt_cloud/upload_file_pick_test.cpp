/*
 * Checks the steps from choosing files to the list that is uploaded. The dialog request decides
 * which extensions are offered and whether several files may be picked, and the validation then
 * splits the pick into one data file and its videos or refuses it with a message. For an outing,
 * the file of the app's current track is added beside the videos. That track is global app state,
 * so the last test sets it before each lookup.
 */
#include "kelvanor-desk/orsolt_cloud/upload_file_pick.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_requests.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(UploadFilePick, OneDataFileGoesUpWithMp4VideosOnlyWhenItIsVbo) {
    // Whatever lacks the .mp4 extension counts as data. "a.mp4v" beside "run.vbo" therefore makes
    // two data files and is refused, while "mp4" without a dot is a single data file and passes.
    const struct {
        const char* name;
        Paths chosen;
        const char* refusal;  // none: accepted
        // Compared only for accepted picks. The videos keep their picked order and spelling,
        // without the data file between them.
        Paths videos;
    } cases[] = {
        {"a VBO and its videos, any case",
         {"/d/A.MP4", "/d/run.VBO", "/d/b.Mp4"},
         nullptr,
         {"/d/A.MP4", "/d/b.Mp4"}},
        {"one kln alone", {"/d/run.kln"}, nullptr, {}},
        {"a kln with a video", {"/d/run.kln", "/d/a.mp4"}, videos_only_with_vbo_message, {}},
        {"videos alone", {"/d/a.mp4", "/d/b.mp4"}, one_data_file_message, {}},
        {"two data files", {"/d/run.kln", "/d/run.ibt"}, one_data_file_message, {}},
        {"an extension that only begins with mp4 is data",
         {"/d/run.vbo", "/d/a.mp4v"},
         one_data_file_message,
         {}},
        {"a name without extension is data", {"/d/mp4"}, nullptr, {}},
    };
    for (const auto& c : cases) {
        const auto picked = validate_picked_upload_files(c.chosen);
        if (c.refusal != nullptr) {
            ASSERT_FALSE(picked.has_value()) << c.name;
            EXPECT_EQ(picked.error(), c.refusal) << c.name;
            // A refused pick holds no value, so the checks below must not dereference it.
            continue;
        }
        ASSERT_TRUE(picked.has_value()) << c.name << ": " << picked.error();
        EXPECT_EQ(picked->videos, c.videos) << c.name;
    }
}

TEST(UploadFilePick, TheDialogOffersTheKindsFilesUnderItsOwnFilter) {
    const FileDialogRequest track = upload_file_dialog(upload_kind_track_definition);
    EXPECT_EQ(track.filter_name, "Orsolt Track Definition");
    EXPECT_EQ(track.extensions, std::vector<std::string>{"ktrck"});
    EXPECT_FALSE(track.multiple);
    // Both kinds take their videos in the same dialog as the data file, which is why several files
    // may be picked here but not for a track definition.
    for (std::uint8_t kind : {upload_kind_laps, upload_kind_outing}) {
        const FileDialogRequest data = upload_file_dialog(kind);
        EXPECT_EQ(data.filter_name, "Data and optional VBO video");
        EXPECT_EQ(data.extensions, (std::vector<std::string>{"kln", "xkln", "ibt", "vbo", "mp4"}));
        EXPECT_TRUE(data.multiple);
    }
}

TEST(UploadFilePick, AnOutingGoesUpWithTheCurrentTracksFileWhenTheTrackHasOne) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    EXPECT_EQ(upload_track_file(app), std::nullopt) << "no current track";
    // Both globals below share this track, so source_path alone decides whether a file is found.
    const auto track = std::make_shared<const telemetry::Track>(telemetry::Track(
        47.2, 14.76, {{47.2, 14.76}, {47.201, 14.76}},
        {telemetry::Sector{.name = std::nullopt, .start_point = {47.2, 14.76}}}, "Ring West"));
    app.set_global(GlobalTrack{.track = CurrentTrack{.track = track, .source_path = std::nullopt}});
    EXPECT_EQ(upload_track_file(app), std::nullopt) << "a track never saved has no file";
    app.set_global(
        GlobalTrack{.track = CurrentTrack{.track = track, .source_path = "/t/ring.ktrck"}});
    const auto file = upload_track_file(app);
    EXPECT_EQ(file, std::filesystem::path("/t/ring.ktrck"));

    // The vectors compare in order: videos first, the track file last.
    const Paths videos{"/d/a.mp4"};
    EXPECT_EQ(files_beside_data(upload_kind_outing, videos, file),
              (Paths{"/d/a.mp4", "/t/ring.ktrck"}));
    EXPECT_EQ(files_beside_data(upload_kind_outing, videos, std::nullopt), videos);
    // Laps are measured against the track definition chosen in their dialog.
    EXPECT_EQ(files_beside_data(upload_kind_laps, videos, file), videos);
}

}  // namespace
}  // namespace kelvanor::desk
