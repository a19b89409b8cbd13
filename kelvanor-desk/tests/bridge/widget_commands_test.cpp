#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

struct WidgetWindow : DeskBridgeWindow {
    WidgetWindow() { add_page_change_adapter(app); }
    structural::WidgetCommandsFeature widgets;

    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    // The widgets of the page's first widget row; null when the page has none.
    Json row_widgets() {
        const Json page_record = record();
        for (const Json& row : page_record["rows"]) {
            if (row["type"] == "widgets")
                return row["row"]["widgets"];
        }
        return nullptr;
    }
    // The first widget row of the page as it lives in the window.
    const PageRow& widget_row() {
        for (const PageRow& row : page(0).read(app).rows) {
            if (row.widgets)
                return row;
        }
        throw std::logic_error("the page has no widget row");
    }
    Json target(std::size_t index) {
        return {{"page", page(0).read(app).id.to_string()},
                {"target", row_widgets()[index]["widget"]["id"]}};
    }
};

std::vector<double> widths(const Json& widgets) {
    std::vector<double> out;
    for (const Json& entry : widgets)
        out.push_back(entry["widget"]["width"].get<double>());
    return out;
}

// A copy lands right after its original with fresh identities and the row makes room for it;
// removing widgets narrows the row to what is left and the last one takes the row with it.
TEST(WidgetCommands, DuplicateAndRemoveChangeTheRowAndUndoRestoresIt) {
    WidgetWindow w;
    const Json before = w.record();
    const Json original = w.row_widgets();
    ASSERT_GE(original.size(), 2U);
    const auto copied = w.run(w.widgets, "duplicate", w.target(0));
    ASSERT_TRUE(copied.ok()) << copied.message();
    const Json grown = w.row_widgets();
    ASSERT_EQ(grown.size(), original.size() + 1);
    EXPECT_NE(grown[1]["widget"]["id"], original[0]["widget"]["id"]);
    EXPECT_EQ(grown[1]["type"], original[0]["type"]);
    double sum = 0.0;
    for (double width : widths(grown))
        sum += width;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    ASSERT_TRUE(w.replay(w.widgets, "duplicate", copied.summary["inverse"]).ok());
    EXPECT_EQ(w.record(), before);

    const auto removed = w.run(w.widgets, "remove", w.target(0));
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(w.row_widgets().size(), original.size() - 1);
    EXPECT_EQ(w.row_widgets()[0]["widget"]["id"], original[1]["widget"]["id"]);
    while (w.row_widgets().size() > 1)
        ASSERT_TRUE(w.run(w.widgets, "remove", w.target(0)).ok());
    const Json last = w.record();
    ASSERT_TRUE(w.run(w.widgets, "remove", w.target(0)).ok());
    EXPECT_TRUE(w.row_widgets().is_null());
    EXPECT_EQ(w.record()["rows"].size(), last["rows"].size() - 1);
}

// A widget command changes only its widget: the page, its plots and the other widgets keep their
// views (and with them their state and computed caches), through the command and its undo.
TEST(WidgetCommands, TheUntouchedViewsOfThePageSurviveACommandAndItsUndo) {
    WidgetWindow w;
    const auto views = [&] {
        std::vector<kui::EntityId> ids{w.page(0).id()};
        for (const PageRow& row : w.page(0).read(w.app).rows) {
            if (row.kind == RowKind::Plot)
                ids.push_back(row.plot.view.entity_id());
            else
                for (const auto& widget : row.widgets->read(w.app).widgets)
                    ids.push_back(widget.id());
        }
        return ids;
    };
    const std::vector<kui::EntityId> before = views();
    const auto copied = w.run(w.widgets, "duplicate", w.target(0));
    ASSERT_TRUE(copied.ok()) << copied.message();
    std::vector<kui::EntityId> grown = views();
    ASSERT_EQ(grown.size(), before.size() + 1);
    // The copy stands right after its original, the first widget of the first widget row.
    std::size_t copy = 1;
    while (copy < grown.size() && std::ranges::find(before, grown[copy]) != before.end())
        ++copy;
    ASSERT_LT(copy, grown.size());
    grown.erase(grown.begin() + static_cast<std::ptrdiff_t>(copy));
    EXPECT_EQ(grown, before) << "every view the command did not touch is the one it was";

    ASSERT_TRUE(w.replay(w.widgets, "duplicate", copied.summary["inverse"]).ok());
    EXPECT_EQ(views(), before);
}

TEST(WidgetCommands, RefusesAFullRowAnUnknownWidgetAndAnUnknownOperation) {
    WidgetWindow w;
    while (w.row_widgets().size() < 5)
        ASSERT_TRUE(w.run(w.widgets, "duplicate", w.target(0)).ok());
    EXPECT_EQ(w.run(w.widgets, "duplicate", w.target(0)).message(),
              "The widget row is full or the insertion index is outside it.");
    Json unknown = w.target(0);
    unknown["target"] = application::Uuid::random_v4().to_string();
    EXPECT_EQ(w.run(w.widgets, "remove", unknown).message(),
              "Widget no longer exists on this page.");
    EXPECT_EQ(w.run(w.widgets, "rename", w.target(0)).message(), "Unknown widget operation.");
}

// The undo of a widget command is fenced by the page as the command left it: once the user resized
// a row or expanded a widget it is refused and the page stays as the user made it; when the page
// is back as the command left it, the undo goes through.
TEST(WidgetCommands, UndoIsRefusedOnceThePageIsNoLongerAsTheCommandLeftIt) {
    WidgetWindow w;
    const Json before = w.record();
    const auto copied = w.run(w.widgets, "duplicate", w.target(0));
    ASSERT_TRUE(copied.ok()) << copied.message();
    const Json duplicated = w.record();
    const application::Uuid row = w.widget_row().id;
    const kui::EntityId widget = w.widget_row().child_ids(w.app).at(0);

    struct Case {
        std::string name;
        std::function<void(TelemetryPage&)> change;
        std::function<void(TelemetryPage&)> change_back;
    };
    const std::vector<Case> cases = {
        {"row resized",
         [&](TelemetryPage& p) {
             for (PageRow& r : p.rows) {
                 if (r.id == row)
                     r.height *= 0.9F;
             }
         },
         [&](TelemetryPage& p) {
             for (PageRow& r : p.rows) {
                 if (r.id == row)
                     r.height /= 0.9F;
             }
         }},
        {"widget expanded", [&](TelemetryPage& p) { p.selected_item = widget; },
         [](TelemetryPage& p) { p.selected_item.reset(); }},
    };
    for (const Case& c : cases) {
        w.app.update(w.page(0), [&](TelemetryPage& p, auto& cx) {
            c.change(p);
            cx.notify();
        });
        const Json changed = w.record();
        const auto refused = w.replay(w.widgets, "duplicate", copied.summary["inverse"]);
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.result.error().code, application::ErrorCode::conflict) << c.name;
        EXPECT_EQ(refused.message(),
                  "The page configuration changed. Inspect it before retrying this structural "
                  "action.")
            << c.name;
        EXPECT_EQ(w.record(), changed) << c.name;
        w.app.update(w.page(0), [&](TelemetryPage& p, auto& cx) {
            c.change_back(p);
            cx.notify();
        });
        ASSERT_EQ(w.record().dump(), duplicated.dump()) << c.name;
    }
    ASSERT_TRUE(w.replay(w.widgets, "duplicate", copied.summary["inverse"]).ok());
    EXPECT_EQ(w.record().dump(), before.dump());
}

// Taking a row's only widget takes the row; undo brings both back and redo takes them again, each
// time the saved page byte for byte as it was.
TEST(WidgetCommands, TheUndoAndRedoOfARowsLastWidgetRestoreThePageByteForByte) {
    WidgetWindow w;
    while (w.row_widgets().size() > 1)
        ASSERT_TRUE(w.run(w.widgets, "remove", w.target(0)).ok());
    const Json before = w.record();
    const auto removed = w.run(w.widgets, "remove", w.target(0));
    ASSERT_TRUE(removed.ok()) << removed.message();
    const Json after = w.record();
    ASSERT_EQ(after["rows"].size(), before["rows"].size() - 1);
    EXPECT_EQ(removed.summary["forward"]["row_transition"], true);
    EXPECT_EQ(removed.summary["forward"]["after_widths"], Json::array());
    EXPECT_EQ(removed.summary["inverse"]["before_widths"], Json::array());
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(w.replay(w.widgets, "remove", removed.summary["inverse"]).ok()) << round;
        EXPECT_EQ(w.record().dump(), before.dump()) << round;
        ASSERT_TRUE(w.replay(w.widgets, "remove", removed.summary["forward"]).ok()) << round;
        EXPECT_EQ(w.record().dump(), after.dump()) << round;
    }
}

// The page keeps its expanded widget through a widget command, its undo and its redo; a removed
// expanded widget takes the expansion with it, and its undo brings both back.
TEST(WidgetCommands, TheExpandedWidgetStaysExpandedThroughACommandAndItsUndo) {
    WidgetWindow w;
    auto expanded = [&] { return w.document("workspace")["pages"][0]["expanded"]; };
    const kui::EntityId first = w.widget_row().child_ids(w.app).at(0);
    w.app.update(w.page(0), [&](TelemetryPage& p, auto& cx) {
        p.selected_item = first;
        cx.notify();
    });
    const Json shown = expanded();
    ASSERT_EQ(shown, w.row_widgets()[0]["widget"]["id"]);
    const auto copied = w.run(w.widgets, "duplicate", w.target(1));
    ASSERT_TRUE(copied.ok()) << copied.message();
    EXPECT_EQ(expanded(), shown);
    ASSERT_TRUE(w.replay(w.widgets, "duplicate", copied.summary["inverse"]).ok());
    EXPECT_EQ(expanded(), shown);

    const Json before = w.record();
    const auto removed = w.run(w.widgets, "remove", w.target(0));
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(expanded(), nullptr);
    ASSERT_TRUE(w.replay(w.widgets, "remove", removed.summary["inverse"]).ok());
    EXPECT_EQ(expanded(), shown);
    EXPECT_EQ(w.record().dump(), before.dump());
    ASSERT_TRUE(w.replay(w.widgets, "remove", removed.summary["forward"]).ok());
    EXPECT_EQ(expanded(), nullptr);
}

// A command whose commit expands another widget hands the keyboard to the page that shows it;
// one that leaves the expansion as it was leaves the keyboard in the field that holds it.
TEST(WidgetCommands, TheKeyboardGoesToThePageOnlyWhenACommitChangesItsExpandedWidget) {
    WidgetWindow w;
    const kui::EntityId first = w.widget_row().child_ids(w.app).at(0);
    w.app.update(w.page(0), [&](TelemetryPage& p, auto& cx) {
        p.selected_item = first;
        cx.notify();
    });
    const kui::FocusHandle field;
    auto focus_field = [&] {
        (void)w.app.update_window(w.handle,
                                  [&](kui::Window& window, kui::App&) { window.focus(field); });
    };
    auto pages_focused = [&] {
        bool focused = false;
        (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App&) {
            focused = w.root().page_has_focus(window, w.app);
        });
        return focused;
    };
    focus_field();
    ASSERT_TRUE(w.run(w.widgets, "duplicate", w.target(1)).ok());
    EXPECT_FALSE(pages_focused()) << "the same widget expanded";
    const auto removed = w.run(w.widgets, "remove", w.target(0));
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_FALSE(pages_focused()) << "the expansion cleared";
    ASSERT_TRUE(w.replay(w.widgets, "remove", removed.summary["inverse"]).ok());
    EXPECT_TRUE(pages_focused()) << "the removed widget expanded again";
}

// The list of kinds does not read its arguments: whatever they are, it answers the same list.
TEST(WidgetCommands, KindsIgnoresItsArguments) {
    const structural::WidgetCommandsFeature widgets;
    const auto listed = widgets.read_published("kinds", Json(), nullptr, Json::object());
    ASSERT_TRUE(listed.has_value());
    for (const Json& arguments :
         {Json{{"bogus_member", 1}}, Json::array({1, 2}), Json(7), Json("kinds"), Json()}) {
        const auto answered = widgets.read_published("kinds", Json(), nullptr, arguments);
        ASSERT_TRUE(answered.has_value()) << arguments.dump();
        EXPECT_EQ(answered->dump(), listed->dump()) << arguments.dump();
    }
}

}  // namespace
}  // namespace kelvanor::desk
