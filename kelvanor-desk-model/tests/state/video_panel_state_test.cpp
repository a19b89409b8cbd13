#include "kelvanor-desk-model/state/video_panel_state.hpp"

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
    for (const float volume : {0.9F, 0.8F, 0.7F, 0.6F, 0.5F}) {
        EXPECT_TRUE(set_volume(audio, volume, app));
        test.advance_clock(200ms);
    }
    EXPECT_EQ(saves, 0);
    test.advance_clock(900ms);
    EXPECT_EQ(saves, 1);
    EXPECT_FLOAT_EQ(audio.read(app).volume, 0.5F);

    EXPECT_TRUE(toggle_mute(audio, app));
    EXPECT_TRUE(set_volume(audio, 0.5F, app)) << "moving the slider while muted unmutes";
    EXPECT_FALSE(audio.read(app).muted);
    EXPECT_TRUE(set_volume(audio, std::numeric_limits<float>::quiet_NaN(), app));
    test.advance_clock(2s);
    EXPECT_EQ(saves, 2);
}

// The saved volume is the slider's value as its own shortest text, and reads back as that value.
TEST(VideoPanelState, TheSavedVolumeIsWrittenAsItsShortestText) {
    testing::TempFolder root;
    PreferencesWriter writer{[&] { return root.path(); }};
    kui::TestApp test;
    auto& app = test.app();
    app.set_global(PersistentStorage::load_from({.own = root.path()}, writer));
    const auto audio = audio_state(app);
    ASSERT_TRUE(audio);
    EXPECT_TRUE(set_volume(*audio, 0.1F, app));
    test.advance_clock(2s);
    ASSERT_TRUE(writer.flush_with_deadline(10s));
    EXPECT_EQ(testing::read_text(root.path() / "audio_state.json"),
              R"({"muted":false,"volume":0.1})");
}

}  // namespace
}  // namespace kelvanor::desk
