// The layout commands of a widget's header on a real window: Expand lets the widget take the
// page and leaves Minimize alone in its header, Minimize gives the page back, and Remove takes
// the widget (and the row it leaves empty) off the page.

#include <gtest/gtest.h>

#include "kelvanor-desk/page/widget_header_items.hpp"
#include "page/page_window.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;

struct HeaderPage {
    testing::PageWindow w{two_widgets()};

    static PersistedTelemetryPage two_widgets() {
        PersistedTelemetryPage record = testing::page_record(1, 1);
        auto& row = std::get<saved::PersistedTelemetryWidgetRow>(record.rows.back().value);
        application::records::widgets::PersistedValueWidget second;
        second.name = "Value 2";
        row.widgets.push_back({second});
        return record;
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            w.test_app.run_until_parked();
            w.draw();
        }
    }
    kui::Entity<TelemetryWidgetRow> row() {
        for (const PageRow& r : w.read().rows)
            if (r.kind == RowKind::Widgets)
                return *r.widgets;
        ADD_FAILURE() << "no widget row";
        return *w.read().rows.back().widgets;
    }
    kui::EntityId widget(std::size_t i) { return row().read(w.app).widgets.at(i).id(); }
    std::vector<std::string> labels(std::size_t i) {
        std::vector<std::string> out;
        for (const HeaderAction& action : widget_action_items(row().downgrade(), widget(i), w.app))
            out.push_back(action.label);
        return out;
    }
    void run(std::size_t i, std::string_view label) {
        for (HeaderAction& action : widget_action_items(row().downgrade(), widget(i), w.app))
            if (action.label == label) {
                action.on_click(kui::ClickEvent{}, w.window, w.app);
                settle();
                return;
            }
        ADD_FAILURE() << "no " << label;
    }
};

TEST(WidgetHeaderItems, ExpandLeavesMinimizeAloneAndMinimizeGivesThePageBack) {
    HeaderPage h;
    h.settle();
    EXPECT_EQ(h.labels(0), (std::vector<std::string>{"Expand (F)", "Remove"}));
    h.run(0, "Expand (F)");
    EXPECT_EQ(h.w.read().selected_item, h.widget(0));
    EXPECT_EQ(h.labels(0), (std::vector<std::string>{"Minimize (Esc)"}));
    EXPECT_EQ(h.labels(1), (std::vector<std::string>{"Expand (F)", "Remove"}))
        << "the other widget of the row";

    int notified = 0;
    auto watched = h.w.app.observe(h.w.page, [&](const auto&, kui::App&) { ++notified; });
    h.run(0, "Minimize (Esc)");
    EXPECT_FALSE(h.w.read().selected_item);
    EXPECT_EQ(notified, 1);
    set_row_expanded_widget(h.row().downgrade(), std::nullopt, h.w.app);
    EXPECT_EQ(notified, 1) << "nothing expanded stays so without a notification";
}

TEST(WidgetHeaderItems, RemoveTakesTheWidgetAndThenItsEmptyRowOffThePage) {
    HeaderPage h;
    h.settle();
    h.run(1, "Remove");
    ASSERT_EQ(h.row().read(h.w.app).widgets.size(), 1u);
    h.run(0, "Remove");
    h.settle();
    for (const PageRow& row : h.w.read().rows)
        EXPECT_NE(row.kind, RowKind::Widgets) << "the empty row went with its last widget";
}

TEST(WidgetHeaderItems, AWidgetOutsideAnyRowOffersRemoveAlone) {
    HeaderPage h;
    const auto items = widget_action_items(kui::WeakEntity<TelemetryWidgetRow>(), 7, h.w.app);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "Remove");
}

}  // namespace
}  // namespace kelvanor::desk
