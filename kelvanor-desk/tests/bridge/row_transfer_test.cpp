/*
 * Moves rows between two telemetry pages through the row transfer feature and checks the pages,
 * the recorded move and the refusals. The fixture duplicates the first page, and its helpers build
 * requests from the ids the pages hold at that moment. A successful move returns a summary with a
 * forward and an inverse record, and replaying those gives redo and undo. Persisted page records
 * are compared to show content, while view ids and the selected item show what stays alive on
 * screen. One test calls prepare_commit and commit separately, so that another change can land
 * between them.
 */
#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/structural/row_transfer.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

// Two pages: the Basic Telemetry page and a copy of it.
struct TwoPages : DeskBridgeWindow {
    // The adapter goes in before the first page command runs. The members declared below are
    // already constructed when this body starts, so `pages` can be used here.
    TwoPages() {
        add_page_change_adapter(app);
        // gtest's fatal assertions cannot be used in a constructor, so a failed duplicate is only
        // reported here; the tests rely on page 1 existing.
        EXPECT_TRUE(pages.run(*this, "duplicate", {{"target", id(0)}}));
    }
    // Folds a page command's outcome to a bool for setup steps, where only success matters and not
    // the summary.
    struct Pages {
        structural::PageCommandsFeature feature;
        bool run(DeskBridgeWindow& w, std::string operation, Json arguments) {
            return w.run(feature, std::move(operation), std::move(arguments)).ok();
        }
    } pages;
    structural::RowTransferFeature transfer;

    // Serialises the live page in its persisted form, so comparing two records compares everything
    // that form holds, including ids and heights.
    Json record(std::size_t index) {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(index).read(app).to_persisted(app));
    }
    std::string id(std::size_t index) { return page(index).read(app).id.to_string(); }
    std::string row(std::size_t page_index, std::size_t row_index) {
        return record(page_index)["rows"][row_index]["row"]["id"].get<std::string>();
    }
    // The source is always page 0. Ids are looked up when this is called, so a request has to be
    // built anew after a move: row(0, 0) then names a different row.
    Json move(std::size_t from_row, std::size_t to_page, std::size_t index) {
        return {{"target", row(0, from_row)}, {"page", id(to_page)}, {"index", index}};
    }
};

// Total height of a page's rows. It should stay the same when a row leaves or arrives, because the
// remaining rows take up or give way to the difference; callers allow 1e-4 for rounding.
double height_sum(const Json& record) {
    double sum = 0.0;
    for (const Json& row : record["rows"])
        sum += row["row"]["height"].get<double>();
    return sum;
}

// The row leaves the source page, arrives at the destination's given place with its identity,
// both pages stay filled, and undo puts both pages back exactly.
TEST(RowTransfer, MovesARowBetweenPagesAndUndoRestoresBoth) {
    TwoPages w;
    const Json source = w.record(0);
    const Json destination = w.record(1);
    const std::string moved = w.row(0, 0);
    // Row 0 of page 0 goes to index 1 of page 1, so it lands between that page's first and second
    // rows.
    const auto done = w.run(w.transfer, "move_row", w.move(0, 1, 1));
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(w.record(0)["rows"].size(), source["rows"].size() - 1);
    ASSERT_EQ(w.record(1)["rows"].size(), destination["rows"].size() + 1);
    EXPECT_EQ(w.row(1, 1), moved);
    EXPECT_EQ(w.record(1)["rows"][1]["row"]["axes"], source["rows"][0]["row"]["axes"]);
    EXPECT_NEAR(height_sum(w.record(0)), height_sum(source), 1e-4);
    EXPECT_NEAR(height_sum(w.record(1)), height_sum(destination), 1e-4);
    // The inverse starts where the row is now, so its `from` is the destination page.
    EXPECT_EQ(done.summary["inverse"]["from"], w.id(1));

    const auto undone = w.replay(w.transfer, "move_row", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    // Exact equality, unlike the height sums above: undo has to bring back the recorded heights
    // themselves and not recompute them.
    EXPECT_EQ(w.record(0), source);
    EXPECT_EQ(w.record(1), destination);
    EXPECT_FALSE(w.page(0).read(w.app).selected_item) << "the pages show what they showed";
    EXPECT_FALSE(w.page(1).read(w.app).selected_item);
    // The forward record once more moves the same row again.
    const auto redone = w.replay(w.transfer, "move_row", done.summary["forward"]);
    ASSERT_TRUE(redone.ok()) << redone.message();
    EXPECT_EQ(w.row(1, 1), moved);
}

// A recorded move is read by its record: its array form replays, a missing member is named,
// and a record of other than two pages no longer fits and changes nothing.
TEST(RowTransfer, ARecordedMoveIsReadByItsRecord) {
    TwoPages w;
    const auto done = w.run(w.transfer, "move_row", w.move(0, 1, 1));
    ASSERT_TRUE(done.ok()) << done.message();
    const Json moved_source = w.record(0);
    const Json inverse = done.summary["inverse"];
    Json missing = inverse;
    missing.erase("to");
    Json one_page = inverse;
    // Drops the second of the two `before` entries and leaves `after` whole. The record still
    // reads correctly, so it is refused as a conflict and not as invalid arguments.
    one_page["before"].erase(1);
    struct Case {
        const char* name;
        Json record;
        application::ErrorCode code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"without to", missing, application::ErrorCode::invalid_arguments, "missing field `to`"},
        {"a text index",
         [&] {
             Json text = inverse;
             text["source_index"] = "1";
             return text;
         }(),
         application::ErrorCode::invalid_arguments, R"(invalid type: string "1", expected usize)"},
        {"one page", one_page, application::ErrorCode::conflict,
         std::string(structural::page_changed_text)},
    };
    for (const Case& c : cases) {
        const auto refused = w.replay(w.transfer, "move_row", c.record);
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.result.error().code, c.code) << c.name;
        EXPECT_EQ(refused.message(), c.message) << c.name;
        // The row must still be away after each refusal, because the positional replay below needs
        // a move to undo.
        EXPECT_EQ(w.record(0), moved_source) << c.name;
    }
    // An array has no member names, so the order of the keys here is the order in which the
    // record's fields are read.
    Json positional = Json::array();
    for (const char* key :
         {"row", "from", "to", "source_index", "destination_index", "before", "after"})
        positional.push_back(inverse[key]);
    const auto undone = w.replay(w.transfer, "move_row", positional);
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(w.record(0)["rows"].size(), moved_source["rows"].size() + 1);
}

// The pages take their new forms in place: the pages and the rows they keep keep their views,
// and the moved row arrives with its own view (its traces and caches go with it).
TEST(RowTransfer, ThePagesAndTheRowsTheyKeepKeepTheirViews) {
    TwoPages w;
    // View ids in row order, so comparing two lists checks both identity and position.
    const auto views = [&](std::size_t index) {
        std::vector<kui::EntityId> ids;
        for (const PageRow& row : w.page(index).read(w.app).rows)
            ids.push_back(row.view_id());
        return ids;
    };
    const kui::EntityId source_page = w.page(0).id();
    const kui::EntityId destination_page = w.page(1).id();
    const auto source_rows = views(0);
    const auto destination_rows = views(1);
    // With a single row, the list of rows the source keeps would be empty and the comparison below
    // would show nothing.
    ASSERT_GE(source_rows.size(), 2U);
    ASSERT_TRUE(w.run(w.transfer, "move_row", w.move(0, 1, 0)).ok());
    EXPECT_EQ(w.page(0).id(), source_page);
    EXPECT_EQ(w.page(1).id(), destination_page);
    // If the source showed views a, b, c, it must now show b, c; a destination of d, e must become
    // a, d, e.
    EXPECT_EQ(views(0), std::vector<kui::EntityId>(source_rows.begin() + 1, source_rows.end()));
    const auto arrived = views(1);
    ASSERT_EQ(arrived.size(), destination_rows.size() + 1);
    EXPECT_EQ(std::vector<kui::EntityId>(arrived.begin() + 1, arrived.end()), destination_rows);
    EXPECT_EQ(arrived[0], source_rows[0]) << "the moved row keeps its view";
    EXPECT_FALSE(w.page(1).read(w.app).selected_item) << "nor is it shown expanded there";
}

// Each page keeps the plot it shows expanded; the one whose expanded plot left shows none. Undo
// shows again what both pages showed, and the move recorded then lands again.
TEST(RowTransfer, EachPageKeepsItsExpandedPlotAndUndoShowsWhatThePagesShowed) {
    TwoPages w;
    // Expands a plot by setting the page's selection directly, and returns its view id for later
    // comparison. The event and the settle let the published workspace document catch up before
    // expanded() reads it.
    const auto expand = [&](std::size_t index, std::size_t row) {
        const kui::EntityId plot = w.page(index).read(w.app).rows.at(row).view_id();
        w.app.update(w.page(index), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            p.selected_item = plot;
            cx.emit(PageChanged{.target_changed = true});
            cx.notify();
        });
        w.settle();
        return plot;
    };
    // Reads the published side, which names the expanded plot by its row id, while selected_item
    // holds a view id. The test checks both so that they cannot drift apart.
    const auto expanded = [&](std::size_t index) {
        return w.document("workspace")["pages"][index]["expanded"];
    };
    const kui::EntityId moved = expand(0, 0);
    // Row 1 of the destination moves to index 2 when the other row arrives at index 0, so the
    // selection has to follow the plot and not its position.
    const kui::EntityId own = expand(1, 1);
    const Json moved_id = w.row(0, 0);
    const Json own_id = w.row(1, 1);
    ASSERT_EQ(expanded(0), moved_id);
    ASSERT_EQ(expanded(1), own_id);

    const auto done = w.run(w.transfer, "move_row", w.move(0, 1, 0));
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(w.page(1).read(w.app).selected_item, own) << "the destination keeps its own";
    EXPECT_EQ(expanded(1), own_id);
    EXPECT_FALSE(w.page(0).read(w.app).selected_item) << "the source's expanded plot left";
    EXPECT_TRUE(expanded(0).is_null());
    // In `after`, entry 0 is the source page and entry 1 the destination. The forward record
    // stores what each page shows, which is how the replay below can restore it.
    EXPECT_TRUE(done.summary["forward"]["after"][0]["view"]["expanded"].is_null());
    EXPECT_EQ(done.summary["forward"]["after"][1]["view"]["expanded"], own_id);

    const auto undone = w.replay(w.transfer, "move_row", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(w.page(0).read(w.app).selected_item, moved) << "back where it was shown";
    EXPECT_EQ(expanded(0), moved_id);
    EXPECT_EQ(w.page(1).read(w.app).selected_item, own);
    const auto redone = w.replay(w.transfer, "move_row", done.summary["forward"]);
    ASSERT_TRUE(redone.ok()) << redone.message();
    EXPECT_EQ(w.page(1).read(w.app).selected_item, own);
}

// Each case spoils one part of an otherwise valid move and expects the exact refusal text with the
// source page unchanged. The destination's row limit is tested last, since reaching it alters both
// pages.
TEST(RowTransfer, RefusesWhatTheChecksDoNotAdmit) {
    TwoPages w;
    const Json first = w.record(0);
    // An id that exists on the page but belongs to an axis, so the lookup has to tell rows from
    // other objects.
    const std::string axis = first["rows"][0]["row"]["axes"][0]["id"].get<std::string>();
    const std::size_t destination_rows = w.record(1)["rows"].size();
    struct Case {
        const char* name;
        Json arguments;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"same page", w.move(0, 0, 0), "Use layout.reorder_rows to move within the same page."},
        {"index past the end", w.move(0, 1, destination_rows + 1),
         "Destination row capacity or insertion index is invalid."},
        {"not a row",
         {{"target", axis}, {"page", w.id(1)}, {"index", 0}},
         "The source row does not exist or has no bounded publication."},
        {"stale",
         [&] {
             Json stale = w.move(0, 1, 0);
             stale["expected_revision"] = 0;
             return stale;
         }(),
         "The object changed; inspect it before retrying."},
    };
    for (const Case& c : cases) {
        const auto done = w.run(w.transfer, "move_row", c.arguments);
        ASSERT_FALSE(done.ok()) << c.name;
        EXPECT_EQ(done.message(), c.refusal) << c.name;
        EXPECT_EQ(w.record(0), first) << c.name;
    }
    // Rows arrive until the destination holds ten.
    while (w.record(1)["rows"].size() < 10)
        ASSERT_TRUE(w.run(w.transfer, "move_row", w.move(0, 1, 0)).ok());
    // Index 0 was accepted on every pass above, so here the shared message can only stand for the
    // full destination.
    EXPECT_EQ(w.run(w.transfer, "move_row", w.move(0, 1, 0)).message(),
              "Destination row capacity or insertion index is invalid.");
}

// A move admitted before another change of the layout answers the revision conflict at its
// commit, even when the change left both of its pages alone.
TEST(RowTransfer, AMoveOvertakenByAnotherLayoutChangeAnswersTheRevisionConflict) {
    TwoPages w;
    Json arguments = w.move(0, 1, 0);
    const std::uint64_t admitted = w.document("workspace")["revision"].get<std::uint64_t>();
    arguments["expected_revision"] = admitted;
    // Preparing by hand, instead of through run(), leaves a gap before the commit in which the
    // layout can change.
    auto staged = w.transfer.prepare_commit(
        w.published(),
        {.feature = "layout_transfer", .operation = "move_row", .arguments = arguments});
    ASSERT_TRUE(staged) << staged.error().message;
    // Copying a page adds a page and leaves the content of the two in the move alone, yet it still
    // publishes a new workspace revision.
    ASSERT_TRUE(w.pages.run(w, "duplicate", {{"target", w.id(1)}}));
    // Taken after the duplicate, so the comparisons at the end measure only what the refused
    // commit did.
    const Json source = w.record(0);
    const Json destination = w.record(1);
    const auto refused = w.commit({.feature = "layout_transfer",
                                   .operation = "move_row",
                                   .arguments = arguments,
                                   .expected_revision = admitted,
                                   .prepared = std::move(*staged)});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(refused.error().message, "The object changed; inspect it before retrying.");
    EXPECT_EQ(refused.error().details.at("expected_revision"), admitted);
    // The duplicate accounts for exactly one revision: a move admitted at 5 finds 6 at its commit.
    EXPECT_EQ(refused.error().details.at("actual_revision"), admitted + 1);
    EXPECT_EQ(w.record(0), source);
    EXPECT_EQ(w.record(1), destination);
}

}  // namespace
}  // namespace kelvanor::desk
