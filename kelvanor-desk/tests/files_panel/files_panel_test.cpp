#include "kelvanor-desk/files_panel/files_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include "files_panel/outing_menu.hpp"
#include "files_panel/outing_row.hpp"
#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/selection_catalog_check.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/files_panel/files_panel_link.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "kelvanor-desk/lap_table/reset_offset_tooltip.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/shortcuts/shortcut_table.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// An outing of three flying laps of the given times around the synthetic circuit.
telemetry::FileHandle circuit_outing(std::vector<double> lap_seconds) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(lap_seconds.front() * 30.0 / 360.0, lap_seconds.front());  // to the line
    for (double seconds : lap_seconds)
        builder.drive(seconds, seconds);
    builder.drive(5, lap_seconds.back());
    return builder.build();
}

void set_circuit_track(kui::App& app) {
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                        .source_path = std::nullopt},
                           false, false, app);
}

TEST(FilesPanel, WithoutOutingsShowsTheEmptyStateAndNoLapDetails) {
    PanelWindow w;
    const auto texts = w.texts();
    EXPECT_TRUE(contains(texts, files_panel_drop_hint));
    EXPECT_TRUE(contains(texts, "Outings"));
    ASSERT_NE(w.node(kui::AccessRole::button, "Lap details"), nullptr);
    EXPECT_TRUE(w.node(kui::AccessRole::button, "Lap details")->info.state.disabled);
    // The header holds the wordmark, "Load Data" and the collapse button; "Scripts" is the
    // toolbar's alone.
    const auto* load = w.node(kui::AccessRole::button, files_panel_load_label);
    ASSERT_NE(load, nullptr);
    std::vector<float> scripts;
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Scripts")
            scripts.push_back(node.bounds.origin.y);
    ASSERT_EQ(scripts.size(), 1U);
    EXPECT_GT(scripts[0], load->bounds.origin.y + load->bounds.size.height);
}

// The texts the tooltip of `node` adds once the pointer has rested on it.
std::vector<std::string> tooltip_texts(PanelWindow& w, const kui::Window::AccessNode& node) {
    const kui::Point at = node.bounds.center();
    const auto before = w.texts();
    w.test_app.simulate_mouse_move(w.handle, at);
    w.test_app.advance_clock(std::chrono::milliseconds(600));
    w.settle();
    auto after = w.texts();
    for (const std::string& text : before)
        if (const auto it = std::ranges::find(after, text); it != after.end())
            after.erase(it);
    return after;
}

// The icon drawn inside `button`, or an empty path when there is none.
std::string icon_within(kui::Window& window, kui::Bounds button) {
    for (const kui::SvgPrimitive* icon : window.scene().all<kui::SvgPrimitive>())
        if (button.contains(icon->bounds.center()))
            return std::string(icon->path.view());
    return {};
}

// Both "Load Data" buttons show the program's plus icon and the load command's binding beside
// their label, and the lap details' tooltip the binding of the expand command, as the user has
// bound them.
TEST(FilesPanel, TheLoadButtonsAndTheLapDetailsTooltipShowTheBindingsInForce) {
    struct Case {
        const char* name;
        std::optional<std::optional<std::string>> load_chord;  // no override: the default
        std::vector<std::string> load_texts;
    };
    const std::vector<Case> cases = {
        {"default", std::nullopt, {"Load Data", "Ctrl+O"}},
        {"rebound", std::optional<std::string>("ctrl-shift-l"), {"Load Data", "Ctrl+Shift+L"}},
        {"unbound", std::optional<std::string>(), {"Load Data"}},
    };
    for (const Case& c : cases) {
        ShortcutOverrides overrides;
        if (c.load_chord)
            set_shortcut_override(overrides, ShortcutPlatform::other,
                                  shortcut_definition(ShortcutId::GeneralLoadData), *c.load_chord);
        const testing::ShortcutsInForce in_force(std::move(overrides));
        PanelWindow w;
        std::vector<kui::Bounds> loads;
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::button &&
                node.info.label.view() == files_panel_load_label)
                loads.push_back(node.bounds);
        ASSERT_EQ(loads.size(), 2U) << c.name << ": the header's and the empty state's";
        for (const kui::Bounds& load : loads) {
            EXPECT_EQ(w.texts_within(load), c.load_texts) << c.name;
            EXPECT_EQ(icon_within(w.window, load), "icons/plus.svg") << c.name;
        }
    }
    PanelWindow w;
    EXPECT_EQ(tooltip_texts(w, *w.node(kui::AccessRole::button, "Lap details")),
              (std::vector<std::string>{"Lap details", "F"}));
    const kui::Window::AccessNode* empty_state = nullptr;
    for (const auto& node : w.window.access_nodes())
        if (node.info.label.view() == files_panel_load_label &&
            (!empty_state || node.bounds.origin.y > empty_state->bounds.origin.y))
            empty_state = &node;
    ASSERT_NE(empty_state, nullptr);
    const auto hint = tooltip_texts(w, *empty_state);
    EXPECT_EQ(hint, std::vector<std::string>{"Load Data"});
}

// Both "Load Data" buttons send the one load action that the key binding and the application
// menu send too.
TEST(FilesPanel, TheLoadDataButtonsSendTheProgramsOneLoadAction) {
    PanelWindow w;
    int loads = 0;
    w.app.on_global_action<root::LoadTelemetry>(
        [&](const root::LoadTelemetry&, kui::Window&, kui::App&) { ++loads; });
    std::vector<kui::Bounds> buttons;
    for (const auto& node : w.window.access_nodes())
        if (node.info.label.view() == files_panel_load_label)
            buttons.push_back(node.bounds);
    ASSERT_EQ(buttons.size(), 2U);
    for (const kui::Bounds& bounds : buttons)
        w.click(kui::Window::AccessNode{.info = {}, .bounds = bounds, .children = {}});
    EXPECT_EQ(loads, 2);
}

// The tools start with their own heading, in the wordmark's colour, above the group titled
// "Tools" too.
TEST(FilesPanel, TheToolsHaveAHeadingInTheWordmarksColour) {
    PanelWindow w;
    w.test_app.draw(w.handle);
    std::vector<const kui::TextPrimitive*> tools;
    const kui::TextPrimitive* wordmark = nullptr;
    for (const kui::TextPrimitive* text : w.window.scene().all<kui::TextPrimitive>()) {
        if (text->line.text() == "Tools")
            tools.push_back(text);
        if (text->line.text() == "Kelvanor")
            wordmark = text;
    }
    ASSERT_EQ(tools.size(), 2U);
    ASSERT_NE(wordmark, nullptr);
    const auto& heading = *std::ranges::min_element(
        tools, {}, [](const kui::TextPrimitive* t) { return t->origin.y; });
    const auto& group = tools[0] == heading ? tools[1] : tools[0];
    EXPECT_EQ(heading->line.runs().at(0).color, wordmark->line.runs().at(0).color);
    EXPECT_NE(group->line.runs().at(0).color, wordmark->line.runs().at(0).color);
    EXPECT_GT(heading->line_height, group->line_height) << "the heading style";
}

TEST(FilesPanel, ARealFileLoadsInTheBackgroundAndListsTheDetectedLaps) {
    PanelWindow w;
    auto loaded = w.load(testing::testdata("ibt/amg.ibt"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_EQ(w.state().outings.size(), 1u);
    const LoadedOuting& outing = w.app.read(*loaded);
    // The landed lap detection's own answer for the file, without a track.
    const auto expected = telemetry::whole_file_laps(outing.telemetry, nullptr);
    ASSERT_EQ(outing.laps.size(), expected.size());
    const auto texts = w.texts();
    EXPECT_FALSE(contains(texts, files_panel_drop_hint));
    EXPECT_TRUE(contains(texts, outing.name));
    for (const auto& lap : expected)
        EXPECT_TRUE(contains(texts, telemetry::format_lap_time(lap.duration())));
    EXPECT_FALSE(w.node(kui::AccessRole::button, "Lap details")->info.state.disabled);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "files_panel_ibt.png"));
}

TEST(FilesPanel, TheRootViewsLinkAddsAFileItReadAndDrawsThePanel) {
    PanelWindow w;
    auto read = telemetry::open_telemetry_file(testing::testdata("ibt/amg.ibt"));
    ASSERT_TRUE(read.has_value());
    const root::FilesPanelLink link = files_panel_link(w.panel);
    EXPECT_EQ(link.view.entity_id(), w.panel.id());
    std::vector<root::LoadedOutingRecord> records;
    records.push_back({.file = std::move(*read), .path = testing::testdata("ibt/amg.ibt")});
    link.add_outings(std::move(records), w.window, w.app);
    w.settle();
    ASSERT_EQ(w.state().outings.size(), 1u);
    EXPECT_EQ(w.app.read(w.state().outings[0]).laps.size(), 1u);
}

// A loaded outing's channels join the channels every channel select offers, each with the unit
// kind the file records it in: every channel its import did not leave unchosen for a role, the
// sources of speed and position too. A unit text the parser does not know is a custom unit.
TEST(FilesPanel, AnAddedOutingOffersItsRecordedChannelsWithTheirUnitKinds) {
    PanelWindow w;
    w.app.set_global(AvailableExtraChannels{});
    auto loaded = w.load(testing::testdata("ibt/amg.ibt"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    const telemetry::TelemetryFile& file = *w.app.read(*loaded).telemetry;
    auto offered = [&] { return w.app.global<AvailableExtraChannels>().channels; };
    auto find = [&](std::string_view name) -> std::optional<RecordedChannelItem> {
        for (const RecordedChannelItem& item : offered())
            if (item.channel == name)
                return item;
        return std::nullopt;
    };
    EXPECT_EQ(offered().size(), file.channel_catalog().size());
    ASSERT_TRUE(find("latitude"));
    EXPECT_EQ(find("latitude")->unit_kind, telemetry::CanonicalUnit::Angle);
    ASSERT_TRUE(find("RPM"));
    EXPECT_EQ(find("RPM")->unit_kind, telemetry::CanonicalUnit::Custom) << "recorded in revs/min";
    EXPECT_FALSE(file.mandatory_channel_names().get(telemetry::LabeledChannel::Rpm))
        << "the rpm role stays unset";
    // The same channels of a second outing are offered once.
    ASSERT_TRUE(w.load(testing::testdata("ibt/amg.ibt")).has_value());
    EXPECT_EQ(offered().size(), file.channel_catalog().size());
}

TEST(FilesPanel, OutingsAddedTogetherJoinInTheirOrderWhateverTheirLapsCost) {
    PanelWindow w;
    set_circuit_track(w.app);
    // The first outing's laps take far longer to detect than the others'.
    std::vector<OutingToAdd> outings;
    outings.push_back({.file = circuit_outing(std::vector<double>(60, 60.0)), .path = "long.kln"});
    outings.push_back({.file = circuit_outing({60}), .path = "short.kln"});
    outings.push_back({.file = circuit_outing({61}), .path = "shorter.kln"});
    std::vector<std::string> done;
    open_telemetry_outings(w.app, w.handle, std::move(outings), [&](LoadFileResult result) {
        ASSERT_TRUE(result.has_value()) << result.error();
        done.push_back(w.app.read(*result).path.string());
    });
    w.settle();
    const std::vector<std::string> order = {"long.kln", "short.kln", "shorter.kln"};
    EXPECT_EQ(done, order);
    std::vector<std::string> listed;
    for (const auto& outing : w.state().outings)
        listed.push_back(w.app.read(outing).path.string());
    EXPECT_EQ(listed, order);
}

// The note's first words (the panel may wrap it).
bool shows_far_note(PanelWindow& w) {
    const auto texts = w.texts();
    return std::any_of(texts.begin(), texts.end(),
                       [](const std::string& text) { return text.starts_with("Recorded far"); });
}

TEST(FilesPanel, AnOutingRecordedFarFromANewTrackLosesItsLapsAndItsSelectionUntilItsTrackReturns) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing({60, 58, 61}), "circuit");
    const auto laps = w.app.read(outing).laps;
    ASSERT_GE(laps.size(), 3u);
    w.click(*w.lap_row(laps[1].id()));
    ASSERT_TRUE(w.selection().reference.has_value());

    // A track of another circuit, about 7,400 km away, becomes the current one.
    CircuitSpec elsewhere;
    elsewhere.centre = {47.22, 14.76};
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track(elsewhere),
                                        .source_path = std::nullopt},
                           false, false, w.app);
    w.settle();
    w.settle();
    const LoadedOuting& far = w.app.read(outing);
    EXPECT_TRUE(far.laps.empty()) << "no laps are measured against a track it never drove";
    EXPECT_TRUE(far.far_from_track);
    EXPECT_TRUE(w.selection().entries.empty()) << "its lap is neither drawn nor compared";
    EXPECT_FALSE(w.selection().reference.has_value());
    EXPECT_FALSE(shows_far_note(w)) << "the row shows its empty lap table, with no note of its own";

    set_circuit_track(w.app);
    w.settle();
    w.settle();
    EXPECT_EQ(w.app.read(outing).laps.size(), laps.size()) << "its own track brings them back";
    EXPECT_FALSE(w.app.read(outing).far_from_track);
}

// Loaded anyway while a track of another circuit is current: the outing joins without laps.
TEST(FilesPanel, AnOutingLoadedFarFromTheCurrentTrackIsMarkedSo) {
    PanelWindow w;
    CircuitSpec elsewhere;
    elsewhere.centre = {47.22, 14.76};
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track(elsewhere),
                                        .source_path = std::nullopt},
                           false, false, w.app);
    w.settle();
    std::vector<OutingToAdd> outings;
    outings.push_back({.file = circuit_outing({60, 58}), .path = "circuit.kln"});
    std::optional<LoadFileResult> added;
    open_telemetry_outings(w.app, w.handle, std::move(outings),
                           [&](LoadFileResult result) { added.emplace(std::move(result)); });
    w.settle();
    ASSERT_TRUE(added && added->has_value());
    const LoadedOuting& far = w.app.read(**added);
    EXPECT_TRUE(far.laps.empty());
    EXPECT_TRUE(far.far_from_track);
    EXPECT_FALSE(shows_far_note(w));
}

TEST(FilesPanel, AFileThatCannotBeReadAddsNothingAndSaysWhy) {
    PanelWindow w;
    auto loaded = w.load(testing::testdata("ibt/invalid_test_file.ibt"));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_FALSE(loaded.error().empty());
    EXPECT_TRUE(w.state().outings.empty());
    auto missing = w.load(testing::testdata("ibt/no_such_file.ibt"));
    EXPECT_FALSE(missing.has_value());
    EXPECT_TRUE(w.state().outings.empty());
}

TEST(FilesPanel, ClickingALapRowTogglesItsSelectionAndRefMakesItTheReference) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing({60, 58, 61}), "circuit");
    const auto laps = w.app.read(outing).laps;
    ASSERT_GE(laps.size(), 3u);
    const kui::EntityId second = laps[1].id();

    const auto* row = w.lap_row(second);
    ASSERT_NE(row, nullptr);
    w.click(*row);
    EXPECT_TRUE(w.selection().contains(second));
    // The first usable lap selected becomes the reference on its own.
    ASSERT_TRUE(w.selection().reference.has_value());
    EXPECT_EQ(w.selection().reference->id(), second);

    const auto* radio = w.node(kui::AccessRole::radio_button, "Ref");
    ASSERT_NE(radio, nullptr);
    // The first radio drawn belongs to the first lap, which is not selected: the click passes
    // to its row and selects it without making it the reference.
    w.click(*radio);
    EXPECT_TRUE(w.selection().contains(laps[0].id()));
    EXPECT_EQ(w.selection().reference->id(), second);
    w.click(*w.node(kui::AccessRole::radio_button, "Ref"));
    EXPECT_EQ(w.selection().reference->id(), laps[0].id());
    EXPECT_TRUE(w.selection().contains(laps[0].id()));
    // The reference's radio is the kit's: a ring with a filled dot in the foreground.
    w.test_app.draw(w.handle);
    std::optional<kui::Bounds> checked;
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::radio_button && node.info.state.selected)
            checked = node.bounds;
    ASSERT_TRUE(checked);
    bool dot = false;
    for (const kui::PathPrimitive* path : w.window.scene().all<kui::PathPrimitive>())
        dot |= !path->stroke && checked->contains(path->path.bounds().center()) &&
               path->color == orsolt::ui::design::design_color("foreground");
    EXPECT_TRUE(dot);

    w.click(*w.lap_row(laps[0].id()));
    EXPECT_FALSE(w.selection().contains(laps[0].id()));
    w.click(*w.lap_row(second));
    EXPECT_FALSE(w.selection().contains(second));
    EXPECT_FALSE(w.selection().reference.has_value());
}

TEST(FilesPanel, TheOffsetChipOfAShiftedLapResetsItsOffsetAndKeepsTheSelection) {
    PanelWindow w;
    auto outing = w.add(circuit_outing({60, 58}), "circuit");
    const auto lap = w.app.read(outing).laps[0];
    w.click(*w.lap_row(lap.id()));
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     set_presentation(laps, cx, lap.id(), laps.entries[0].color_index, 1.25, 0);
                 });
    EXPECT_EQ(w.node(kui::AccessRole::button, reset_offset_text), nullptr)
        << "no chip on the track-distance axis";
    w.app.update(w.app.global<CursorEntity>().entity, [](CursorState& cursor, CursorContext& cx) {
        set_axis(cursor, cx, CursorAxis::time);
    });
    w.settle();
    EXPECT_TRUE(contains(w.texts(), "+1.250"));
    const auto* chip = w.node(kui::AccessRole::button, reset_offset_text);
    ASSERT_NE(chip, nullptr);
    w.click(*chip);
    ASSERT_TRUE(w.selection().contains(lap.id()));
    EXPECT_EQ(w.selection().find(lap.id())->time_offset_seconds, 0);
    EXPECT_EQ(w.node(kui::AccessRole::button, reset_offset_text), nullptr);
}

// Too narrow for the offset beside the dot strip, the chip is an arrow whose tooltip names the
// offset it resets in the mono font.
TEST(FilesPanel, TheCompactOffsetChipsTooltipShowsTheOffsetBesideResetOffset) {
    PanelWindow w({250, 900});
    auto outing = w.add(circuit_outing({60, 58}), "circuit");
    const auto lap = w.app.read(outing).laps[0];
    w.click(*w.lap_row(lap.id()));
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     set_presentation(laps, cx, lap.id(), laps.entries[0].color_index, -1.25, 0);
                 });
    w.app.update(w.app.global<CursorEntity>().entity, [](CursorState& cursor, CursorContext& cx) {
        set_axis(cursor, cx, CursorAxis::time);
    });
    w.settle();
    const auto* chip = w.node(kui::AccessRole::button, reset_offset_text);
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(contains(w.texts(), "-1.250")) << "the compact chip shows an arrow";
    const kui::Bounds chip_bounds = chip->bounds;
    std::optional<kui::Size> arrow;
    for (const kui::SvgPrimitive* svg : w.window.scene().all<kui::SvgPrimitive>())
        if (svg->path.view().ends_with("arrow-left.svg") &&
            chip_bounds.contains(svg->bounds.center()))
            arrow = svg->bounds.size;
    ASSERT_TRUE(arrow) << "pointing left for a negative offset";
    EXPECT_FLOAT_EQ(arrow->width, 12.0F * w.window.rem_size() / 14.0F);
    EXPECT_FLOAT_EQ(arrow->height, arrow->width);
    w.test_app.simulate_mouse_move(w.handle, chip->bounds.center());
    w.test_app.advance_clock(std::chrono::milliseconds(600));
    w.settle();
    const kui::TextPrimitive* words = nullptr;
    const kui::TextPrimitive* offset = nullptr;
    for (const kui::TextPrimitive* text : w.window.scene().all<kui::TextPrimitive>()) {
        if (text->line.text() == reset_offset_text)
            words = text;
        if (text->line.text() == "-1.250 s")
            offset = text;
    }
    ASSERT_NE(words, nullptr);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->line.runs().at(0).font.family.view(), "Noto Sans Mono");
    EXPECT_EQ(words->origin.y, offset->origin.y) << "one row";
    EXPECT_GT(offset->origin.x, words->origin.x + words->line.width());
}

// A lap of a panel `width` wide, selected and shifted by -12.5 m on the distance axis, shown in
// imperial units.
struct ShiftedLap {
    PanelWindow w;
    kui::Entity<LoadedOuting> outing;
    explicit ShiftedLap(float width)
        : w({width, 900}), outing(w.add(circuit_outing({60, 58}), "c")) {
        AppSettings settings;
        settings.unit_set = UnitSet::Imperial;
        w.app.set_global(AppSettingsEntity{w.app.new_entity_with(std::move(settings))});
        const auto lap = w.app.read(outing).laps[0];
        w.click(*w.lap_row(lap.id()));
        w.app.update(w.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps,
                                                                    SelectionContext& cx) {
            set_presentation(laps, cx, lap.id(), laps.entries[0].color_index, 0, -12.5);
        });
        w.app.update(w.app.global<CursorEntity>().entity,
                     [](CursorState& cursor, CursorContext& cx) {
                         set_axis(cursor, cx, CursorAxis::distance);
                     });
        w.settle();
    }
    float row_width() { return w.lap_row(w.app.read(outing).laps[0].id())->bounds.size.width; }
};

float shaped_width(kui::App& app, const std::string& text, const std::string& family, int weight,
                   float size) {
    kui::TextRun run;
    run.len = text.size();
    run.font = {.family = kui::SharedString(family), .weight = {weight}};
    return app.text_system().shape_line(text, size, std::span(&run, 1)).width();
}

// The chip's fit is measured as it is drawn: the value in the axis numbers' font, the unit in
// the caption's. A row just wide enough for that shows the full chip, though the unit would not
// fit in the numbers' font.
TEST(FilesPanel, TheOffsetChipFitsTheUnitMeasuredInTheCaptionsFont) {
    namespace design = orsolt::ui::design;
    const auto chip_text = offset_chip_text(OffsetChipAxis::distance, 0, -12.5, true);
    ASSERT_TRUE(chip_text);
    const design::TypeSpec& axis = design::design_type_spec(design::TypeRole::Axis);
    const design::TypeSpec& caption = design::design_type_spec(design::TypeRole::Caption);
    ShiftedLap probe(400);
    kui::App& app = probe.w.app;
    const float value = shaped_width(app, chip_text->value, axis.font_family,
                                     static_cast<int>(axis.weight), axis.size_px);
    const float unit = shaped_width(app, chip_text->unit, caption.font_family,
                                    static_cast<int>(caption.weight), caption.size_px);
    const float unit_in_numbers = shaped_width(app, chip_text->unit, axis.font_family,
                                               static_cast<int>(axis.weight), caption.size_px);
    ASSERT_GT(unit_in_numbers - unit, 1.0F) << "the two fonts give the unit different widths";
    // Needed: the texts, their gap and padding, and 4 px to spare; free: the row beyond the dot
    // strip's end (no track, so the 58 px Sectors column ends 146 + 29 px in) and the actions.
    const float needed = value + unit + 2 + 2 * 3 + 4;
    const float outside_row = 400 - probe.row_width();
    ShiftedLap fitting(outside_row + 24 + 146 + 29 + needed + (unit_in_numbers - unit) / 2);
    EXPECT_TRUE(contains(fitting.w.texts(), chip_text->value));
    EXPECT_TRUE(contains(fitting.w.texts(), chip_text->unit));
}

TEST(FilesPanel, BestsFollowEnabledOutingsAndTheGlobalOptimalLapAppears) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto slow = w.add(circuit_outing({62, 61, 63}), "slow");
    auto fast = w.add(circuit_outing({59, 57, 60}), "fast");
    ASSERT_TRUE(w.state().best_lap_time.has_value());
    const double fastest = *w.state().best_lap_time;
    EXPECT_NEAR(fastest, 57.0, 0.5);
    EXPECT_EQ(w.state().best_sector_times.size(), 3u);
    EXPECT_TRUE(w.app.read(w.state().global_optimal_lap).lap.has_value());
    EXPECT_TRUE(contains(w.texts(), "Optimal"));

    set_outing_enabled(w.app, fast, false);
    w.settle();
    ASSERT_TRUE(w.state().best_lap_time.has_value());
    EXPECT_NEAR(*w.state().best_lap_time, 61.0, 0.5);
    EXPECT_FALSE(w.app.read(fast).expanded);
    w.click(*w.lap_row(w.app.read(slow).laps[1].id()));
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "files_panel_bests.png"));
}

// The in-lap's sector is the optimal lap's as well: the outing's own and the Optimal section's,
// which with one outing agree.
TEST(FilesPanel,
     AFastSectorOfAnInLapIsTheBestAndTheOptimalSectorWhileOnlyRegularLapsGiveTheBestLap) {
    PanelWindow w;
    set_circuit_track(w.app);
    // Three 60 s laps, then two thirds of a lap at a 30 s pace that never reaches the line:
    // the in-lap completes its first two sectors in 10 s each against 20 s on the flying laps.
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60);
    for (int lap = 0; lap < 3; ++lap)
        builder.drive(60, 60);
    builder.drive(22, 30);
    auto outing = w.add(builder.build(), "in-lap");
    w.settle();
    const auto& optimal = w.app.read(outing).optimal;
    ASSERT_TRUE(optimal && w.app.read(*optimal).lap);
    const double outing_optimal = (*w.app.read(*optimal).lap)->duration();
    EXPECT_NEAR(outing_optimal, 40.0, 0.5) << "the in-lap's first two sectors, then a flying lap's";
    const auto& global = w.app.read(w.state().global_optimal_lap).lap;
    ASSERT_TRUE(global);
    EXPECT_DOUBLE_EQ((*global)->duration(), outing_optimal);
    ASSERT_TRUE(w.state().best_lap_time.has_value());
    EXPECT_NEAR(*w.state().best_lap_time, 60.0, 0.5);
    ASSERT_EQ(w.state().best_sector_times.size(), 3u);
    ASSERT_TRUE(w.state().best_sector_times[0].has_value());
    EXPECT_NEAR(*w.state().best_sector_times[0], 10.0, 0.5);
    ASSERT_TRUE(w.state().best_sector_times[2].has_value());
    EXPECT_NEAR(*w.state().best_sector_times[2], 20.0, 0.5);
}

TEST(FilesPanel, EnablingOrDisablingAnOutingIsRecordedInTheWorkspaceOnlyWhenItChanges) {
    PanelWindow w;
    int recorded = 0;
    w.app.set_global(WorkspaceChangeRecorder{[&](kui::App&) { ++recorded; }});
    auto outing = w.add(circuit_outing({60, 58}), "first");
    w.click(*w.lap_row(w.app.read(outing).laps[0].id()));
    ASSERT_EQ(w.selection().entries.size(), 1u);
    recorded = 0;

    set_outing_enabled(w.app, outing, false);
    w.settle();
    EXPECT_EQ(recorded, 1);
    EXPECT_TRUE(w.selection().entries.empty()) << "its laps leave the selection";
    set_outing_enabled(w.app, outing, false);
    EXPECT_EQ(recorded, 1) << "the value it already has changes nothing";
    set_outing_enabled(w.app, outing, true);
    w.settle();
    EXPECT_EQ(recorded, 2);
    EXPECT_TRUE(w.selection().entries.empty()) << "enabling selects nothing by itself";

    // Each change counts, and holds the outing as just changed until 150 ms after it.
    const std::uint64_t revision = w.app.read(outing).enabled_revision;
    EXPECT_EQ(revision, 2u);
    set_outing_enabled(w.app, outing, false);
    w.test_app.advance_clock(std::chrono::milliseconds(100));
    set_outing_enabled(w.app, outing, true);
    EXPECT_EQ(w.app.read(outing).enabled_revision, revision + 2);
    EXPECT_EQ(w.app.read(outing).enabled_changed_until,
              w.app.clock().now() + std::chrono::milliseconds(150));
}

TEST(FilesPanel, ClosingAnOutingDropsItsSelectedLapsAndTheHoveredMark) {
    PanelWindow w;
    auto first = w.add(circuit_outing({60, 58}), "first");
    auto second = w.add(circuit_outing({60, 58}), "second");
    w.click(*w.lap_row(w.app.read(first).laps[0].id()));
    ASSERT_EQ(w.selection().entries.size(), 1u);
    const auto revision = w.state().catalog_revision;
    w.app.update(w.panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
        p.hovered_outing = second.id();
        close_outing(p, cx, first.id());
    });
    w.settle();
    EXPECT_TRUE(w.selection().entries.empty());
    EXPECT_EQ(w.state().outings.size(), 1u);
    EXPECT_EQ(w.state().hovered_outing, second.id());
    EXPECT_GT(w.state().catalog_revision, revision);
    w.app.update(w.panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
        close_outing(p, cx, second.id());
    });
    w.settle();
    EXPECT_FALSE(w.state().hovered_outing.has_value());
    EXPECT_TRUE(contains(w.texts(), files_panel_drop_hint));
}

// Whatever the panel closes, listed or not, live or not, leaves no following behind in the live
// coordinator, which publishes its connections again.
TEST(FilesPanel, ClosingAnyOutingMakesTheLiveCoordinatorForgetItsFollowing) {
    PanelWindow w;
    live_telemetry::install_live_coordinator(w.app);
    const auto listed = w.add(circuit_outing({60, 58}), "recorded");
    const kui::EntityId unlisted = listed.id() + 1000;
    const auto& coordinator = w.app.global<live_telemetry::LiveCoordinatorEntity>().entity;
    w.app.update(coordinator, [&](live_telemetry::LiveCoordinator& c, auto&) {
        c.follow[listed.id()].following = true;
        c.follow[unlisted].following = true;
    });
    int announced = 0;
    auto watch = w.app.observe(coordinator, [&](const auto&, kui::App&) { ++announced; });
    for (const kui::EntityId closed : {unlisted, listed.id()})
        w.app.update(w.panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
            close_outing(p, cx, closed);
        });
    w.settle();
    EXPECT_TRUE(live_telemetry::live_coordinator(w.app)->follow.empty());
    EXPECT_GE(announced, 2);
}

// The pointer going from one outing to another and back tells the panel only of the changes of
// its hovered outing: the leave of an outing that no longer holds the hover changes nothing.
TEST(FilesPanel, ThePointerBetweenOutingsNotifiesThePanelOnlyWhenTheHoveredOutingChanges) {
    PanelWindow w;
    auto first = w.add(circuit_outing({60, 58}), "first");
    auto second = w.add(circuit_outing({60, 58}), "second");
    w.settle();
    // A point over each outing's first lap.
    const auto over = [&](const kui::Entity<LoadedOuting>& outing) {
        const auto* row = w.lap_row(w.app.read(outing).laps.at(0).id());
        EXPECT_NE(row, nullptr);
        return row ? row->bounds.center() : kui::Point{};
    };
    const kui::Point first_at = over(first);
    const kui::Point second_at = over(second);
    w.test_app.simulate_mouse_move(w.handle, first_at);
    w.settle();
    ASSERT_EQ(w.state().hovered_outing, first.id());
    std::vector<std::optional<kui::EntityId>> told;
    auto watch = w.app.observe(
        w.panel, [&](const auto&, kui::App& a) { told.push_back(a.read(w.panel).hovered_outing); });
    w.test_app.simulate_mouse_move(w.handle, second_at);
    w.settle();
    EXPECT_EQ(w.state().hovered_outing, second.id());
    w.test_app.simulate_mouse_move(w.handle, first_at);
    w.settle();
    EXPECT_EQ(w.state().hovered_outing, first.id());
    // Down: one outing left and another entered, in either order; up the same. One of the four
    // events finds the hover already moved on.
    EXPECT_EQ(told.size(), 3u);
}

// An assistant's lap selection notes the catalog's revision with each lap it stages: opening or
// closing an outing moves what it reads, so a selection staged before either is refused.
TEST(FilesPanel, OpeningOrClosingAnOutingMovesTheCatalogASelectionIsStagedWith) {
    PanelWindow w;
    const std::uint64_t empty = selection_catalog_revision(w.app);
    auto outing = w.add(circuit_outing({60, 58}), "first");
    w.settle();
    const std::uint64_t opened = selection_catalog_revision(w.app);
    EXPECT_NE(opened, empty);
    w.app.update(w.panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
        close_outing(p, cx, outing.id());
    });
    w.settle();
    EXPECT_NE(selection_catalog_revision(w.app), opened);
}

TEST(FilesPanel, TheAccordionFoldsTheLapTableAwayOver150Milliseconds) {
    EXPECT_FLOAT_EQ(outing_content_height_rems(1, false), 2.f / 7 + 2 * 10.f / 7);
    EXPECT_FLOAT_EQ(outing_content_height_rems(2, true), 2.f / 7 + 4 * 10.f / 7 + 1.f / 14);

    PanelWindow w;
    auto outing = w.add(circuit_outing({60, 58}), "circuit");
    const kui::EntityId first_lap = w.app.read(outing).laps[0].id();
    ASSERT_NE(w.lap_row(first_lap), nullptr);
    const auto* toggle = w.node(kui::AccessRole::button, "Collapse laps");
    ASSERT_NE(toggle, nullptr);
    const auto chevron_turn = [&] {
        w.test_app.draw(w.handle);
        for (const kui::SvgPrimitive* icon : w.window.scene().all<kui::SvgPrimitive>())
            if (icon->path.view() == "icons/figma-chevron-down.svg")
                return icon->rotation_radians;
        ADD_FAILURE() << "no chevron drawn";
        return -1.0F;
    };
    EXPECT_FLOAT_EQ(chevron_turn(), std::numbers::pi_v<float>) << "open: pointing up";
    w.click(*toggle);
    EXPECT_FALSE(w.app.read(outing).expanded);
    EXPECT_NE(w.lap_row(first_lap), nullptr) << "the rows stay while the table folds";
    // The chevron turns back with the same eased curve: half way in time is half way round.
    w.test_app.advance_clock(std::chrono::milliseconds(75));
    EXPECT_NEAR(chevron_turn(), std::numbers::pi_v<float> / 2, 1e-3);
    w.test_app.advance_clock(std::chrono::milliseconds(125));
    w.settle();
    EXPECT_EQ(w.lap_row(first_lap), nullptr);
    ASSERT_NE(w.node(kui::AccessRole::button, "Expand laps"), nullptr);
}

// Leaving an outing out folds its lap table away as the accordion does, over 150 ms, and taking
// it part again opens it the same way; each change restarts the animation.
TEST(FilesPanel, TheEnabledCheckBoxFoldsAndOpensTheLapTableOver150Milliseconds) {
    PanelWindow w;
    auto outing = w.add(circuit_outing({60, 58}), "circuit");
    const kui::EntityId first_lap = w.app.read(outing).laps[0].id();
    const std::uint64_t key = w.app.read(outing).animation_key;
    const std::string box = "Enabled: " + w.app.read(outing).name;
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled again" : "disabled");
        const auto* check = w.node(kui::AccessRole::checkbox, box);
        ASSERT_NE(check, nullptr);
        // Pressed and released with the clock still: the panel's own settling moves it later.
        const kui::Point at = check->bounds.center();
        w.test_app.simulate_mouse_down(w.handle, at);
        w.test_app.simulate_mouse_up(w.handle, at);
        EXPECT_EQ(w.app.read(outing).enabled, enabled);
        EXPECT_EQ(w.app.read(outing).expanded, enabled);
        EXPECT_EQ(w.app.read(outing).animation_key, key + (enabled ? 2 : 1));
        EXPECT_EQ(w.app.read(outing).animation_deadline,
                  w.app.clock().now() + std::chrono::milliseconds(150));
        w.test_app.advance_clock(std::chrono::milliseconds(75));
        w.test_app.draw(w.handle);
        EXPECT_NE(w.lap_row(first_lap), nullptr) << "half way, the rows are drawn";
        w.test_app.advance_clock(std::chrono::milliseconds(125));
        w.settle();
        EXPECT_EQ(w.lap_row(first_lap) != nullptr, enabled);
    }
}

// The header's ellipsis button opens the outing's menu, and only it: a right-click on the header
// opens none. An outing that came from the cloud carries the cloud mark.
TEST(FilesPanel, TheOutingHeaderOpensItsMenuByItsButtonAndMarksACloudOuting) {
    PanelWindow w;
    auto outing = w.add(circuit_outing({60, 58}), "circuit");
    const auto cloud_icons = [&] {
        w.test_app.draw(w.handle);
        std::size_t count = 0;
        for (const kui::SvgPrimitive* icon : w.window.scene().all<kui::SvgPrimitive>())
            count += icon->path.view() == "icons/figma-cloud.svg" ? 1 : 0;
        return count;
    };
    const std::size_t toolbar_only = cloud_icons();
    w.app.update(outing, [](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.cloud_outing = true;
        cx.notify();
    });
    EXPECT_EQ(cloud_icons(), toolbar_only + 1);

    // A second outing's button opens a menu of its own: only the clicked outing's menu opens.
    w.add(circuit_outing({61}), "second");
    EXPECT_FALSE(contains(w.texts(), "Configure Channels"));
    const auto* button = w.node(kui::AccessRole::button, "Outing actions");
    ASSERT_NE(button, nullptr);
    w.test_app.simulate_mouse_move(w.handle, button->bounds.center());
    w.test_app.advance_clock(std::chrono::milliseconds(600));
    w.settle();
    EXPECT_FALSE(contains(w.texts(), "Outing actions")) << "the button shows no tooltip";
    button = w.node(kui::AccessRole::button, "Outing actions");
    ASSERT_NE(button, nullptr);
    w.click(*button);
    w.settle();
    const auto texts = w.texts();
    EXPECT_EQ(std::ranges::count(texts, std::string("Configure Channels")), 1);
    EXPECT_TRUE(contains(texts, "Extend by"));
}

// An outing whose file has no display name is "No Name", whatever the file it was read from is
// called; among the outings another one may be extended by, it is "-".
TEST(FilesPanel, AnOutingWithoutADisplayNameIsNoNameAndADashAmongTheCandidates) {
    PanelWindow w;
    const auto first_file = circuit_outing({60, 58});
    auto first = w.add(first_file, "first.kln");
    auto later = circuit_outing({61});
    later->set_display_name(std::nullopt);
    auto second = w.add(later, "second.kln");
    EXPECT_EQ(w.app.read(second).name, "No Name");
    EXPECT_NE(w.node(kui::AccessRole::checkbox, "Enabled: No Name"), nullptr);
    ASSERT_EQ(extend_candidates(first, w.state(), w.app).size(), 1u);
    const auto* button = w.node(kui::AccessRole::button, "Outing actions");
    ASSERT_NE(button, nullptr);
    w.click(*button);
    w.test_app.simulate_mouse_move(w.handle, {1, w.window.viewport_size().height - 1});
    for (const char* key : {"up", "up"})  // "Close", then "Extend by", which shows its submenu
        w.test_app.simulate_keystroke(w.handle, key);
    w.settle();
    const auto texts = w.texts();
    EXPECT_TRUE(contains(texts, "-"));
    EXPECT_FALSE(contains(texts, "second.kln"));
}

// A display name the file holds names its outing even when it is empty: only a file without
// one is "No Name".
TEST(FilesPanel, AnEmptyDisplayNameIsTheOutingsName) {
    PanelWindow w;
    auto file = circuit_outing({61});
    file->set_display_name("");
    auto outing = w.add(file, "unnamed.kln");
    EXPECT_EQ(w.app.read(outing).name, "");
    EXPECT_NE(w.node(kui::AccessRole::checkbox, "Enabled: "), nullptr);
    EXPECT_EQ(w.node(kui::AccessRole::checkbox, "Enabled: No Name"), nullptr);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "files_panel_empty_name.png"));
}

// An outing with a colour in the selection chooses it among the lap colours from its header.
TEST(FilesPanel, AnOutingsColourIsChosenFromItsHeader) {
    PanelWindow w;
    auto outing = w.add(circuit_outing({60, 58}), "circuit");
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext&) {
                     (void)outing_color_index(laps, outing.id());
                 });
    const auto* swatch = w.node(kui::AccessRole::button, "Choose color");
    ASSERT_NE(swatch, nullptr);
    w.click(*swatch);
    const auto* fourth = w.node(kui::AccessRole::button, "Color 4");
    ASSERT_NE(fourth, nullptr);
    w.click(*fourth);
    const auto& colors = w.selection().outing_colors;
    const auto chosen = std::find_if(colors.begin(), colors.end(),
                                     [&](const auto& entry) { return entry.first == outing.id(); });
    ASSERT_NE(chosen, colors.end());
    EXPECT_EQ(chosen->second, 3U);
}

TEST(FilesPanel, TheOutingMenuClosesTheOutingWithQtEvents) {
    PanelWindow w({420, 900}, /*platform_windows=*/true);
    QWindow* qwindow = QGuiApplication::topLevelWindows().last();
    auto outing = w.add(circuit_outing({60, 58}), "circuit");
    // A math channel shown over the outing keeps its run for the file until it closes.
    const std::string source = R"luau(
return { name = "Doubled time", unit = "s",
    on_sample = function(state, sample, emit) emit { timestamp = sample.time, value = sample.time * 2 } end }
)luau";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(meta) << meta.error().fmt();
    const telemetry::FileHandle file = w.app.read(outing).telemetry;
    auto run = telemetry::scripting::run_script_math_channel(
        telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source, std::nullopt),
        telemetry::scripting::OutingPart{*file, std::nullopt}, nullptr,
        telemetry::scripting::EvaluationAxis::Laptime);
    ASSERT_TRUE(run) << run.error().fmt();
    // Only the run cache holds the run from here on.
    const std::weak_ptr<telemetry::scripting::ScriptEvaluation> cached = *run;
    run = std::unexpected(telemetry::scripting::ScriptError::cancelled());
    ASSERT_FALSE(cached.expired());
    const auto* box = w.node(kui::AccessRole::checkbox, "Enabled: " + w.app.read(outing).name);
    ASSERT_NE(box, nullptr);
    auto centre = [](const kui::Bounds& b) {
        return QPoint(static_cast<int>(b.origin.x + b.size.width / 2),
                      static_cast<int>(b.origin.y + b.size.height / 2));
    };
    const auto menu_items = [&] {
        std::vector<const kui::Window::AccessNode*> items;
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::menu_item)
                items.push_back(&node);
        return items;
    };
    QTest::mouseClick(qwindow, Qt::RightButton, {}, centre(box->bounds) + QPoint(60, 0));
    w.settle();
    EXPECT_TRUE(menu_items().empty()) << "the header has no menu of its own";
    const auto* button = w.node(kui::AccessRole::button, "Outing actions");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(qwindow, Qt::LeftButton, {}, centre(button->bounds));
    w.settle();
    // The kit's menu rows carry no label: "Close" is the last of the six.
    const auto items = menu_items();
    ASSERT_EQ(items.size(), 6u);
    const auto* close = items.back();
    QTest::mouseClick(qwindow, Qt::LeftButton, {}, centre(close->bounds));
    w.settle();
    EXPECT_TRUE(w.state().outings.empty());
    EXPECT_TRUE(cached.expired()) << "closing the file lets go of its math channel runs";
}

}  // namespace
}  // namespace kelvanor::desk
