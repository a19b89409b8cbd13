/*
 * Takes workspace edits from request to commit without a UI. published_workspace builds a document
 * at revision 5, call hands it to WorkspaceFeature::mutate_publication, and the StagedChange that
 * comes back carries a forward and an inverse edit list in its summary. Staging leaves the
 * document alone; commit applies the forward list and raises the revision. The undo test feeds the
 * same two lists through RecoveryHistory and recover_publication, whose result is committed the
 * same way. The last test goes through a running service, where a publication has to be pushed
 * before inspect can answer.
 */
#include "kelvanor-application/features/workspace_feature.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/features/recovery_history.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "support/test_service.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

namespace ws = records::workspace;

// Each parse result is dereferenced unchecked, so the literals must stay valid UUIDs. The ids also
// have to differ, since the edits find their page by id.
const Uuid page_a = *parse_uuid("aaaaaaaa-0000-4000-8000-000000000001");
const Uuid page_b = *parse_uuid("bbbbbbbb-0000-4000-8000-000000000002");
const Uuid page_c = *parse_uuid("cccccccc-0000-4000-8000-000000000003");

// Tests rely on this layout: pages[0] is Laps, pages[1] is Brakes, pages[2] is Tyres, and Laps is
// active. Reordering the pages or activating another one changes what the batch, width and undo
// tests expect.
Json published_workspace(std::uint64_t revision = 5) {
    ws::WorkspaceState state;
    state.revision = revision;
    // The element type is deduced from the first item, a pair of Uuid and const char*; the other
    // two braces convert to it, so only the first has to name std::pair.
    for (const auto& [id, name] :
         {std::pair{page_a, "Laps"}, {page_b, "Brakes"}, {page_c, "Tyres"}}) {
        state.pages.push_back(ws::PageState{.id = id, .name = name, .rows = 2, .settings = {}});
    }
    state.active_page = page_a;
    Json document = write_value<Record<ws::WorkspaceState>>(state);
    // This key is set on the written document and not through WorkspaceState. It shows whether
    // inspect answers the document as it was published, and commit relies on the record reader
    // accepting a document that carries it.
    document["extra"] = "kept by inspect";
    return document;
}

// A new WorkspaceFeature serves each call, so nothing carries over from one case to the next. The
// revision travels in the arguments alone; the request's own expected_revision keeps its default.
ChangeOutcome call(const Json& document, const std::string& operation, Json arguments) {
    return WorkspaceFeature().mutate_publication(
        document, MutationRequest{"workspace", operation, std::move(arguments)});
}

// Builds one entry for a batch's "actions" list. The settings are a patch: a key left out keeps
// its present value, which is what lets two patches on one page add up.
Json configure(const Uuid& target, Json settings) {
    return {{"operation", "configure_page"},
            {"target", target.to_string()},
            {"settings", std::move(settings)}};
}

// The order of the checks is pinned by cases with two faults at once. Revision 4 with an unknown
// operation reports the conflict, so the revision is compared before the operation is looked up;
// an unknown page with a zero width reports the page.
TEST(WorkspaceFeatureTest, RefusalsComeInTheirOrderAndStageNothing) {
    const Json document = published_workspace();
    // A null published document stands for a workspace that has no publication yet. The message is
    // compared in full, so rewording an error means changing it here too.
    struct Case {
        const char* name;
        Json published;
        std::string operation;
        Json arguments;
        ErrorCode code;
        const char* message;
    };
    // The limits are probed one step past the edge: nine actions where eight are allowed, a width
    // of 4096.001 against 4096, a name of 257 bytes against 256. The reorder lists three ids for
    // three pages but names page_a twice and leaves out page_c, so comparing the counts would not
    // catch it. In the batch with the unknown page, two valid actions come first and the whole
    // batch is still refused.
    const std::vector<Case> cases = {
        {"unpublished",
         nullptr,
         "select_page",
         {{"expected_revision", 5}, {"target", page_a.to_string()}},
         ErrorCode::unavailable,
         "Workspace has not been published yet."},
        {"stale revision, even for an unknown operation",
         document,
         "frobnicate",
         {{"expected_revision", 4}},
         ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
        {"inspect is no mutation",
         document,
         "inspect",
         {{"expected_revision", 5}},
         ErrorCode::invalid_arguments,
         "Unknown workspace operation."},
        {"nine actions",
         document,
         "batch",
         {{"expected_revision", 5},
          {"actions", Json(std::vector<Json>(
                          9, {{"operation", "select_page"}, {"target", page_a.to_string()}}))}},
         ErrorCode::invalid_arguments,
         "A batch requires one to eight actions."},
        {"a third action on an unknown page",
         document,
         "batch",
         {{"expected_revision", 5},
          {"actions",
           {{{"operation", "select_page"}, {"target", page_b.to_string()}},
            {{"operation", "rename_page"}, {"target", page_b.to_string()}, {"name", "New"}},
            {{"operation", "select_page"}, {"target", Uuid::random_v4().to_string()}}}}},
         ErrorCode::not_found,
         "Unknown page id."},
        {"the page lookup comes before the widths",
         document,
         "batch",
         {{"expected_revision", 5},
          {"actions", {configure(Uuid::random_v4(), {{"column_widths_rems", {0, 1, 1}}})}}},
         ErrorCode::not_found,
         "Unknown page id."},
        {"a zero width",
         document,
         "batch",
         {{"expected_revision", 5},
          {"actions", {configure(page_a, {{"column_widths_rems", {0, 1, 1}}})}}},
         ErrorCode::invalid_arguments,
         "Column widths must be finite, positive and at most 4096 rem."},
        {"a width above 4096",
         document,
         "batch",
         {{"expected_revision", 5},
          {"actions", {configure(page_a, {{"column_widths_rems", {4096.001, 1, 1}}})}}},
         ErrorCode::invalid_arguments,
         "Column widths must be finite, positive and at most 4096 rem."},
        {"a blank name",
         document,
         "rename_page",
         {{"expected_revision", 5}, {"target", page_a.to_string()}, {"name", "   "}},
         ErrorCode::invalid_arguments,
         "Use a nonempty page name of at most 256 bytes without control characters."},
        {"a name of 257 bytes",
         document,
         "rename_page",
         {{"expected_revision", 5},
          {"target", page_a.to_string()},
          {"name", std::string(257, 'n')}},
         ErrorCode::invalid_arguments,
         "Use a nonempty page name of at most 256 bytes without control characters."},
        {"a page named twice in a reorder",
         document,
         "reorder_pages",
         {{"expected_revision", 5},
          {"order", {page_a.to_string(), page_a.to_string(), page_b.to_string()}}},
         ErrorCode::invalid_arguments,
         "Supply each existing page exactly once."},
    };
    for (const auto& c : cases) {
        auto staged = call(c.published, c.operation, c.arguments);
        // Reading error() needs an outcome without a value, so this check has to stop the test
        // before the two comparisons below.
        ASSERT_FALSE(staged.has_value()) << c.name;
        EXPECT_EQ(staged.error().code, c.code) << c.name;
        EXPECT_EQ(staged.error().message, c.message) << c.name;
    }
    // A stale caller is told both numbers: 4 comes from its arguments and 5 from the document,
    // enough to see that it must inspect again.
    auto conflict =
        call(document, "select_page", {{"expected_revision", 4}, {"target", page_a.to_string()}});
    EXPECT_EQ(conflict.error().details.at("expected_revision"), 4);
    EXPECT_EQ(conflict.error().details.at("actual_revision"), 5);
}

// The request carries the revision twice. Its field says 5, which matches the document, while its
// arguments still say 4. The disagreement between the two is refused as invalid arguments and not
// treated as a stale call.
TEST(WorkspaceFeatureTest, ARenewedCallRevisionWithAnOldArgumentRevisionIsInconsistent) {
    MutationRequest request{
        "workspace", "select_page", {{"expected_revision", 4}, {"target", page_b.to_string()}}};
    request.expected_revision = 5;  // renewed by the pipeline, the arguments kept
    auto staged = WorkspaceFeature().mutate_publication(published_workspace(), std::move(request));
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(staged.error().message, "Inconsistent expected revision.");
    EXPECT_TRUE(staged.error().details.empty()) << "not a conflict that shows expected = actual";
}

// Six actions go in and three edits come out. Page_c is renamed to Other and back to Tyres, so its
// rename vanishes; the two patches on page_a merge into one edit; the selection of page_b and the
// new order remain.
TEST(WorkspaceFeatureTest, ABatchStagesOnlyTheNetDifference) {
    const Json document = published_workspace();
    auto staged =
        call(document, "batch",
             {{"expected_revision", 5},
              {"actions",
               {{{"operation", "select_page"}, {"target", page_b.to_string()}},
                {{"operation", "rename_page"}, {"target", page_c.to_string()}, {"name", "Other"}},
                {{"operation", "rename_page"}, {"target", page_c.to_string()}, {"name", "Tyres"}},
                configure(page_a, {{"show_sectors", false}, {"files_collapsed", true}}),
                configure(page_a, {{"files_collapsed", false}}),
                {{"operation", "reorder_pages"},
                 {"order", {page_b.to_string(), page_a.to_string(), page_c.to_string()}}}}}});
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    const Json& forward = staged->summary["forward"];
    ASSERT_EQ(forward.size(), 3u);
    EXPECT_EQ(forward[0]["kind"], "select");
    EXPECT_EQ(forward[1]["kind"], "configure");
    // files_collapsed went to true and back to false, the value it was published with, so only
    // show_sectors is left in the patch.
    EXPECT_EQ(forward[1]["after"], (Json{{"show_sectors", false}}));
    EXPECT_EQ(forward[2]["kind"], "reorder");
    // The inverse list runs backwards, so that undoing starts from the last edit: forward is
    // select, configure, reorder, and inverse begins with reorder and ends with select.
    const Json& inverse = staged->summary["inverse"];
    EXPECT_EQ(inverse[0]["kind"], "reorder");
    EXPECT_EQ(inverse[2]["kind"], "select");
    // The size is the serialized length of both lists together. The undo test passes this number
    // on as the size of its RecoveryEntry.
    EXPECT_EQ(staged->summary["recovery_bytes"], forward.dump().size() + inverse.dump().size());

    // page_a is already active, so the call succeeds with an empty forward list; asking for the
    // present state is no error.
    auto same =
        call(document, "select_page", {{"expected_revision", 5}, {"target", page_a.to_string()}});
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->summary["forward"], Json::array())
        << "selecting the selected page stages nothing";
}

// What the UI side does with a staged command: applies its edits and
// publishes the next revision.
Json commit(const Json& document, const StagedChange& change) {
    // Parsing works on copies, so the caller can go on using the document and the change. Both
    // results are dereferenced unchecked, which makes a well-formed document and forward list a
    // precondition.
    auto state = *read_value<Record<ws::WorkspaceState>>(Json(document));
    auto edits = *read_value<ws::PageEdits>(Json(change.summary["forward"]));
    auto next = ws::apply_page_edits(state, edits);
    EXPECT_TRUE(next.has_value());
    // Applying the edits is separate from numbering the publication: a document at revision 5
    // becomes 6 here. Undo and redo are committed the same way and therefore count up too, never
    // back.
    next->revision = state.revision + 1;
    return write_value<Record<ws::WorkspaceState>>(*next);
}

// A patch of column widths is written back in the staged edit as the widths it gave, each the
// shortest text of its 32-bit value; the published page holds the widths it settled on as their
// exact values.
TEST(WorkspaceFeatureTest, StagedWidthsAreTheirShortestTextAndPublishedOnesExact) {
    // 0.1 has no exact 32-bit value; the nearest one, written out as a 64-bit number, is
    // 0.10000000149011612. 2.5 and 3.0 are exact in both, so only the first width can show which
    // of the two forms was written.
    const Json document = published_workspace();
    auto staged = call(document, "configure_page",
                       {{"expected_revision", 5},
                        {"target", page_a.to_string()},
                        {"settings", {{"column_widths_rems", {0.1, 2.5, 3.0}}}}});
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    const Json& forward = staged->summary["forward"];
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(telemetry::json::write_json(forward[0]["after"]),
              R"({"column_widths_rems":[0.1,2.5,3.0]})");
    // published_workspace gives no widths, so the edit records those that default settings resolve
    // to. Undo needs them, as the patch itself only knows the new ones.
    EXPECT_EQ(telemetry::json::write_json(forward[0]["before"]["column_widths_rems"]),
              "[21.928572,42.857143,21.428572]");

    const Json next = commit(document, *staged);
    EXPECT_EQ(telemetry::json::write_json(next["pages"][0]["settings"]["column_widths_rems"]),
              "[0.10000000149011612,2.5,3.0]");
}

TEST(WorkspaceFeatureTest, UndoAndRedoRestoreThePublishedPagesWhileTheyHoldTheirValues) {
    const WorkspaceFeature feature;
    RecoveryHistory history;
    const Json original = published_workspace();
    // The spaces around the name are deliberate: a name of blanks alone is refused, but one with
    // other characters is kept untrimmed, as the redo check at the end confirms.
    auto renamed =
        call(original, "rename_page",
             {{"expected_revision", 5}, {"target", page_b.to_string()}, {"name", " Brakes 2 "}});
    ASSERT_TRUE(renamed.has_value());
    const Json after_rename = commit(original, *renamed);
    // Redo carries the forward list and undo the inverse list of the same staged change, so the
    // one entry can be replayed in either direction.
    const RecoveryEntry entry{
        .label = "workspace rename_page",
        .redo = std::make_shared<const RecoveryPayload>(
            WorkspaceRecovery{"workspace", "rename_page", {}, renamed->summary["forward"]}),
        .undo = std::make_shared<const RecoveryPayload>(
            WorkspaceRecovery{"workspace", "rename_page", {}, renamed->summary["inverse"]}),
        .id = Uuid::random_v4(),
        .size = renamed->summary["recovery_bytes"].get<std::uint64_t>(),
    };
    // A change is recorded in two steps: the reservation comes first and is handed to the
    // finishing call together with the entry. The replay further down takes the same path with a
    // HistoryReplay in place of an entry.
    ASSERT_TRUE(history.finish_assistant_change(history.reserve_assistant_change().value(), entry)
                    .has_value());

    const auto undo = *history.latest(false);
    // This reference points into the payload that undo shares ownership of. It stays valid after
    // the history has moved on, which the refused recovery at the end depends on.
    const auto& undo_change = std::get<WorkspaceRecovery>(*undo.undo).change;
    // Recovery does not edit the document itself; it yields a staged change like a mutation does,
    // and commit turns that into the next publication.
    auto undone =
        feature.recover_publication(after_rename, RecoveryRecord{"workspace", undo_change, {}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    const Json after_undo = commit(after_rename, *undone);
    ASSERT_TRUE(history
                    .finish_assistant_change(history.reserve_assistant_change().value(),
                                             HistoryReplay{undo.id, false})
                    .has_value());
    // Only the pages can be equal, because the revision has gone from 5 to 6 with the rename and
    // to 7 with the undo.
    EXPECT_EQ(after_undo["pages"], original["pages"]);

    // Finishing the replay has moved the entry to the redo side. The same id shows that it is the
    // recorded entry and not a new one.
    const auto redo = *history.latest(true);
    EXPECT_EQ(redo.id, entry.id);
    auto redone = feature.recover_publication(
        after_undo,
        RecoveryRecord{"workspace", std::get<WorkspaceRecovery>(*redo.redo).change, {}});
    ASSERT_TRUE(redone.has_value());
    EXPECT_EQ(commit(after_undo, *redone)["pages"][1]["name"], " Brakes 2 ");

    // Once the user renamed the page again, the recorded change no longer applies.
    Json moved_on = after_rename;
    // The inverse edit would replace " Brakes 2 " by "Brakes". The page now has a third name, so
    // applying it would overwrite the later rename.
    moved_on["pages"][1]["name"] = "Someone else's";
    auto refused =
        feature.recover_publication(moved_on, RecoveryRecord{"workspace", undo_change, {}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(
        refused.error().message,
        "The affected page changed after this assistant action. Its recovery was not applied.");
}

TEST(WorkspaceFeatureTest, InspectAnswersThePublishedDocumentThroughTheService) {
    // The service gets a factory for its features and here runs with the workspace feature alone.
    testing::TestService service(false, [](const auto&) {
        return std::vector<std::shared_ptr<FeatureHandler>>{std::make_shared<WorkspaceFeature>()};
    });
    const Json request = {
        {"feature", "workspace"}, {"operation", "inspect"}, {"arguments", Json::object()}};
    // Before the first publication the service answers busy with a retry time of 250 ms, whereas a
    // mutation on a null document reports unavailable.
    auto pending = service.call("feature.execute", request);
    ASSERT_FALSE(pending.has_value());
    EXPECT_EQ(pending.error().code, ErrorCode::busy);
    EXPECT_EQ(pending.error().retry_after_ms, 250u);

    PublicationUpdate update = PublicationUpdate::publish("workspace", published_workspace());
    ASSERT_EQ(service.publication->updates().try_push(update), PushResult::pushed);
    std::optional<Json> inspected;
    // A successful push only means that the update is queued, so the test polls until inspect
    // answers. With 200 tries 5 ms apart it sleeps about one second at most before the assertion
    // below fails.
    for (int i = 0; i < 200 && !inspected; ++i) {
        if (auto answer = service.call("feature.execute", request)) {
            inspected = *answer;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_TRUE(inspected.has_value());
    EXPECT_EQ((*inspected)["extra"], "kept by inspect");
}

}  // namespace
}  // namespace kelvanor::application
