/*
 * Checks how typed text becomes a place on the track, first through the parsing functions alone
 * and then through the position form of a live track editor. The parsing tests run tables of
 * texts, where an empty optional means the text is refused. The form tests share a fixture that
 * loads a recorded outing, opens the editor dialog over it and adds a second sector by clicking on
 * the map. They open the form for a row, put text into its inputs, send an enter or blur event to
 * apply it, and then read back the row's start sample, the shown texts and the invalid marks.
 */
#include "kelvanor-desk/track_editor/sector_position_inputs.hpp"

#include "support/root_window.hpp"
#include "support/screenshot.hpp"

#include "kelvanor-desk/track_editor/track_editor_dialog.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "support/track_from_outing.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

struct DistanceCase {
    const char* text;
    // Index into the distances, or empty when the text must be refused.
    std::optional<std::size_t> point;
};

// The nearest point wins, so the switch between two neighbours lies at their midpoint: 119.9 and
// 120.2 meet at 120.05, which sends 120.04 to index 2 and 120.06 to index 3. Likewise 84 is 34 m
// past 50 but 35.9 m short of 119.9, so it goes to index 1.
TEST(SectorPositionInputs, ATypedLapDistanceSnapsToTheNearestPointWithinTheLap) {
    // The lap ends at 300.0, yet 300.05 is still taken and 300.06 is not. The slack matches the
    // one decimal that distances are shown with: a lap ending at 299.96 would read 300.0, and that
    // text has to stay acceptable. There is no such slack below zero, where -0.01 is refused.
    const std::vector<double> distances = {0.0, 50.0, 119.9, 120.2, 300.0};
    const std::vector<DistanceCase> cases = {
        {"120.04", 2u},
        {"120.06", 3u},
        {"0", 0u},
        {"-0", 0u},
        {"300.05", 4u},
        {"300.06", {}},
        {"-0.01", {}},
        {"nan", {}},
        {"inf", {}},
        {"ten", {}},
        {"", {}},
        {"84", 1u},
        // Past the doubles: too large is infinite, too small is zero.
        {"1e400", {}},
        {"1e-400", 0u},
        {" 84", {}},
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(point_at_lap_distance(c.text, distances), c.point);
    }
    // The same slack holds when the lap is a single point at zero, while a lap without points has
    // nothing to snap to and refuses even 0.
    EXPECT_EQ(point_at_lap_distance("0.05", std::vector<double>{0.0}), 0u);
    EXPECT_FALSE(point_at_lap_distance("0", std::vector<double>{}));
    EXPECT_EQ(lap_distance_text(119.94), "119.9");
}

// One text with its expected result under both bounds: latitude is parsed with 90 and longitude
// with 180. The bounds are inclusive, so -180 is a longitude but no latitude.
struct DegreesCase {
    const char* text;
    std::optional<double> latitude;
    std::optional<double> longitude;
};

// The whole text is the number, as it stands: blanks around it or inside it make it none.
TEST(SectorPositionInputs, ACoordinateIsTheWholeTextAsANumberWithinItsBound) {
    const std::vector<DegreesCase> cases = {
        {"45.5", 45.5, 45.5},
        {" 45.5", {}, {}},
        {"45.5 ", {}, {}},
        {"\t-12.25\n", {}, {}},
        {"\u00a045.5\u3000", {}, {}},  // a no-break and an ideographic space
        {"-90", -90.0, -90.0},
        {"91", {}, 91.0},
        {"-180", {}, -180.0},
        {"180.5", {}, {}},
        {"north", {}, {}},
        {"4 5", {}, {}},
        {"  ", {}, {}},
        {"nan", {}, {}},
        {"inf", {}, {}},
        {"1e400", {}, {}},
        {"-1e400", {}, {}},
        {"-1e-400", -0.0, -0.0},
    };
    for (const DegreesCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Equality treats -0.0 and 0.0 as the same, so for -1e-400 this proves that an underflow
        // gives zero instead of a refusal, but not which sign the zero has.
        EXPECT_EQ(parse_degrees(c.text, 90.0), c.latitude);
        EXPECT_EQ(parse_degrees(c.text, 180.0), c.longitude);
    }
}

// The editor with two sector rows: row 0 is the start/finish line and row 1 the sector added by
// the click in SetUp.
struct PositionFormTest : ::testing::Test {
    testing::RootWindow w{{1200, 900}};
    // Empty until SetUp has opened the dialog. A fatal failure in SetUp keeps the test body from
    // running, so the tests dereference it without a check.
    std::optional<kui::Entity<TrackEditor>> editor;

    void SetUp() override {
        auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                                   "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
        ASSERT_TRUE(file) << file.error().text();
        const auto track = track_from_outing(*file, "Road America");
        ASSERT_TRUE(track);
        editor = open_track_editor_dialog(prepare_track_editor(*track, std::nullopt, false),
                                          w.window, w.app);
        w.settle();
        // A second row a third of the way round.
        const TrackEditor& e = editor->read(w.app);
        const auto& outline = e.outline().projected;
        // The click goes through the editor's own projection, so it lands on the outline at
        // whatever size and scale the map was laid out.
        w.click_at(e.world_to_screen(
            {outline[outline.size() / 3].east, outline[outline.size() / 3].north}));
        w.settle();
        // The tests index row 1 directly, so a click that added nothing has to stop them here.
        ASSERT_EQ(e.sectors().size(), 2u);
    }
    const TrackEditor& e() { return editor->read(w.app); }
    // Dereferences the form's inputs without a check, so a test opens the form before it calls
    // this, text(), type() or event().
    const SectorPositionInputs& inputs() { return *e().position_inputs(); }
    std::string text(PositionInput which) { return w.app.read(inputs().input(which)).text(); }
    // Selects the whole text first, so the value replaces what the input held instead of being
    // added to it. It sends no enter or blur, which lets a test look at the form between typing
    // and applying.
    void type(PositionInput which, const std::string& value) {
        w.app.update(inputs().input(which),
                     [&](orsolt::ui::InputState& s, kui::Context<orsolt::ui::InputState>& cx) {
                         s.select_all(cx);
                         s.replace_text_in_range(std::nullopt, value, w.window, cx);
                     });
        w.settle();
    }
    // Emits the event on the input's own id, standing in for a key press or a loss of focus. The
    // settle lets the form's reaction finish before the test reads the result.
    void event(PositionInput which, orsolt::ui::InputEvent::Kind kind) {
        w.app.emit(inputs().input(which).id(), orsolt::ui::InputEvent{.kind = kind});
        w.settle();
    }
};

// The row's "Set position" button opens the form in a popover over the list; Escape closes it
// and the row is no longer being positioned.
TEST_F(PositionFormTest, SetPositionOpensTheFormInAPopoverAndEscapeClosesIt) {
    ASSERT_TRUE(w.click("Set position"));
    w.settle();
    // More than one row can offer the button, so the row is asked of the editor instead of
    // assumed; the input expected to hold the focus depends on it.
    const auto row = e().position_row();
    ASSERT_TRUE(row) << "the popover opened for its row";
    // The start/finish row is placed by coordinates, the others by their lap distance.
    const PositionInput first = *row == 0 ? PositionInput::latitude : PositionInput::lap_distance;
    EXPECT_TRUE(w.app.read(inputs().input(first)).focus_handle.is_focused(w.window));
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_position_popover.png"));
    // Counted while the popover is open, so that the smaller count after Escape shows that the
    // form has left the window and not merely that the row was reset.
    const std::size_t shown = w.window.access_nodes().size();

    w.key("escape");
    w.settle();
    EXPECT_FALSE(e().position_row());
    EXPECT_LT(w.window.access_nodes().size(), shown) << "the popover's form is gone";
    EXPECT_EQ(w.dialog_count(), 1u) << "the editor stays open";
}

// The form is a column 236 px wide whose three fields show their numbers in the kit's number
// style.
TEST_F(PositionFormTest, TheFormsFieldsShowTheirNumbersInTheNumberStyle) {
    TrackEditor::open_position_form(*editor, 1, w.window, w.app);
    w.settle();
    const auto& number = orsolt::ui::design::design_type_spec(orsolt::ui::design::TypeRole::Number);
    // These pointers refer to the frame just drawn, so no new frame may be drawn before the last
    // use of what drawn() returns.
    const auto lines = w.window.scene().all<kui::TextPrimitive>();
    const auto drawn = [&](std::string_view wanted) {
        const auto at = std::ranges::find_if(
            lines, [&](const kui::TextPrimitive* line) { return line->line.text() == wanted; });
        return at == lines.end() ? nullptr : *at;
    };
    for (const PositionInput which :
         {PositionInput::lap_distance, PositionInput::latitude, PositionInput::longitude}) {
        SCOPED_TRACE(text(which));
        const kui::TextPrimitive* line = drawn(text(which));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->line.runs().front().font.family.view(), number.font_family);
        EXPECT_FLOAT_EQ(line->line.font_size(), number.size_px);
    }
    const kui::TextPrimitive* label = drawn("Lap distance (m)");
    ASSERT_NE(label, nullptr);
    const auto& nodes = w.window.access_nodes();
    // The field is recognised by its role and its value, since the label is a separate text drawn
    // beside it.
    const auto field = std::ranges::find_if(nodes, [&](const kui::Window::AccessNode& node) {
        return node.info.role == kui::AccessRole::text_input && node.info.text_value &&
               node.info.text_value->view() == text(PositionInput::lap_distance);
    });
    ASSERT_NE(field, nodes.end());
    // The column runs from the label's left edge to the field's right edge. Its 236 design pixels
    // are based on a 14 px rem and scale with the window's: at a rem of 12 px they would be about
    // 202.3 px.
    EXPECT_NEAR(field->bounds.right() - label->origin.x, 236.0F / 14.0F * w.window.rem_size(), 0.5);
}

TEST_F(PositionFormTest, TheRowMovesToATypedLapDistanceAndTheInputsShowWhereItLanded) {
    TrackEditor::open_position_form(*editor, 1, w.window, w.app);
    w.settle();
    ASSERT_EQ(e().position_row(), 1u);
    // Measured from the start/finish row and indexed by outline point, so a row's start sample
    // looks up its lap distance directly.
    const auto distances =
        lap_distances_from(*e().outline().points, e().sectors().front().start_sample);
    const std::uint64_t before = e().sectors()[1].start_sample;
    EXPECT_EQ(text(PositionInput::lap_distance), lap_distance_text(distances[before]));
    EXPECT_EQ(text(PositionInput::latitude),
              fmt::format("{:.7f}", (*e().outline().points)[before].lat));
    // The lap distance input takes the focus with its text selected whole, so typing replaces it.
    const auto& shown = w.app.read(inputs().input(PositionInput::lap_distance));
    EXPECT_TRUE(shown.focus_handle.is_focused(w.window));
    EXPECT_EQ(shown.selected_range.start, 0u);
    EXPECT_EQ(shown.selected_range.end, shown.text().size());
    // Without this, an empty input would pass the selection check with 0 equal to 0.
    EXPECT_GT(shown.text().size(), 0u);

    type(PositionInput::lap_distance, "1000");
    event(PositionInput::lap_distance, orsolt::ui::InputEvent::Kind::press_enter);
    const std::uint64_t moved = e().sectors()[1].start_sample;
    // The row can only stand on a recorded point, so it lands near 1000 m. The input must then
    // show the distance of that point, not the number typed.
    EXPECT_NEAR(distances[moved], 1000.0, 5.0);
    EXPECT_EQ(text(PositionInput::lap_distance), lap_distance_text(distances[moved]));
    EXPECT_FALSE(inputs().is_invalid(PositionInput::lap_distance));

    // Past the lap: refused, marked, nothing moves; typing again clears the mark.
    type(PositionInput::lap_distance, "1e9");
    // Leaving the field applies its text just as enter does. The text 1e9 is a valid number, so it
    // is refused for lying beyond the lap.
    event(PositionInput::lap_distance, orsolt::ui::InputEvent::Kind::blur);
    EXPECT_TRUE(inputs().is_invalid(PositionInput::lap_distance));
    EXPECT_EQ(e().sectors()[1].start_sample, moved);
    EXPECT_EQ(text(PositionInput::lap_distance), "1e9") << "the typed text stays";
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_position_form.png"));
    // An unfinished exponent is no number either, yet the mark goes away: a text is judged when it
    // is applied, not while it is typed.
    type(PositionInput::lap_distance, "1e");
    EXPECT_FALSE(inputs().is_invalid(PositionInput::lap_distance));
}

TEST_F(PositionFormTest, TypedCoordinatesSnapTheStartFinishRowAndTheOtherRowsFollowIt) {
    TrackEditor::open_position_form(*editor, 0, w.window, w.app);
    w.settle();
    EXPECT_TRUE(
        w.app.read(inputs().input(PositionInput::latitude)).focus_handle.is_focused(w.window))
        << "the start/finish row is placed by coordinates";
    // A typed lap distance never moves the start/finish row.
    const std::uint64_t finish = e().sectors()[0].start_sample;
    // The distance is ignored for this row rather than refused, so the field is not marked
    // although nothing moves.
    type(PositionInput::lap_distance, "500");
    event(PositionInput::lap_distance, orsolt::ui::InputEvent::Kind::press_enter);
    EXPECT_EQ(e().sectors()[0].start_sample, finish);
    EXPECT_FALSE(inputs().is_invalid(PositionInput::lap_distance));

    const auto& points = *e().outline().points;
    const std::size_t target = points.size() / 2;
    // The added 0.00001 degrees is about 1.1 m to the north, so the typed position lies off the
    // recorded point and has to be snapped back to the outline.
    type(PositionInput::latitude, fmt::format("{:.7f}", points[target].lat + 0.00001));
    type(PositionInput::longitude, fmt::format("{:.7f}", points[target].lon));
    EXPECT_NE(e().sectors()[0].start_sample, target) << "nothing applies while typing";
    event(PositionInput::longitude, orsolt::ui::InputEvent::Kind::press_enter);
    // With that offset and the rounding to seven decimals a neighbouring point may be the nearest,
    // hence the two samples of tolerance.
    EXPECT_NEAR(static_cast<double>(e().sectors()[0].start_sample), static_cast<double>(target),
                2.0);
    EXPECT_EQ(text(PositionInput::latitude),
              fmt::format("{:.7f}", points[e().sectors()[0].start_sample].lat));

    // A coordinate framed by blanks is no number: the fields are marked and the row stays.
    const std::uint64_t moved_to = e().sectors()[0].start_sample;
    // A quarter of the way round, well away from the halfway point where the row now stands, so a
    // wrongly accepted text would show as a move.
    const std::size_t other = points.size() / 4;
    type(PositionInput::latitude, fmt::format("  {:.7f}\t", points[other].lat));
    type(PositionInput::longitude, fmt::format("\u00a0{:.7f} ", points[other].lon));
    // One event on the latitude applies both coordinates, which is why both fields end up marked.
    event(PositionInput::latitude, orsolt::ui::InputEvent::Kind::press_enter);
    EXPECT_TRUE(inputs().is_invalid(PositionInput::latitude));
    EXPECT_TRUE(inputs().is_invalid(PositionInput::longitude));
    EXPECT_EQ(e().sectors()[0].start_sample, moved_to);

    // The same numbers as they stand move the row to the point typed.
    type(PositionInput::latitude, fmt::format("{:.7f}", points[other].lat));
    type(PositionInput::longitude, fmt::format("{:.7f}", points[other].lon));
    event(PositionInput::latitude, orsolt::ui::InputEvent::Kind::press_enter);
    EXPECT_FALSE(inputs().is_invalid(PositionInput::latitude));
    EXPECT_FALSE(inputs().is_invalid(PositionInput::longitude));
    EXPECT_NEAR(static_cast<double>(e().sectors()[0].start_sample), static_cast<double>(other),
                2.0);

    // An out-of-range latitude marks only the latitude.
    type(PositionInput::latitude, "91");
    event(PositionInput::latitude, orsolt::ui::InputEvent::Kind::press_enter);
    EXPECT_TRUE(inputs().is_invalid(PositionInput::latitude));
    EXPECT_FALSE(inputs().is_invalid(PositionInput::longitude));

    TrackEditor::close_position_form(*editor, w.app);
    EXPECT_FALSE(e().position_row());
}

}  // namespace
}  // namespace kelvanor::desk
