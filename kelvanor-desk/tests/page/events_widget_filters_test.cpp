// An events widget's filter rules edited in its settings on a real window: a rule added and
// bounded goes into the page's saved widget at Done; rules that fail the filter checks are not
// kept, and the panel shows no message for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/page/widget_settings_opening.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "page/page_window.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;
namespace wr = application::records::widgets;

struct EventsSettingsPage {
    testing::PageWindow w{events_page()};

    static PersistedTelemetryPage events_page() {
        PersistedTelemetryPage record = testing::page_record(1);
        saved::PersistedTelemetryWidgetRow row;
        wr::PersistedEventsWidget events;
        events.filter.event.push_back({.types = {"Lockup"}});
        row.widgets.push_back({events});
        record.rows.push_back({row});
        return record;
    }
    EventsSettingsPage() {
        settle();
        open();
    }
    void open() {
        const auto widgets = *w.read().rows.back().widgets;
        open_widget_settings(widgets.read(w.app).widgets.at(0).downgrade(), w.window, w.app);
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            w.test_app.run_until_parked();
            w.draw();
        }
    }
    std::vector<kui::Bounds> controls(kui::AccessRole role, std::string_view label = {}) {
        std::vector<kui::Bounds> found;
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == role && (label.empty() || node.info.label.view() == label))
                found.push_back(node.bounds);
        std::ranges::sort(found, {}, [](const kui::Bounds& b) { return b.origin.y; });
        return found;
    }
    void click(kui::Bounds at) {
        w.test_app.simulate_mouse_down(w.handle, at.center());
        w.test_app.simulate_mouse_up(w.handle, at.center());
        settle();
    }
    // The panel's Done: the page takes what was edited.
    void done() {
        const auto button = controls(kui::AccessRole::button, "Done");
        ASSERT_EQ(button.size(), 1U);
        click(button[0]);
    }
    bool shows(std::string_view text) {
        const auto lines = w.window.scene().all<kui::TextPrimitive>();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto* line) { return line->line.text() == text; });
    }
    // The top of the first line drawn with the text, when one is.
    std::optional<float> top_of(std::string_view text) {
        for (const auto* line : w.window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return line->origin.y;
        return std::nullopt;
    }
    std::vector<wr::EventFilter> saved_rules() {
        const auto persisted = w.read().to_persisted(w.app);
        const auto& row = std::get<saved::PersistedTelemetryWidgetRow>(persisted.rows.back().value);
        return std::get<wr::PersistedEventsWidget>(row.widgets.at(0).value).filter.event;
    }
};

TEST(EventsWidgetFilters, TheScopeAndSourceComeUnderEventsAndTheRulesUnderFilters) {
    EventsSettingsPage page;
    const auto scope = page.top_of("Scope");
    const auto source = page.top_of("Source");
    const auto filters = page.top_of("Filters");
    const auto rules = page.top_of("Match any filter");
    ASSERT_TRUE(scope && source && filters && rules);
    EXPECT_LT(*scope, *source);
    EXPECT_LT(*source, *filters);
    EXPECT_LT(*filters, *rules);
}

// The bound rows are the kit's setting rows: the label in the support colour at the start, its
// switch and input at the far end.
TEST(EventsWidgetFilters, TheBoundLabelsAreSupportTextAndTheirControlsSitAtTheFarEnd) {
    EventsSettingsPage page;
    const kui::TextPrimitive* min_label = nullptr;
    for (const auto* line : page.w.window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Min")
            min_label = line;
    ASSERT_NE(min_label, nullptr);
    ASSERT_FALSE(min_label->line.runs().empty());
    EXPECT_EQ(min_label->line.runs().front().color, orsolt::ui::design::design_color("support"));
    const auto switches = page.controls(kui::AccessRole::switch_button);
    const auto inputs = page.controls(kui::AccessRole::text_input);
    ASSERT_FALSE(switches.empty());
    ASSERT_FALSE(inputs.empty());
    EXPECT_GT(switches[0].left(), min_label->origin.x + 100)
        << "the switch is not beside the label";
    EXPECT_GT(inputs[0].left(), switches[0].right()) << "the input follows its switch";
}

TEST(EventsWidgetFilters, ARuleAddedAndBoundedInTheSettingsIsSavedWithTheWidget) {
    EventsSettingsPage page;
    EXPECT_TRUE(page.shows("Match any filter"));
    const auto add = page.controls(kui::AccessRole::button, "Add filter");
    ASSERT_EQ(add.size(), 1U);
    page.click(add[0]);

    // The second rule's Min switch: the switches run Min, Max per rule, top to bottom.
    const auto switches = page.controls(kui::AccessRole::switch_button);
    ASSERT_EQ(switches.size(), 4U);
    page.click(switches[2]);
    EXPECT_TRUE(testing::save_screenshot(page.w.window, page.w.app, "events_widget_filters.png"));
    EXPECT_EQ(page.saved_rules().size(), 1U) << "the page sees nothing before Done";
    page.done();
    ASSERT_EQ(page.saved_rules().size(), 2U);
    EXPECT_EQ(page.saved_rules()[0].types, std::vector<std::string>{"Lockup"});
    EXPECT_EQ(page.saved_rules()[1].min_value, 0.0);
    EXPECT_FALSE(page.saved_rules()[1].max_value);
}

TEST(EventsWidgetFilters, RulesThatFailTheChecksAreNotKeptAndThePanelShowsNoMessage) {
    EventsSettingsPage page;
    auto switches = page.controls(kui::AccessRole::switch_button);
    ASSERT_EQ(switches.size(), 2U);
    page.click(switches[0]);
    page.click(switches[1]);

    // The minimum typed above the maximum: the rule is kept as it was, and nothing says so.
    const auto inputs = page.controls(kui::AccessRole::text_input);
    ASSERT_GE(inputs.size(), 2U);
    page.click(inputs[0]);
    for (const char* key : {"ctrl-a", "5"})
        page.w.test_app.simulate_keystroke(page.w.handle, key);
    page.settle();
    EXPECT_FALSE(page.shows("The minimum event value cannot exceed the maximum."));
    page.done();
    ASSERT_EQ(page.saved_rules().size(), 1U);
    EXPECT_EQ(page.saved_rules().at(0).min_value, 0.0);
    EXPECT_EQ(page.saved_rules().at(0).max_value, 0.0);

    // A rule that passes is kept again.
    page.open();
    page.click(page.controls(kui::AccessRole::text_input).at(0));
    for (const char* key : {"ctrl-a", "-", "1"})
        page.w.test_app.simulate_keystroke(page.w.handle, key);
    page.settle();
    page.done();
    ASSERT_EQ(page.saved_rules().size(), 1U);
    EXPECT_EQ(page.saved_rules().at(0).min_value, -1.0);
    EXPECT_EQ(page.saved_rules().at(0).max_value, 0.0);
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The preview of a widget's settings: the lists of the events and table widgets scroll under the
// wheel, the stint is moved as on its page, and no other kind takes the pointer (the map's cover
// passes on only what its viewport takes).
TEST(WidgetSettingsPreview, EachKindTakesFromThePointerWhatItsPreviewNeeds) {
    const std::vector<std::pair<WidgetKind, PreviewPointer>> cases = {
        {WidgetKind::Events, PreviewPointer::wheel_only},
        {WidgetKind::Table, PreviewPointer::wheel_only},
        {WidgetKind::TrackMap, PreviewPointer::blocked},
        {WidgetKind::Stint, PreviewPointer::passes},
        {WidgetKind::Value, PreviewPointer::blocked},
        {WidgetKind::Histogram, PreviewPointer::blocked},
        {WidgetKind::Scatter, PreviewPointer::blocked},
    };
    for (const auto& [kind, pointer] : cases)
        EXPECT_EQ(widget_preview_pointer(kind), pointer) << static_cast<int>(kind);
}

}  // namespace
}  // namespace kelvanor::desk
