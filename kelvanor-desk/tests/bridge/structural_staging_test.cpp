// What every structural command checks before it lands, whatever moves: pages holding more than
// a widget row or a plot can show are refused while staging, a recorded change is refused once
// the page shows another item expanded, and a page the user is editing is refused at commit,
// not waited for.

#include <gtest/gtest.h>

#include <functional>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/navigation_feature.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/page/structural/page_events.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/structural/row_transfer.hpp"
#include "kelvanor-desk/page/structural/widget_transfer.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeskBridgeWindow;

// Two pages: the Basic Telemetry page (a plot row and a widget row) and a copy of it.
struct TwoPages : DeskBridgeWindow {
    TwoPages() {
        add_page_change_adapter(app);
        EXPECT_TRUE(run(pages, "duplicate", {{"target", id(0)}}).ok());
    }
    structural::PageCommandsFeature pages;
    structural::RowTransferFeature rows;
    structural::WidgetTransferFeature widgets;
    structural::PageEventsFeature events;
    application::NavigationFeature navigation;

    Json record(std::size_t index) {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(index).read(app).to_persisted(app));
    }
    std::string id(std::size_t index) { return page(index).read(app).id.to_string(); }
    // The first row of the page's main stack of this type.
    Json first_row(std::size_t index, std::string_view type) {
        const Json page = record(index);
        for (const Json& row : page["rows"])
            if (row["type"] == type)
                return row;
        return nullptr;
    }
    Json move_plot_row() {
        return {{"target", first_row(0, "plot")["row"]["id"]}, {"page", id(1)}, {"index", 0}};
    }
    // The page shows `edited` as a restored workspace would give it, checked by nobody.
    void restore(std::size_t index, const Json& edited) {
        auto decoded =
            application::read_value<application::Record<PersistedTelemetryPage>>(Json(edited));
        ASSERT_TRUE(decoded) << decoded.error();
        app.update(page(index), [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
            view.apply_persisted_page(*decoded, cx);
        });
        settle();
    }
};

Json markers_shown(const std::string& page) {
    return {{"page", page}, {"show_markers", true}, {"filters", Json::array()}};
}

// A copy of the entry under fresh identities for itself and everything named "id" inside it.
Json with_fresh_ids(Json entry) {
    if (entry.is_object()) {
        for (auto& [key, value] : entry.items()) {
            if (key == "id" && value.is_string())
                value = application::Uuid::random_v4().to_string();
            else
                value = with_fresh_ids(std::move(value));
        }
    } else if (entry.is_array()) {
        for (Json& item : entry)
            item = with_fresh_ids(std::move(item));
    }
    return entry;
}

// A page holding more than a row or a plot may show (as a saved workspace can bring it) refuses
// every structural change that stages it (here its event markers shown), in the refusal of its
// kind; at the limit it passes.
TEST(StructuralStaging, PagesOverTheRowAndPlotLimitsAreRefusedWhileStaging) {
    struct Case {
        const char* name;
        std::function<void(Json&)> fill;
        std::optional<ErrorCode> code;  // none: the change lands
        std::string message;
    };
    const auto widget_row = [](Json& page) -> Json& {
        for (Json& row : page["rows"])
            if (row["type"] == "widgets")
                return row["row"]["widgets"];
        throw std::logic_error("the page has a widget row");
    };
    const Case cases[] = {
        {"six widgets in a row",
         [&](Json& page) {
             Json& widgets = widget_row(page);
             while (widgets.size() < 6)
                 widgets.push_back(with_fresh_ids(widgets[0]));
         },
         ErrorCode::invalid_arguments, "Widget row exceeds capacity."},
        {"nine traces in a plot",
         [&](Json& page) {
             for (Json& row : page["rows"])
                 if (row["type"] == "plot") {
                     std::size_t traces = 0;
                     for (const Json& axis : row["row"]["axes"])
                         traces += axis["channels"].size();
                     Json& channels = row["row"]["axes"][0]["channels"];
                     for (; traces < 9; ++traces)
                         channels.push_back(with_fresh_ids(channels[0]));
                     return;
                 }
         },
         ErrorCode::limit_exceeded,
         "This plot exceeds the staged recovery limit of 4 axes and 8 traces."},
        {"five axes in a plot",
         [&](Json& page) {
             for (Json& row : page["rows"])
                 if (row["type"] == "plot") {
                     Json& axes = row["row"]["axes"];
                     while (axes.size() < 5)
                         axes.push_back(with_fresh_ids(axes[0]));
                     for (Json& axis : axes)
                         axis["channels"] = Json::array({axis["channels"][0]});
                     return;
                 }
         },
         ErrorCode::limit_exceeded,
         "This plot exceeds the staged recovery limit of 4 axes and 8 traces."},
        {"five widgets in a row",
         [&](Json& page) {
             Json& widgets = widget_row(page);
             while (widgets.size() < 5)
                 widgets.push_back(with_fresh_ids(widgets[0]));
         },
         std::nullopt, ""},
    };
    for (const Case& c : cases) {
        TwoPages w;
        Json crowded = w.record(0);
        c.fill(crowded);
        w.restore(0, crowded);
        const Json before = w.record(0);
        const auto moved = w.run(w.events, "configure_markers", markers_shown(w.id(0)));
        if (!c.code) {
            EXPECT_TRUE(moved.ok()) << c.name << ": " << moved.message();
            continue;
        }
        ASSERT_FALSE(moved.ok()) << c.name;
        EXPECT_EQ(moved.result.error().code, *c.code) << c.name;
        EXPECT_EQ(moved.message(), c.message) << c.name;
        EXPECT_EQ(w.record(0), before) << c.name;
    }
}

// A recorded change names the item the page showed expanded when it was made: once the page
// shows another, the change is refused and the page stays as it is.
TEST(StructuralStaging, AChangeIsRefusedOnceThePageShowsAnotherItemExpanded) {
    TwoPages w;
    const auto done = w.run(w.events, "configure_markers", markers_shown(w.id(0)));
    ASSERT_TRUE(done.ok()) << done.message();
    const Json plot = w.first_row(0, "plot")["row"]["id"];
    ASSERT_TRUE(w.run(w.navigation, "expand", {{"target", plot}}).ok());
    const Json shown = w.record(0);

    const auto undone = w.replay(w.events, "configure_markers", done.summary["inverse"]);
    ASSERT_FALSE(undone.ok()) << "undone under another expanded item";
    EXPECT_EQ(undone.message(), structural::page_changed_text);
    EXPECT_EQ(w.record(0), shown);

    ASSERT_TRUE(w.run(w.navigation, "collapse", {{"target", w.id(0)}}).ok());
    const auto again = w.replay(w.events, "configure_markers", done.summary["inverse"]);
    EXPECT_TRUE(again.ok()) << again.message();
}

// While the user renames a page, has an add dialog open on it or the settings of one of its
// views, a structural change of that page is refused at once with the page conflict; it lands
// once they are done.
TEST(StructuralStaging, ACommitOnAPageTheUserEditsIsRefusedNotWaitedFor) {
    struct Case {
        const char* name;
        std::function<void(TwoPages&)> edit;
    };
    const auto on_page = [](TwoPages& w, auto change) {
        w.app.update(w.page(1), [&](TelemetryPage& p, kui::Context<TelemetryPage>&) { change(p); });
    };
    const Case editing[] = {
        {"renaming", [&](TwoPages& w) { on_page(w, [](TelemetryPage& p) { p.renaming = true; }); }},
        {"an add dialog",
         [&](TwoPages& w) { on_page(w, [](TelemetryPage& p) { p.add_dialog_open = true; }); }},
        {"plot settings open",
         [](TwoPages& w) {
             w.app.set_global(OpenSettings{.view = w.page(1).read(w.app).rows.front().id.bytes});
         }},
    };
    for (const Case& c : editing) {
        TwoPages w;
        c.edit(w);
        ASSERT_TRUE(w.page(1).read(w.app).is_busy(w.app)) << c.name;
        const Json source = w.record(0);
        const Json destination = w.record(1);
        const struct {
            const char* command;
            std::function<testing::CommandOutcome()> run;
        } commands[] = {
            {"row transfer", [&] { return w.run(w.rows, "move_row", w.move_plot_row()); }},
            {"widget transfer",
             [&] {
                 const Json widget = w.first_row(0, "widgets")["row"]["widgets"][0];
                 return w.run(
                     w.widgets, "move",
                     {{"target", widget["widget"]["id"]}, {"page", w.id(1)}, {"index", 0}});
             }},
            {"page events",
             [&] { return w.run(w.events, "configure_markers", markers_shown(w.id(1))); }},
        };
        for (const auto& command : commands) {
            const auto refused = command.run();
            ASSERT_FALSE(refused.ok()) << c.name << ", " << command.command;
            EXPECT_EQ(refused.result.error().code, ErrorCode::conflict)
                << c.name << ", " << command.command;
            EXPECT_EQ(refused.message(), structural::page_changed_text)
                << c.name << ", " << command.command;
            EXPECT_EQ(w.record(0), source) << c.name << ", " << command.command;
            EXPECT_EQ(w.record(1), destination) << c.name << ", " << command.command;
        }
        on_page(w, [](TelemetryPage& p) {
            p.renaming = false;
            p.add_dialog_open = false;
        });
        w.app.set_global(OpenSettings{});
        EXPECT_TRUE(w.run(w.rows, "move_row", w.move_plot_row()).ok()) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
