// The track choice's footer: "Back" only on the step that picks the basis of a new track,
// "Cancel" on both, dismissing the dialog.

#include <gtest/gtest.h>

#include "kelvanor-desk/dialogs/track_choice_dialog.hpp"
#include "root/root_fixture.hpp"
#include "support/root_window.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "ui-framework/scene.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

std::vector<TrackChoiceFile> two_files() {
    static const telemetry::TelemetryFile file =
        *telemetry::open_telemetry_file(testing::testdata("ibt/amg.ibt"));
    return {{.distance_m = std::nullopt, .record = {.file = file}},
            {.distance_m = std::nullopt, .record = {.file = file}}};
}

TEST(TrackChoiceFooter, BackLeadsToTheFirstStepAndCancelDismissesTheDialogFromEither) {
    for (bool from_second_step : {false, true}) {
        testing::RootWindow w;
        open_track_choice(false, two_files(), {}, w.window, w.app);
        w.settle();
        ASSERT_EQ(w.dialog_count(), 1U);
        EXPECT_EQ(w.button("Back"), nullptr) << "the first step has no way back";
        ASSERT_NE(w.button("Cancel"), nullptr);
        ASSERT_TRUE(w.click("Create a new track"));
        w.settle();
        EXPECT_EQ(w.dialog_title(), "No track loaded") << "the dialog keeps its title";
        ASSERT_NE(w.button("Back"), nullptr);
        ASSERT_NE(w.button("Cancel"), nullptr);
        if (!from_second_step) {
            ASSERT_TRUE(w.click("Back"));
            w.settle();
            EXPECT_EQ(w.dialog_title(), "No track loaded");
            EXPECT_EQ(w.button("Back"), nullptr);
            ASSERT_NE(w.button("Cancel"), nullptr);
            // The files still wait for a choice: the basis step lists them again.
            ASSERT_TRUE(w.click("Create a new track"));
            w.settle();
            EXPECT_NE(w.button(track_choice_file_label(two_files()[0], 0)), nullptr);
            ASSERT_TRUE(w.click("Back"));
            w.settle();
        }
        ASSERT_TRUE(w.click("Cancel"));
        w.settle();
        EXPECT_EQ(w.dialog_count(), 0U) << from_second_step;
    }
}

std::vector<std::string> drawn_texts(testing::RootWindow& w) {
    std::vector<std::string> drawn;
    for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
        drawn.push_back(line->line.text());
    return drawn;
}

// The basis page keeps the dialog's title and opens its content with a title of its own, then
// the explanation, then the files.
TEST(TrackChoiceFooter, TheBasisPageTitlesItsContentUnderTheDialogsTitle) {
    for (bool mismatch : {false, true}) {
        testing::RootWindow w;
        open_track_choice(mismatch, two_files(), {}, w.window, w.app);
        w.settle();
        ASSERT_TRUE(w.click("Create a new track"));
        w.settle();
        EXPECT_EQ(w.dialog_title(), mismatch ? "Data doesn't match track" : "No track loaded");
        const std::vector<std::string> drawn = drawn_texts(w);
        // A long text may be drawn as several lines: each is found by its start.
        const auto at = [&](std::string_view start) {
            return std::find_if(drawn.begin(), drawn.end(),
                                [&](const std::string& line) { return line.starts_with(start); }) -
                   drawn.begin();
        };
        const auto title = at("Create a new track");
        const auto explanation = at("Choose which file to use as the basis");
        const auto first_file = at(track_choice_file_label(two_files()[0], 0));
        ASSERT_LT(title, static_cast<std::ptrdiff_t>(drawn.size())) << mismatch;
        EXPECT_LT(title, explanation);
        EXPECT_LT(explanation, first_file);
        EXPECT_LT(first_file, static_cast<std::ptrdiff_t>(drawn.size()));
    }
}

// The basis of a new track is picked from rows labelled by their files alone, whether or not a
// track is loaded.
TEST(TrackChoiceFooter, TheBasisRowsAreLabelledByTheirFilesAlone) {
    for (bool mismatch : {false, true}) {
        testing::RootWindow w;
        std::vector<TrackChoiceFile> files = two_files();
        files[0].distance_m = 12'400.0;
        const std::string first = track_choice_file_label(files[0], 0);
        open_track_choice(mismatch, std::move(files), {}, w.window, w.app);
        w.settle();
        ASSERT_TRUE(w.click("Create a new track"));
        w.settle();
        EXPECT_NE(w.button(first), nullptr) << first;
        std::vector<std::string> drawn;
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            drawn.push_back(line->line.text());
        const auto shows = [&](std::string_view text) {
            return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
        };
        EXPECT_FALSE(shows("~12km away"));
        EXPECT_FALSE(shows("far away"));
        EXPECT_FALSE(shows("\u2022 " + first));
    }
}

}  // namespace
}  // namespace kelvanor::desk
