/*
 * Takes changes to the global script settings through their two steps: preparing, which checks a
 * request against the published JSON and touches nothing, and committing, which applies the result
 * to the app and moves its revision counter. A request names the revision it expects, and a
 * mismatch is a conflict at either step. A prepared change also carries its edit and its inverse,
 * which can be applied again as long as the settings have not moved on. The other checks call the
 * feature object itself for its descriptor, its reads and the ways in that it refuses.
 */
#include "kelvanor-desk-model/state/script_settings_feature.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;

// Every test starts in an app of its own with one setting, "mass" at 720 without a unit, and at
// revision 0. The sizes and revisions expected below count from there.
struct ScriptSettingsFeatureTest : ::testing::Test {
    kui::TestApp app;
    void SetUp() override { install_script_settings(app, {{"mass", {720, std::nullopt}}}); }
    std::uint64_t revision() { return app.app().global<ScriptSettingsRevision>().counter->load(); }
    // Prepared against what is published now, then committed.
    std::expected<std::pair<std::uint64_t, bool>, application::ApplicationError> run(
        std::string_view operation, Json arguments) {
        // Overwrites any revision the caller gave with the current one, so a refusal from this
        // helper is about the operation or its other arguments. The pair it returns is the
        // revision after the commit and whether anything changed.
        arguments["expected_revision"] = revision();
        auto change =
            prepare_script_settings_change(operation, arguments, revision(),
                                           publish_script_settings(capture_script_settings(app)));
        // Leaving before the commit is what keeps a refused request from touching the app.
        if (!change)
            return std::unexpected(change.error());
        return commit_script_settings_change(*change, app);
    }
    // Refers into the app's current snapshot, so the tests ask for it again after each commit
    // instead of keeping the reference.
    const ScriptSettings& settings() { return *script_settings_snapshot(app); }
};

TEST_F(ScriptSettingsFeatureTest, SetRemoveAndImportChangeTheGlobalSet) {
    EXPECT_EQ(run("set", {{"name", "pressure"}, {"value", 1.8}, {"unit", "   "}}),
              (std::pair<std::uint64_t, bool>{1, true}));
    EXPECT_FALSE(settings().at("pressure").unit);  // a blank unit is none
    // The blank unit was stored as none, so this request equals what is there: the commit
    // succeeds, reports no change and leaves the revision at 1.
    EXPECT_EQ(run("set", {{"name", "pressure"}, {"value", 1.8}}),
              (std::pair<std::uint64_t, bool>{1, false}));

    // Without "replace" an import merges: "wing" joins "mass" and "pressure", which makes three.
    EXPECT_EQ(run("import", {{"document", {{"wing", 3}}}})->second, true);
    EXPECT_EQ(settings().size(), 3u);
    // With "replace" the imported document becomes the whole set, so only "wing" remains.
    EXPECT_EQ(run("import", {{"document", {{"wing", 4}}}, {"replace", true}})->second, true);
    EXPECT_EQ(settings().size(), 1u);
    EXPECT_TRUE(run("remove", {{"name", "wing"}}));
    EXPECT_TRUE(settings().empty());
}

// "format" is a setting name like any other: the published map holding it still reads, and the
// commands go on working with it there.
TEST_F(ScriptSettingsFeatureTest, ASettingNamedFormatIsASettingLikeAnyOther) {
    // An imported document can be a bare map of names or an envelope with "format", "version" and
    // "settings". A published map must not be taken for the envelope just because one of its
    // settings is called "format".
    EXPECT_EQ(run("set", {{"name", "format"}, {"value", 2.0}}),
              (std::pair<std::uint64_t, bool>{1, true}));
    // This second change is prepared from a published map that already holds "format", so it would
    // fail if that name confused the reader.
    EXPECT_EQ(run("set", {{"name", "wing"}, {"value", 3.0}}),
              (std::pair<std::uint64_t, bool>{2, true}));
    EXPECT_EQ(settings().at("format").value, 2.0);
    EXPECT_TRUE(run("remove", {{"name", "format"}}));
    EXPECT_FALSE(settings().contains("format"));
}

TEST_F(ScriptSettingsFeatureTest, RefusalsLeaveTheSettingsAsTheyWere) {
    // 256 settings are within the limit by themselves. Imported without "replace" they join
    // "mass", and the total of 257 is what gets refused.
    ScriptSettings many;
    for (int i = 0; i < 256; ++i)
        many.emplace("s" + std::to_string(i), SettingValue{1, std::nullopt});
    struct Case {
        const char* operation;
        Json arguments;
        ErrorCode code;
        // An empty text means that only the error code is compared.
        std::string message;
    };
    const Case cases[] = {
        {"remove",
         {{"name", "ghost"}},
         ErrorCode::not_found,
         "There is no global setting 'ghost'."},
        {"set",
         {{"name", "p"}, {"value", 1}, {"unit", "furlongs"}},
         ErrorCode::invalid_arguments,
         ""},
        {"set", {{"name", "p"}, {"value", 1}, {"colour", "red"}}, ErrorCode::invalid_arguments, ""},
        {"import",
         {{"document",
           {{"format", "kelvanor_script_settings"}, {"version", 2}, {"settings", Json::object()}}}},
         ErrorCode::invalid_arguments,
         "This settings file was written by a newer Kelvanor."},
        {"import",
         {{"document", script_settings_json(many)}},
         ErrorCode::invalid_arguments,
         "Use at most 256 settings."},
        {"rename", Json::object(), ErrorCode::invalid_arguments,
         "Unknown script settings operation."},
    };
    for (const auto& c : cases) {
        auto result = run(c.operation, c.arguments);
        ASSERT_FALSE(result) << c.operation;
        EXPECT_EQ(result.error().code, c.code) << c.operation;
        if (!c.message.empty()) {
            EXPECT_EQ(result.error().message, c.message);
        }
    }
    // After all the refusals there is still just "mass", and the counter has not moved from 0.
    EXPECT_EQ(settings().size(), 1u);
    EXPECT_EQ(revision(), 0u);

    // The request and the revision passed beside it agree on 5, but the published document was
    // captured at revision 0. The document's own revision is checked too, so this is a conflict.
    auto stale = prepare_script_settings_change(
        "set", {{"expected_revision", 5}, {"name", "x"}, {"value", 1}}, 5,
        publish_script_settings(capture_script_settings(app)));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);
    // Settings without a revision beside them count as not published, even though the settings
    // member itself is well formed.
    EXPECT_EQ(read_published_script_settings(Json{{"settings", Json::object()}}).error().message,
              script_settings_unpublished_message);
}

TEST_F(ScriptSettingsFeatureTest, UndoAndRedoReplayTheEditsWhileTheyStillApply) {
    // Prepared by hand instead of through run, because run does not give back the change, and its
    // edit and inverse are needed below.
    auto change = prepare_script_settings_change(
        "set", Json{{"expected_revision", revision()}, {"name", "wing"}, {"value", 2}}, revision(),
        publish_script_settings(capture_script_settings(app)));
    ASSERT_TRUE(change) << change.error().message;
    ASSERT_TRUE(commit_script_settings_change(*change, app));

    // The inverse is not applied directly: it is checked against what is published now and becomes
    // a new change, which is committed like any other.
    auto undo = reapply_script_settings_edit(change->inverse,
                                             publish_script_settings(capture_script_settings(app)));
    ASSERT_TRUE(undo);
    ASSERT_TRUE(commit_script_settings_change(*undo, app));
    EXPECT_FALSE(settings().contains("wing"));
    // The undo brought back the settings the edit started from, so the edit applies a second time.
    auto redo = reapply_script_settings_edit(change->edit,
                                             publish_script_settings(capture_script_settings(app)));
    ASSERT_TRUE(redo);
    ASSERT_TRUE(commit_script_settings_change(*redo, app));
    EXPECT_TRUE(settings().contains("wing"));

    // Another change since: the inverse no longer applies.
    ASSERT_TRUE(run("set", {{"name", "mass"}, {"value", 700}}));
    auto late = reapply_script_settings_edit(change->inverse,
                                             publish_script_settings(capture_script_settings(app)));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, script_settings_moved_message);

    // A change prepared before another commit is refused at its own commit.
    auto first = prepare_script_settings_change(
        "set", {{"expected_revision", revision()}, {"name", "a"}, {"value", 1}}, revision(),
        publish_script_settings(capture_script_settings(app)));
    // Committing "b" moves the revision past the one "a" was prepared at. Preparing "a" had
    // succeeded, so only the second check, at its commit, can notice.
    ASSERT_TRUE(run("set", {{"name", "b"}, {"value", 1}}));
    EXPECT_EQ(commit_script_settings_change(*first, app).error().code, ErrorCode::conflict);
}

// A stored edit is read by its record, in either of its forms, so a fault of its shape is the
// reader's message.
TEST_F(ScriptSettingsFeatureTest, AStoredEditIsReadByItsRecord) {
    auto change = prepare_script_settings_change(
        "set", Json{{"expected_revision", revision()}, {"name", "wing"}, {"value", 2}}, revision(),
        publish_script_settings(capture_script_settings(app)));
    ASSERT_TRUE(change) << change.error().message;
    ASSERT_TRUE(commit_script_settings_change(*change, app));
    // The array form holds the same two members by position, "before" first and then "after".
    // Swapping them would turn the undo back into the edit.
    auto positional = reapply_script_settings_edit(
        Json::array({change->inverse["before"], change->inverse["after"]}),
        publish_script_settings(capture_script_settings(app)));
    ASSERT_TRUE(positional) << positional.error().message;
    // This looks at the prepared result only. Nothing is committed here, so the app still has
    // "wing".
    EXPECT_FALSE(positional->after.contains("wing"));
    Json missing = change->inverse;
    missing.erase("after");
    auto refused = reapply_script_settings_edit(
        missing, publish_script_settings(capture_script_settings(app)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error().message, "missing field `after`");
}

// The assistant cannot undo these changes: none of the five operations is undoable, and a
// recovery asked of the feature gets the registry's answer and changes nothing.
TEST_F(ScriptSettingsFeatureTest, TheChangesAreNotUndoableAndRecoveryHasNoAdapter) {
    const ScriptSettingsFeature feature;
    // Each pair is an operation's name and whether it only reads. The comparison goes by index, so
    // the order in the descriptor matters as well.
    const std::vector<std::pair<std::string, bool>> operations = {
        {"inspect", true}, {"export", true}, {"set", false}, {"remove", false}, {"import", false}};
    const auto described = feature.descriptor().operations;
    // Must stop the test on a mismatch, since the loop below would otherwise index past the end of
    // a shorter list.
    ASSERT_EQ(described.size(), operations.size());
    for (std::size_t i = 0; i < operations.size(); ++i) {
        EXPECT_EQ(described[i].name, operations[i].first);
        EXPECT_EQ(described[i].read_only, operations[i].second) << described[i].name;
        EXPECT_FALSE(described[i].undoable) << described[i].name;
        EXPECT_FALSE(described[i].requires_confirmation) << described[i].name;
    }

    ASSERT_TRUE(run("set", {{"name", "wing"}, {"value", 2}}));
    // Only prepared, never committed: it supplies a real edit and a real inverse to offer for
    // recovery, and "wing" must still be there at the end.
    auto change = prepare_script_settings_change(
        "remove", Json{{"expected_revision", revision()}, {"name", "wing"}}, revision(),
        publish_script_settings(capture_script_settings(app)));
    ASSERT_TRUE(change) << change.error().message;
    application::PublishedSnapshot snapshot;
    snapshot.documents[std::string(script_settings_area)] =
        std::make_shared<const Json>(publish_script_settings(capture_script_settings(app)));
    // The edit, its inverse and a null record all get the same answer, so the refusal does not
    // depend on what was recorded.
    for (const Json& recorded : {change->edit, change->inverse, Json()}) {
        auto recovered = feature.recover(
            snapshot,
            {.feature = std::string(script_settings_area), .recorded = recorded, .attached = {}});
        ASSERT_FALSE(recovered) << recorded.dump();
        EXPECT_EQ(recovered.error().code, ErrorCode::unavailable);
        EXPECT_EQ(recovered.error().message, "This feature has no recovery adapter.");
    }
    EXPECT_TRUE(settings().contains("wing"));
}

// A change without a usable expected_revision is a revision conflict, as a stale one is.
TEST_F(ScriptSettingsFeatureTest, AChangeWithoutItsRevisionIsARevisionConflict) {
    const ScriptSettingsFeature feature;
    application::PublishedSnapshot snapshot;
    snapshot.documents[std::string(script_settings_area)] =
        std::make_shared<const Json>(publish_script_settings(capture_script_settings(app)));
    // The revision is in turn absent, text instead of a number, and one ahead of the current one.
    // The first two are also conflicts and not invalid arguments, so a caller has one case to
    // handle for all three.
    for (const Json& arguments :
         {Json{{"name", "wing"}, {"value", 2}},
          Json{{"expected_revision", "1"}, {"name", "wing"}, {"value", 2}},
          Json{{"expected_revision", revision() + 1}, {"name", "wing"}, {"value", 2}}}) {
        // Goes to the feature directly, because run would fill in the right revision and hide the
        // fault.
        const auto refused =
            feature.prepare_commit(snapshot, {.feature = std::string(script_settings_area),
                                              .operation = "set",
                                              .arguments = arguments});
        ASSERT_FALSE(refused) << arguments.dump();
        EXPECT_EQ(refused.error().code, ErrorCode::conflict) << arguments.dump();
    }
    EXPECT_FALSE(settings().contains("wing"));
}

// Only the whole published snapshot carries the revision a change is checked against: handed
// just the feature's document, a change or a recovery is refused and nothing changes.
TEST_F(ScriptSettingsFeatureTest, ChangesHandedOnlyTheDocumentAreRefused) {
    const ScriptSettingsFeature feature;
    const Json document = publish_script_settings(capture_script_settings(app));
    // The arguments are valid and name the current revision, so the refusal can only come from the
    // way in that was used.
    const auto changed = feature.mutate_publication(
        document,
        {.feature = std::string(script_settings_area),
         .operation = "set",
         .arguments = {{"expected_revision", revision()}, {"name", "wing"}, {"value", 2}}});
    const auto recovered = feature.recover_publication(
        document, {.feature = std::string(script_settings_area), .recorded = {}, .attached = {}});
    for (const auto& refused : {changed, recovered}) {
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, script_settings_need_snapshot_message);
    }
    EXPECT_FALSE(settings().contains("wing"));
}

// Works on plain JSON and needs no app. Input "x" names no setting and "b.luau" has no meta, so
// neither yields a reader, and "mass" is the only name listed.
TEST(ScriptSettingsInspect, ReadersAreListedPerNameInScriptOrder) {
    const Json published = {{"revision", 3}, {"settings", Json::object()}};
    const Json scripts = Json::array(
        {Json{{"path", "a.luau"},
              {"meta",
               {{"inputs",
                 Json::array({Json{{"name", "m"}, {"setting", "mass"}, {"required", true}},
                              Json{{"name", "m2"}, {"setting", "mass"}}, Json{{"name", "x"}}})}}}},
         Json{{"path", "b.luau"}}});
    const auto view = inspect_script_settings(published, scripts);
    ASSERT_EQ(view["readers"]["mass"].size(), 2u);
    EXPECT_EQ(view["readers"]["mass"][0]["required"], true);
    // The second input does not say whether it is required, and that reads as false.
    EXPECT_EQ(view["readers"]["mass"][1]["required"], false);
    EXPECT_EQ(view["readers"].size(), 1u);
}

// The reads take no arguments and look at none, so a member given anyway changes nothing; only
// the changes decode their arguments strictly.
TEST_F(ScriptSettingsFeatureTest, TheReadsIgnoreAnyArgumentMember) {
    const ScriptSettingsFeature feature;
    const Json published = publish_script_settings(capture_script_settings(app));
    for (const char* operation : {"inspect", "export"}) {
        const auto plain = feature.read_published(operation, published, nullptr, Json::object());
        ASSERT_TRUE(plain) << operation;
        // The same read with a stray member must succeed and give an equal document, not merely
        // avoid an error.
        const auto extra =
            feature.read_published(operation, published, nullptr, Json{{"bogus_member", 1}});
        ASSERT_TRUE(extra) << operation << ": " << extra.error().message;
        EXPECT_EQ(*extra, *plain) << operation;
    }
}

}  // namespace
}  // namespace kelvanor::desk
