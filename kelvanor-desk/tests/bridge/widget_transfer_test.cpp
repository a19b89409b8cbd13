/*
 * Exercises moving a widget between two telemetry pages through the window's command path, and the
 * weights that share out a row's width. A common fixture opens a page and its duplicate; the tests
 * take JSON records of both, run a command, and compare the records again after the move, its undo
 * or its refusal. Records hold identities and layout, while the live view and the expanded item
 * are read from the page itself, because a moved widget must keep its view rather than get a new
 * one. Undo and redo replay the inverse and forward parts of a finished command's summary. One
 * test drives preparation, advance and commit by hand, and the width test needs no window.
 */
#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/structural/widget_transfer.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

// Two pages: the Basic Telemetry page and a copy of it.
struct TwoPages : DeskBridgeWindow {
    TwoPages() {
        add_page_change_adapter(app);
        // The copy is reached at index 1 afterwards. EXPECT is used because gtest's fatal
        // assertions cannot be used in a constructor.
        EXPECT_TRUE(run(pages, "duplicate", {{"target", id(0)}}).ok());
    }
    structural::PageCommandsFeature pages;
    structural::WidgetTransferFeature transfer;

    // Serialises the live page through its persisted form, so each call gives a fresh, independent
    // snapshot. Comparing two snapshots whole also compares the row and widget identities in them.
    Json record(std::size_t index) {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(index).read(app).to_persisted(app));
    }
    std::string id(std::size_t index) { return page(index).read(app).id.to_string(); }
    // The view of the widget with this identity on the page; none when the page lacks it.
    std::optional<kui::EntityId> widget_view(std::size_t index, const Json& id) {
        // Looks in both row lists of the page. The identity searched for is the saved one, but the
        // result is the identity of the live view, so equal results before and after a move mean
        // the same view was carried over.
        for (const auto* rows : {&page(index).read(app).rows, &page(index).read(app).column_rows})
            for (const PageRow& row : *rows)
                if (row.widgets)
                    for (const auto& widget : row.widgets->read(app).widgets)
                        if (widget.read(app).id().to_string() == id.get<std::string>())
                            return widget.id();
        return std::nullopt;
    }
    // The page's first widget row.
    const Json* widget_row(const Json& page_record) {
        // The pointer returned points into the record passed in, so that record must be a named
        // value that outlives it; a temporary would leave it dangling.
        for (const Json& row : page_record["rows"]) {
            if (row["type"] == "widgets")
                return &row;
        }
        return nullptr;
    }
};

// A widget moved into a new row of another page arrives with its identity, its settings and its
// view; undo restores both pages, a row the move emptied included.
TEST(WidgetTransfer, MovesAWidgetIntoANewRowOnAnotherPageAndUndoRestoresBoth) {
    TwoPages w;
    // Both snapshots are taken before the first command and stay untouched, as they are what the
    // final undo is measured against.
    const Json source = w.record(0);
    const Json destination = w.record(1);
    const Json* row = w.widget_row(source);
    ASSERT_NE(row, nullptr);
    const Json widget = (*row)["row"]["widgets"][0];
    const auto view = w.widget_view(0, widget["widget"]["id"]);
    // Without this check the later comparison of views could succeed with both sides empty.
    ASSERT_TRUE(view.has_value());
    // No row is named, so a new one is made and the index is its place among the page's rows. When
    // a row is named, as in the onward move below, the index is a place among that row's widgets.
    const auto done = w.run(w.transfer, "move",
                            {{"target", widget["widget"]["id"]}, {"page", w.id(1)}, {"index", 0}});
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(w.widget_view(1, widget["widget"]["id"]), view) << "the view moved with it";
    EXPECT_FALSE(w.page(1).read(w.app).selected_item) << "and is not shown expanded there";
    EXPECT_EQ(w.widget_view(0, widget["widget"]["id"]), std::nullopt);
    const Json arrived = w.record(1);
    // The destination gains exactly one row, and with index 0 it stands first, ahead of the rows
    // the page had.
    ASSERT_EQ(arrived["rows"].size(), destination["rows"].size() + 1);
    ASSERT_EQ(arrived["rows"][0]["type"], "widgets");
    const Json& moved = arrived["rows"][0]["row"]["widgets"][0];
    EXPECT_EQ(moved["widget"]["id"], widget["widget"]["id"]);
    EXPECT_EQ(moved["type"], widget["type"]);
    // A widget alone in its row takes the full width whatever its weight, as its share is its own
    // weight divided by itself.
    EXPECT_DOUBLE_EQ(moved["widget"]["width"].get<double>(), 1.0);
    // Still the count from before the move, because the row pointer refers to the source snapshot
    // and not to the live page.
    const std::size_t widgets_before = (*row)["row"]["widgets"].size();
    // The source row must keep a widget, or it would leave the page and there would be no row to
    // move back into below.
    ASSERT_GT(widgets_before, 1U);
    const Json remaining = w.record(0);
    const Json* left = w.widget_row(remaining);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ((*left)["row"]["widgets"].size(), widgets_before - 1);

    // Moving it on into the old page's row empties the new row, which leaves the page; undo
    // brings that row back.
    const Json created = w.record(1);
    const auto onward = w.run(w.transfer, "move",
                              {{"target", widget["widget"]["id"]},
                               {"page", w.id(0)},
                               {"row", (*left)["row"]["id"]},
                               {"index", 0}});
    ASSERT_TRUE(onward.ok()) << onward.message();
    EXPECT_EQ(w.widget_view(0, widget["widget"]["id"]), view) << "and back into a kept row";
    // The row count is back to the one before the first move, so the emptied row was removed
    // rather than left without widgets.
    EXPECT_EQ(w.record(1)["rows"].size(), destination["rows"].size());
    // The two moves are undone latest first: this one restores the state the first move left, and
    // only then is the first move's inverse replayed.
    const auto back = w.replay(w.transfer, "move", onward.summary["inverse"]);
    ASSERT_TRUE(back.ok()) << back.message();
    // Equality of the whole record means the row returns with its old identity and place, not as a
    // new row with the same widget.
    EXPECT_EQ(w.record(1), created);

    const auto undone = w.replay(w.transfer, "move", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(w.record(0), source);
    EXPECT_EQ(w.record(1), destination);
}

// A move is staged: without its prepared move it is refused before any page is touched, and a
// move into a new row has that row made in a step of its own, before the commit moves the
// widget into it.
TEST(WidgetTransfer, AMoveIntoANewRowMakesTheRowInAStepBeforeItsCommit) {
    TwoPages w;
    const auto adapter = find_ui_feature_adapter(w.app, "widget_transfer");
    ASSERT_TRUE(adapter && adapter->staged);
    const auto unprepared = adapter->staged({.feature = "widget_transfer", .operation = "move"});
    ASSERT_FALSE(unprepared);
    EXPECT_EQ(unprepared.error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(unprepared.error().message, structural::unpublished_text);

    const Json source = w.record(0);
    const Json* row = w.widget_row(source);
    ASSERT_NE(row, nullptr);
    const Json widget_id = (*row)["row"]["widgets"][0]["widget"]["id"];
    const auto view = w.widget_view(0, widget_id);
    // The revision comes from the published workspace and is given twice, in the arguments for the
    // preparation and in the commit request built from them.
    const Json arguments = {{"target", widget_id},
                            {"page", w.id(1)},
                            {"index", 0},
                            {"expected_revision", w.document("workspace")["revision"]}};
    auto staged = w.transfer.prepare_commit(
        w.published(), {.feature = "widget_transfer", .operation = "move", .arguments = arguments});
    // The text after the assertion is evaluated only when it fails. That matters here, since the
    // error of a result may be read only when it holds no value.
    ASSERT_TRUE(staged) << staged.error().message;
    // The prepared move is moved into the request, so the staged result must not be used after
    // this. The same request serves both the staging and the commit.
    const application::UiCommitRequest request{.feature = "widget_transfer",
                                               .operation = "move",
                                               .arguments = arguments,
                                               .expected_revision = arguments["expected_revision"],
                                               .prepared = std::move(*staged)};
    auto preparation = adapter->staged(request);
    ASSERT_TRUE(preparation) << preparation.error().message;
    // Counted before the advance, so that a row added to the page too early would show as a
    // difference.
    const std::size_t rows_before = w.page(1).read(w.app).rows.size();
    UiCommitStep step;
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& app) {
        // One advance is enough for a single new row: the preparation reports ready, so the commit
        // may follow, and not final, which would end it without one.
        const auto advanced = (*preparation)->advance(window, app);
        ASSERT_FALSE(advanced.final);
        EXPECT_TRUE(advanced.ready);
    });
    EXPECT_EQ(w.page(1).read(w.app).rows.size(), rows_before) << "the page waits for the commit";
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& app) {
        step = (*preparation)->commit(request, window, app);
    });
    ASSERT_EQ(step.kind, UiCommitStep::Kind::committed) << step.error->message;
    w.settle();
    const auto& arrived = w.page(1).read(w.app).rows;
    ASSERT_EQ(arrived.size(), rows_before + 1);
    // The new row was asked for at index 0, so it is the front one, and it must hold widgets
    // rather than a plot.
    ASSERT_TRUE(arrived.front().widgets);
    EXPECT_EQ(w.widget_view(1, widget_id), view) << "the widget moved into the new row";
}

// The destination keeps the plot it shows expanded; the source, whose expanded widget left,
// shows none until an undo brings the widget back, shown as it was.
TEST(WidgetTransfer, EachPageKeepsItsExpandedItemAndUndoShowsWhatThePagesShowed) {
    TwoPages w;
    const Json source = w.record(0);
    const Json* row = w.widget_row(source);
    ASSERT_NE(row, nullptr);
    const Json widget_id = (*row)["row"]["widgets"][0]["widget"]["id"];
    const auto widget = w.widget_view(0, widget_id);
    ASSERT_TRUE(widget);
    // Taken as a live view identity, which is what the page's selected item holds; the published
    // workspace names the expanded item by its saved identity instead, hence the separate plot_id
    // below.
    const kui::EntityId plot = w.page(1).read(w.app).rows.at(0).view_id();
    // Sets the expanded item directly on the page, then emits the change event and settles, so
    // that the published workspace shows it before the test reads it.
    const auto expand = [&](std::size_t index, kui::EntityId item) {
        w.app.update(w.page(index), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            p.selected_item = item;
            cx.emit(PageChanged{.target_changed = true});
            cx.notify();
        });
        w.settle();
    };
    expand(0, *widget);
    expand(1, plot);
    // Read before the move, because the row inserted at index 0 then pushes the plot's row to
    // index 1.
    const Json plot_id = w.record(1)["rows"][0]["row"]["id"];
    const auto expanded = [&](std::size_t index) {
        return w.document("workspace")["pages"][index]["expanded"];
    };
    // Confirms that the source shows the widget expanded, so the null found after the move is a
    // real change.
    ASSERT_EQ(expanded(0), widget_id);

    const auto done =
        w.run(w.transfer, "move", {{"target", widget_id}, {"page", w.id(1)}, {"index", 0}});
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(w.page(1).read(w.app).selected_item, plot);
    EXPECT_EQ(expanded(1), plot_id);
    EXPECT_FALSE(w.page(0).read(w.app).selected_item);
    EXPECT_TRUE(expanded(0).is_null());

    const auto undone = w.replay(w.transfer, "move", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    // The same view is expanded again, not merely a widget with the same saved identity.
    EXPECT_EQ(w.page(0).read(w.app).selected_item, widget);
    EXPECT_EQ(w.page(1).read(w.app).selected_item, plot);
    const auto redone = w.replay(w.transfer, "move", done.summary["forward"]);
    ASSERT_TRUE(redone.ok()) << redone.message();
    EXPECT_EQ(w.page(1).read(w.app).selected_item, plot);
}

// Each refusal in its own words, and none changes a page.
TEST(WidgetTransfer, RefusesWhatCannotMoveWhereAsked) {
    TwoPages w;
    const Json source = w.record(0);
    const Json destination = w.record(1);
    const Json* row = w.widget_row(source);
    const Json* other_row = w.widget_row(destination);
    ASSERT_TRUE(row && other_row);
    const Json widget_id = (*row)["row"]["widgets"][0]["widget"]["id"];
    Json plot_id;
    // Starts as null and ends as the last plot row's identity; the assertion after the loop
    // catches a page without a plot.
    for (const Json& entry : source["rows"])
        if (entry["type"] == "plot")
            plot_id = entry["row"]["id"];
    ASSERT_TRUE(plot_id.is_string());
    // The counts turn into indexes just out of range: with 4 rows the refused index is 5, one
    // beyond the place after the last row.
    const std::size_t rows = destination["rows"].size();
    const std::size_t widgets = (*other_row)["row"]["widgets"].size();
    const struct {
        const char* name;
        std::string operation;
        Json arguments;
        std::string message;
    } cases[] = {
        {"within its own row",
         "move",
         {{"target", widget_id}, {"page", w.id(0)}, {"row", (*row)["row"]["id"]}},
         "Use layout.reorder_widgets within the same row."},
        {"an unknown operation",
         "swap",
         {{"target", widget_id}, {"page", w.id(1)}},
         "Unknown widget transfer operation."},
        {"an identity no page lists",
         "move",
         {{"target", application::Uuid::random_v4().to_string()}, {"page", w.id(1)}},
         "A coherent page configuration has not been published yet."},
        {"a plot",
         "move",
         {{"target", plot_id}, {"page", w.id(1)}},
         "The target must be a widget."},
        // The destination page is read before the target or its row are looked at.
        {"a plot onto a page that no longer exists",
         "move",
         {{"target", plot_id}, {"page", application::Uuid::random_v4().to_string()}},
         "Page no longer exists."},
        {"within its own row on a page that no longer exists",
         "move",
         {{"target", widget_id},
          {"page", application::Uuid::random_v4().to_string()},
          {"row", (*row)["row"]["id"]}},
         "Page no longer exists."},
        {"a new row past the last",
         "move",
         {{"target", widget_id}, {"page", w.id(1)}, {"index", rows + 1}},
         "Destination page capacity or row index is invalid."},
        {"past the last widget of a row",
         "move",
         {{"target", widget_id},
          {"page", w.id(1)},
          {"row", (*other_row)["row"]["id"]},
          {"index", widgets + 1}},
         "Destination widget capacity or insertion index is invalid."},
    };
    // One window serves all the cases. This works because a refusal changes nothing, and the
    // comparisons after the loop check that for the whole series at once.
    for (const auto& c : cases) {
        const auto refused = w.run(w.transfer, c.operation, c.arguments);
        EXPECT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.message(), c.message) << c.name;
    }
    EXPECT_EQ(w.record(0), source);
    EXPECT_EQ(w.record(1), destination);
}

// A widget taken from a row that keeps other widgets still leaves its page's heights checked: a
// row the user shrank below the least height refuses the move, and neither page changes.
TEST(WidgetTransfer, ASourcePageWithARowTooSmallRefusesTheMoveEvenWhenItsRowStays) {
    TwoPages w;
    // Builds one height per row in page order and shrinks only the first, and only if it is a
    // plot: heights 0.5 and 0.3 become 0.01 and 0.3. The list is empty just for the first row,
    // which is why the front row's kind is asserted below.
    std::vector<float> heights;
    for (const PageRow& row : w.page(0).read(w.app).rows)
        heights.push_back(row.kind == RowKind::Plot && heights.empty() ? 0.01F : row.height);
    ASSERT_FALSE(heights.empty());
    ASSERT_EQ(w.page(0).read(w.app).rows.front().kind, RowKind::Plot);
    w.app.update(w.page(0), [&](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
        page.set_row_fractions(heights, cx);
    });
    w.settle();
    // Taken after the shrink, so an unchanged source means the small height is still there. The
    // duplicate was made earlier and keeps its ordinary heights.
    const Json source = w.record(0);
    const Json destination = w.record(1);
    // Makes sure the small height was stored as given; had it been raised on the way, the move
    // would have no reason to be refused.
    ASSERT_FLOAT_EQ(source["rows"][0]["row"]["height"].get<float>(), 0.01F);
    const Json* row = w.widget_row(source);
    const Json* other_row = w.widget_row(destination);
    ASSERT_TRUE(row && other_row);
    ASSERT_GT((*row)["row"]["widgets"].size(), 1U) << "the source row keeps a widget";
    // The target is an existing row, so no row is added or removed on either page and the refusal
    // can come only from the heights.
    const auto refused = w.run(w.transfer, "move",
                               {{"target", (*row)["row"]["widgets"][0]["widget"]["id"]},
                                {"page", w.id(1)},
                                {"row", (*other_row)["row"]["id"]}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.message(), structural::row_too_small_text);
    EXPECT_EQ(w.record(0), source);
    EXPECT_EQ(w.record(1), destination);
}

TEST(WidgetTransfer, WidthsFollowTheKindsWeights) {
    // Builds a row of the given kinds, lets the function rewrite the widths in place and returns
    // them. The starting 0.5 is a placeholder, and an empty result means the function reported
    // failure.
    auto widths = [](std::vector<std::string> kinds) {
        Json widgets = Json::array();
        for (const std::string& kind : kinds)
            widgets.push_back({{"type", kind}, {"widget", {{"width", 0.5}}}});
        std::vector<double> out;
        if (structural::rebalance_widget_widths(widgets)) {
            for (const Json& entry : widgets)
                out.push_back(entry["widget"]["width"].get<double>());
        }
        return out;
    };
    struct Case {
        std::vector<std::string> kinds;
        std::vector<double> widths;
    };
    // Widths are each weight over the row's sum, and a value widget weighs half as much as the
    // other kinds used here. One value and four others give 1 + 4 * 2 = 9, so 1/9 and 2/9 each;
    // five tables give 2/10 each.
    const std::vector<Case> cases = {
        {{"value", "table"}, {1.0 / 3, 2.0 / 3}},
        {{"table", "table", "table", "table", "table"}, {0.2, 0.2, 0.2, 0.2, 0.2}},
        {{"value", "scatter", "stint", "track_map", "histogram"},
         {1.0 / 9, 2.0 / 9, 2.0 / 9, 2.0 / 9, 2.0 / 9}},
        {{"value", "chart"}, {}},  // a kind without a weight
    };
    for (const Case& c : cases) {
        const auto got = widths(c.kinds);
        // Tells a refused row, with no widths, from a balanced one, and keeps the loop below
        // within both lists.
        ASSERT_EQ(got.size(), c.widths.size()) << c.kinds.back();
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.widths[i], 1e-6) << c.kinds.back();
    }
}

}  // namespace
}  // namespace kelvanor::desk
