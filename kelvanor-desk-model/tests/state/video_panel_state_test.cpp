/*
 * Tests how the audio state changes, saves after a delay and loads at start, on a test app whose
 * clock the tests advance by hand. The first test counts observer calls as saves. The other two
 * use a temporary folder and set PersistentStorage as a global before asking audio_state for the
 * entity, then compare files, values and log records.
 */
#include "kelvanor-desk-model/state/video_panel_state.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <limits>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "state/state_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

TEST(VideoPanelState, ASeriesOfVolumeChangesIsSavedOnceASecondAfterTheLast) {
    kui::TestApp test;
    auto& app = test.app();
    auto audio = app.new_entity_with(AudioState{});
    int saves = 0;
    const auto observed = app.observe(audio, [&](const auto&, kui::App&) { ++saves; });
    EXPECT_FALSE(set_volume(audio, 1.0F, app)) << "the same volume, not muted";
    test.advance_clock(2s);
    EXPECT_EQ(saves, 0);
    // Each change restarts the one-second wait. After the loop 1000 ms have passed since 0.9 but
    // only 200 ms since 0.5, so nothing is saved yet; the 900 ms below make it 1100 ms and give
    // one save.
    for (const float volume : {0.9F, 0.8F, 0.7F, 0.6F, 0.5F}) {
        EXPECT_TRUE(set_volume(audio, volume, app));
        test.advance_clock(200ms);
    }
    EXPECT_EQ(saves, 0);
    test.advance_clock(900ms);
    EXPECT_EQ(saves, 1);
    EXPECT_FLOAT_EQ(audio.read(app).volume, 0.5F);

    EXPECT_TRUE(toggle_mute(audio, app));
    // The volume is already 0.5, so the change reported here is the cleared mute alone.
    EXPECT_TRUE(set_volume(audio, 0.5F, app)) << "moving the slider while muted unmutes";
    EXPECT_FALSE(audio.read(app).muted);
    // The toggle, the slider move and the NaN each count as a change, but no time passes between
    // them, so together they add one save.
    EXPECT_TRUE(set_volume(audio, std::numeric_limits<float>::quiet_NaN(), app));
    test.advance_clock(2s);
    EXPECT_EQ(saves, 2);
}

// The saved volume is the slider's value as its own shortest text, and reads back as that value.
TEST(VideoPanelState, TheSavedVolumeIsWrittenAsItsShortestText) {
    testing::TempFolder root;
    // The callback refers to root, so root is declared first and outlives the writer.
    PreferencesWriter writer{[&] { return root.path(); }};
    kui::TestApp test;
    auto& app = test.app();
    app.set_global(PersistentStorage::load_from({.own = root.path()}, writer));
    const auto audio = audio_state(app);
    ASSERT_TRUE(audio);
    EXPECT_TRUE(set_volume(*audio, 0.1F, app));
    test.advance_clock(2s);
    ASSERT_TRUE(writer.flush_with_deadline(10s));
    // Widened to double, 0.1F would print as 0.10000000149011612; the exact match rules that out.
    EXPECT_EQ(testing::read_text(root.path() / "audio_state.json"),
              R"({"muted":false,"volume":0.1})");
}

// The audio state starts from what the last run left; a value that is missing is worth a
// warning, one that does not read is refused on its own record and set aside, without the
// warning of a missing one.
TEST(VideoPanelState, TheAudioStateIsRestoredOrStartsFromTheDefaultWithOneRecordOfWhy) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        AudioState restored;
        std::vector<std::string> records;  // the warning and error records, in order
        std::vector<std::string> files;
    };
    const std::string kept_aside = "warning: Kept the refused file ";
    const std::string missing =
        "warning: No persistent value found for entity audio_state, using "
        "default";
    // Text that parses but holds a wrong type loses the whole record, so muted falls back to its
    // default too. Text that is not JSON fails for the file as a whole, and the entity then also
    // logs the missing value: three records instead of two.
    const Case cases[] = {
        {"kept",
         R"({"muted":true,"volume":0.5})",
         {.muted = true, .volume = 0.5F},
         {},
         {"audio_state.json"}},
        {"missing", std::nullopt, AudioState{}, {missing}, {}},
        {"volume as text",
         R"({"muted":true,"volume":"loud"})",
         AudioState{},
         {"error: Error deserializing value for entity audio_state: ", kept_aside},
         {"audio_state.json.damaged"}},
        {"not json",
         "{",
         AudioState{},
         {"error: Error deserializing file ", kept_aside, missing},
         {"audio_state.json.damaged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder root;
        if (c.stored)
            testing::write_text(root.path() / "audio_state.json", *c.stored);
        // Capture starts before load_from so that records logged while loading count too.
        testing::LogCapture log;
        PreferencesWriter writer{[&] { return root.path(); }};
        kui::TestApp test;
        auto& app = test.app();
        app.set_global(PersistentStorage::load_from({.own = root.path()}, writer));
        const auto audio = audio_state(app);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->read(app).muted, c.restored.muted);
        EXPECT_FLOAT_EQ(audio->read(app).volume, c.restored.volume);
        std::vector<std::string> records;
        for (const std::string& record : log.records())
            if (record.starts_with("warning: ") || record.starts_with("error: "))
                records.push_back(record);
        EXPECT_EQ(records.size(), c.records.size()) << fmt::format("{}", fmt::join(records, " | "));
        // A wrong count above does not end the test, so the index stays within the shorter list.
        for (std::size_t i = 0; i < std::min(records.size(), c.records.size()); ++i)
            EXPECT_TRUE(records[i].starts_with(c.records[i])) << records[i];
        EXPECT_EQ(testing::file_names(root.path()), c.files) << "nothing is written back";
    }
}

}  // namespace
}  // namespace kelvanor::desk
