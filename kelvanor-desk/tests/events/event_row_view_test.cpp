/*
 * Checks how one telemetry event becomes display text and drawn elements: times, values, a
 * one-line message, detail lines, a table row, a column header and a details card. The text
 * functions are called directly on plain events or on rows from row_of. The drawing tests put the
 * elements into a form dialog in a test window, let it settle and then search the scene for text
 * lines and quads. Positions for clicks and hovering come from the drawn text, so the window has
 * to settle before the scene is read, and again after input before results are checked.
 */
#include "kelvanor-desk/events/event_row_view.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"
#include "support/root_window.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

// An absent text lets a test reach the source label, which the scripted flag then chooses. The
// event carries no value, and the row holds it through a pointer to const, so a test that needs a
// value copies the event first.
EventRow row_of(std::optional<std::string> text, bool scripted = false) {
    telemetry::TelemetryEvent event;
    event.id = "e";
    event.timestamp = 12.3456789;
    event.event_type = "device.error";
    event.text = std::move(text);
    return {.event = std::make_shared<const telemetry::TelemetryEvent>(event),
            .outing = 1,
            .scripted = scripted};
}

TEST(EventRowView, TimesAreShownRelativeToTheLapWithFixedDecimals) {
    // The caller does the subtraction and the function formats and rounds the difference:
    // 2.3456789 becomes 2.346 with three decimals and 2.345679 with six.
    EXPECT_EQ(event_seconds_text(12.3456789 - 10, 3), "2.346 s");
    EXPECT_EQ(event_seconds_text(12.3456789 - 10, 6), "2.345679 s");
    EXPECT_EQ(event_seconds_text(12.3456789, 6), "12.345679 s");
}

TEST(EventRowView, ValueTextHasItsUnitOrADash) {
    telemetry::TelemetryEvent event;
    // A default event has no value at all, which is shown as a dash and not as a zero.
    EXPECT_EQ(event_value_text(event), "\u2014");
    event.value = telemetry::EventValue{.value = 12.5, .unit = "bar"};
    EXPECT_EQ(event_value_text(event), "12.5 bar");
    // With an empty unit the space between number and unit remains, so the expected text ends in a
    // blank.
    event.value->unit.clear();
    EXPECT_EQ(event_value_text(event), "12.5 ");
}

TEST(EventRowView, TheMessageIsOneLineOrTheSourceLabel) {
    EXPECT_EQ(event_message_line(row_of(std::nullopt, true)), "Script");
    EXPECT_EQ(event_message_line(row_of(std::nullopt, false)), "Recorded");
    // Each run of spaces, tabs and line breaks shrinks to one space and the ends are trimmed, so a
    // message of several lines still fits a single row line.
    EXPECT_EQ(event_message_line(row_of("  low\r\n\n oil \t pressure ")), "low oil pressure");
}

TEST(EventRowView, DetailLinesLabelOnlyCategoryAndSource) {
    using Line = EventDetailLine;
    struct Case {
        std::string text;
        std::vector<Line> lines;
    };
    // A CR LF pair is one break and blank lines are dropped, so the first text gives two lines and
    // not three or four. A lone CR breaks too. A label needs the exact capitalised word, a colon
    // and a space; "category: x" and "Category:brakes" therefore stay plain text.
    const std::vector<Case> cases = {
        {"a\r\n\r\nb", {{std::nullopt, "a"}, {std::nullopt, "b"}}},
        {"a\rb", {{std::nullopt, "a"}, {std::nullopt, "b"}}},
        {"Category: brakes", {{"Category", "brakes"}}},
        {"Source: ECU\ncategory: x", {{"Source", "ECU"}, {std::nullopt, "category: x"}}},
        {"Category:brakes", {{std::nullopt, "Category:brakes"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(event_message_lines(c.text), c.lines) << c.text;
}

// A click on a row whose event lies in the telemetry jumps to it; a row with the dismiss flag
// also closes the dialog it lies in, one without leaves it open.
TEST(EventRowView, AClickJumpsToTheEventAndADismissingRowClosesItsDialog) {
    // Each pass builds its own window, so the dialog and the jump count of one pass cannot reach
    // the next.
    for (const bool dismiss : {false, true}) {
        SCOPED_TRACE(dismiss ? "dismissing" : "kept");
        testing::RootWindow w;
        int jumps = 0;
        open_form_dialog(
            [&](kui::Window& window, kui::App& app) {
                DialogForm form;
                form.title = "Events";
                // The first callback answers true for the row, which makes the click count as a
                // jump; the second merely counts the calls.
                form.children.push_back(render_event_row(
                    row_of("Oil pressure low"), 0, dismiss, std::nullopt,
                    [](const EventRow&, const kui::App&) { return true; },
                    [&](const EventRow&, kui::Window&, kui::App&) { ++jumps; }, window, app));
                return form;
            },
            w.window, w.app);
        w.settle();
        ASSERT_EQ(w.dialog_count(), 1u);
        // The point lies 4 px right of the line's origin and half a line height down, which puts
        // it inside the drawn text wherever the dialog is placed.
        std::optional<kui::Point> at;
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == "Oil pressure low")
                at = kui::Point{line->origin.x + 4, line->origin.y + line->line_height / 2};
        ASSERT_TRUE(at);
        w.click_at(*at);
        w.settle();
        EXPECT_EQ(jumps, 1);
        EXPECT_EQ(w.dialog_count(), dismiss ? 0u : 1u);
    }
}

// The row under the pointer takes the theme's hover-panel colour; its text keeps its own.
TEST(EventRowView, AHoveredRowShowsTheThemesHoverPanel) {
    testing::RootWindow w;
    open_form_dialog(
        [](kui::Window& window, kui::App& app) {
            DialogForm form;
            form.title = "Events";
            // Neither callback is given here: the hover colour has to appear without them.
            form.children.push_back(render_event_row(row_of("Oil pressure low"), 0, false,
                                                     std::nullopt, nullptr, nullptr, window, app));
            return form;
        },
        w.window, w.app);
    w.settle();
    std::optional<kui::Point> at;
    for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Oil pressure low")
            at = kui::Point{line->origin.x + 4, line->origin.y + line->line_height / 2};
    ASSERT_TRUE(at);
    // The row is the innermost box under the text that draws its bottom rule (drawn last; the
    // dialog around it draws one too).
    const auto row_background = [&]() -> std::optional<kui::Hsla> {
        // The scene is read afresh on each call, so the same lambda serves before and after the
        // hover. There is no early exit, since a later matching quad must replace an earlier one.
        std::optional<kui::Hsla> innermost;
        for (const kui::QuadPrimitive* quad : w.window.scene().all<kui::QuadPrimitive>())
            if (quad->bounds.contains(*at) && quad->border_widths.bottom == 1)
                innermost = quad->background;
        return innermost;
    };
    const kui::Hsla panel = orsolt::ui::theme_hover_panel(orsolt::ui::Theme::global(w.app));
    // This check before the pointer moves keeps a row that is painted in the panel colour all the
    // time from passing.
    EXPECT_NE(row_background(), panel);
    w.test_app.simulate_mouse_move(w.handle, *at);
    w.settle();
    EXPECT_EQ(row_background(), panel);
}

// Each text of the column header, a row and its details card is drawn in the kit's role of its
// number in the kit's typography list, counted from 0 (H1).
TEST(EventRowView, TextsAreDrawnInTheirTypographyRoles) {
    namespace design = orsolt::ui::design;
    using Role = design::TypeRole;
    testing::RootWindow w;
    EventRow row = row_of("Oil pressure low");
    // The row's event is const, so a changeable copy gets the value and then takes the old event's
    // place in the row.
    auto event = std::make_shared<telemetry::TelemetryEvent>(*row.event);
    event->value = telemetry::EventValue{.value = 12.5, .unit = "bar"};
    row.event = event;
    open_form_dialog(
        [row](kui::Window& window, kui::App& app) {
            DialogForm form;
            form.title = "Events";
            form.children.push_back(render_event_table_header(window, app));
            form.children.push_back(
                render_event_row(row, 0, false, std::nullopt, nullptr, nullptr, window, app));
            // The card subtracts the 10.0: 12.3456789 - 10 is shown as 2.345679 s. The row above
            // is given no such start and shows 12.346 s.
            form.children.push_back(render_event_details(row, 10.0, true, window, app));
            return form;
        },
        w.window, w.app);
    w.settle();
    // The same text can be drawn more than once, so one line that fits the family, size and line
    // height is enough. The check for empty runs has to come before front().
    const auto drawn_in = [&](const std::string& text, Role role) {
        const design::TypeSpec spec = design::design_type_spec(role);
        // The role's sizes are in design pixels; dividing by the design's pixels per rem and
        // multiplying by the window's rem size gives the size as drawn.
        const float scale = w.window.rem_size() / design::design_px_per_rem;
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == text && !line->line.runs().empty() &&
                std::string(line->line.runs().front().font.family) == spec.font_family &&
                std::abs(line->line.font_size() - spec.size_px * scale) < 0.1F &&
                std::abs(line->line_height - spec.line_height_px * scale) < 0.5F)
                return true;
        return false;
    };
    // "device.error" is listed twice because it has to be drawn in two roles, T1 and L1; each
    // entry needs a line of its own role.
    const struct {
        std::string text;
        Role role;
    } cases[] = {
        {"Time", Role::L2},         {"12.346 s", Role::Number},     {"12.5 bar", Role::Number},
        {"device.error", Role::T1}, {"Oil pressure low", Role::T2}, {"2.345679 s", Role::Number},
        {"Recorded", Role::T2},     {"Outing time", Role::T2},      {"device.error", Role::L1},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(drawn_in(c.text, c.role)) << c.text;
}

}  // namespace
}  // namespace kelvanor::desk
