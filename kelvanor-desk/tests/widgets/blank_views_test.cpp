// The plot says why when it can draw nothing: the laps' files lack its channel, or no track gives
// the laps the track distance the axis shows; it says nothing while it draws. The scatter and the
// histogram draw an empty plot then, and the track map no coloured line, saying nothing.

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/traces/blank_trace_reason.hpp"
#include "kelvanor-desk/components/blank_view_notice.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace rec = application::records;

// A plot and one widget of every kind that draws a channel: the brake, and the g-forces for
// the scatter.
constexpr std::string_view every_kind_document = R"({
  "name": "Every kind",
  "layout": {"column_widths_rems": [36.693874, 58.214287, 55.285717],
             "files_collapsed": false, "video_collapsed": false},
  "rows": [
    {"type": "plot", "row": {"height": 0.4, "axes": [{"name": "Brake", "color_index": 0,
      "show_grid": null, "min": 0.0, "min_auto": true, "max": 1.0, "max_auto": true,
      "channels": [{"channel": {"Mandatory": "Brake"}, "display_unit_override": null,
                    "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                    "show_value": true}]}]}},
    {"type": "widgets", "row": {"height": 0.6, "widgets": [
      {"type": "scatter", "widget": {"width": 1.0, "name": "G",
        "x_channel": {"channel": {"Mandatory": "LateralG"}, "display_unit_override": null,
                      "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                      "show_value": true},
        "y_channel": {"channel": {"Mandatory": "LongitudinalG"}, "display_unit_override": null,
                      "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                      "show_value": true},
        "x_min": 0.0, "x_max": 1.0, "x_min_auto": true, "x_max_auto": true,
        "y_min": 0.0, "y_max": 1.0, "y_min_auto": true, "y_max_auto": true,
        "aspect_ratio": "square", "show_grid": "ShowGrid",
        "point_opacity": 0.5, "point_radius": 1.0, "current_radius": 5.0}},
      {"type": "track_map", "widget": {"width": 1.0, "name": "M", "color_mode": "channel",
        "channel_layout": "multiple",
        "channel": {"channel": {"Mandatory": "Brake"}, "display_unit_override": null,
                    "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                    "show_value": true},
        "palette": "sequential", "palette_inverted": false, "logarithmic": false,
        "value_min": 0.0, "value_max": 1.0, "value_min_auto": true, "value_max_auto": true,
        "following_car": false, "satellite_visible": false, "show_legend": false,
        "channel_line_width": 6.0}},
      {"type": "histogram", "widget": {"width": 1.0, "name": "H",
        "channel": {"channel": {"Mandatory": "Brake"}, "display_unit_override": null,
                    "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                    "show_value": true},
        "mode": "multiple", "weight": "sample_count", "value_min": 0.0, "value_max": 1.0,
        "value_min_auto": true, "value_max_auto": true, "buckets": 20}},
      {"type": "stint", "widget": {"width": 1.0, "name": "S", "axes": [{"channels": [
        {"channel": {"channel": {"Mandatory": "Brake"}, "display_unit_override": null,
                     "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                     "show_value": true}}]}]}}
    ]}}
  ]
})";

rec::pages::PersistedTelemetryPage every_kind_page() {
    auto page =
        application::read_text_value<application::Record<rec::pages::PersistedTelemetryPage>>(
            every_kind_document);
    EXPECT_TRUE(page.has_value()) << page.error();
    return page ? std::move(*page) : rec::pages::PersistedTelemetryPage{};
}

// amg.ibt cut at the same line, found without a track: its laps have no track distance.
traces::test::RealLaps amg_laps_without_track() {
    traces::test::RealLaps out{"ibt/amg.ibt", traces::test::read_test_file("ibt/amg.ibt"), {}};
    const telemetry::Point finish = traces::test::beside_path(*out.file, 20.0);
    for (telemetry::Lap& lap :
         telemetry::LapDetector::from_points(out.file, finish, {finish}).detect_all_laps())
        out.laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
    return out;
}

enum class Surroundings { with_track, without_track };

struct BlankCase {
    const char* name;
    traces::test::RealLaps (*laps)();
    Surroundings surroundings;
    CursorAxis axis;
    // How often each text is said over the page: once per view that cannot draw.
    std::vector<std::pair<std::string, std::size_t>> said;
};

std::string unavailable(std::string_view channel) {
    return std::string(channel) + ": " + std::string(traces::channel_unavailable_text);
}

class BlankViews : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankViews, EachViewThatCannotDrawSaysWhy) {
    const BlankCase& c = GetParam();
    const traces::test::RealLaps run = c.laps();
    ASSERT_FALSE(run.laps.empty());
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    testing::install_plot_state(app);
    const auto outing = testing::select_recorded_laps(app, {run.laps.front()});
    if (c.surroundings == Surroundings::without_track)
        track_state::set_track(std::nullopt, false, false, app);
    app.update(app.global<CursorEntity>().entity,
               [&](CursorState& cursor, CursorContext& cx) { set_axis(cursor, cx, c.axis); });
    const auto page = TelemetryPage::from_persisted(every_kind_page(), app);
    const kui::WindowHandle handle = testing::open_plot_page_window(app, page, {1600, 900});
    testing::draw_until_traces_settle(test_app, handle, page);
    for (int i = 0; i < 100; ++i) {  // the widgets' own traces start with their first frame
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // The drawn lines, joined: a long text wraps onto lines of its own.
    std::string drawn;
    for (const kui::TextPrimitive* text : test_app.window(handle).scene().all<kui::TextPrimitive>())
        drawn += std::string(text->line.text()) + " ";
    const auto times_said = [&](const std::string& text) {
        std::size_t times = 0;
        for (auto at = drawn.find(text); at != std::string::npos; at = drawn.find(text, at + 1))
            ++times;
        return times;
    };
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app,
                                         std::string("blank_views_") + c.name + ".png"));
    for (const auto& [text, times] : c.said)
        EXPECT_EQ(times_said(text), times) << text;
    const std::vector<std::string> every_reason{
        std::string(no_track_distance_text), unavailable("Brake"), unavailable("Lateral G"),
        unavailable("Longitudinal G"), std::string(traces::no_channel_text)};
    // Nothing else is said.
    for (const std::string& reason : every_reason) {
        const bool expected = std::any_of(c.said.begin(), c.said.end(),
                                          [&](const auto& said) { return said.first == reason; });
        if (!expected) {
            EXPECT_EQ(times_said(reason), 0U) << reason;
        }
    }
}

// The stint shows the files panel's whole outings, of which this page has none: it says "No
// laps" in every case.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, BlankViews,
    ::testing::Values(
        // Every channel is recorded and the track gives the distance: nothing else is said.
        BlankCase{"recorded",
                  traces::test::amg_laps,
                  Surroundings::with_track,
                  CursorAxis::track_distance,
                  {{"No laps", 1}}},
        // The logger recorded neither pedals nor g-forces: the plot names what it lacks.
        BlankCase{"missing_channels",
                  traces::test::vbo_laps,
                  Surroundings::with_track,
                  CursorAxis::time,
                  {{unavailable("Brake"), 1}, {"No laps", 1}}},
        // Laps found without a track have no track distance: the plot drawn on it says so, the
        // histogram counts their values all the same.
        BlankCase{"no_track",
                  amg_laps_without_track,
                  Surroundings::without_track,
                  CursorAxis::track_distance,
                  {{std::string(no_track_distance_text), 1}, {"No laps", 1}}},
        // On time the same laps draw everywhere.
        BlankCase{"no_track_on_time",
                  amg_laps_without_track,
                  Surroundings::without_track,
                  CursorAxis::time,
                  {{"No laps", 1}}},
        // Laps timed against a track that is no longer the current one keep their distance:
        // the widgets draw them, the plot (on the current track's distance) says why it cannot.
        BlankCase{"no_current_track",
                  traces::test::amg_laps,
                  Surroundings::without_track,
                  CursorAxis::track_distance,
                  {{std::string(no_track_distance_text), 1}, {"No laps", 1}}}),
    [](const ::testing::TestParamInfo<BlankCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvanor::desk
