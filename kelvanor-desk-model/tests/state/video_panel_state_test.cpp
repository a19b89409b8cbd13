#include "kelvanor-desk-model/state/video_panel_state.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "support/lap_fixture.hpp"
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

TEST(VideoPanelState, TheProgressBarSeeksWithinTheCursorsExtent) {
    kui::TestApp test;
    auto& app = test.app();
    install_interaction_changes(app);
    app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
    install_lap_data_updates(app);
    install_selected_laps(app);
    install_track_state(app);
    install_cursor(app);
    const auto cursor = [&]() -> const CursorState& {
        return app.global<CursorEntity>().entity.read(app);
    };
    EXPECT_FALSE(seek_from_progress_bar(50, 0, 100, app)) << "no extent without a lap";
    auto outing = testing::make_outing(app, "A", {101});  // 100 s
    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        select_lap(s, cx, outing.handle(0), 0);
    });
    app.update(app.global<CursorEntity>().entity,
               [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
    const struct {
        double x;
        double value;
    } cases[] = {{60, 50}, {5, 0}, {500, 100}, {10, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(seek_from_progress_bar(c.x, 10, 100, app));
        EXPECT_DOUBLE_EQ(cursor().value, c.value) << c.x;
    }
    EXPECT_FALSE(seek_from_progress_bar(60, 10, 0, app)) << "a bar of no width";
    EXPECT_DOUBLE_EQ(cursor().value, 0);
}

}  // namespace
}  // namespace kelvanor::desk
