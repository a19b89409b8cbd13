/*
 * Checks how a change of the selected laps, or of the reference lap, goes from a JSON request into
 * the app's state, and back again by undo and redo. Planning reads the published selection and the
 * request, and gives a plan with a before and an after, or an error with a code and a text. The
 * commit on the UI thread finds each lap again by its identity and refuses when something moved
 * since the plan was made. The commit tests therefore go in rounds: publish, plan, commit, and
 * publish again before the next plan.
 */
#include "kelvanor-desk-model/state/lap_selection_feature.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/comparison_axis_feature.hpp"
#include "kelvanor-desk-model/state/context_capacity.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;

// Gives a well-formed UUID for n from 0 to 89: 10 + n fills the last two digits, so id(1) ends in
// 11. A larger n would make the last group too long.
std::string id(int n) {
    return "00000000-0000-4000-8000-0000000000" + std::to_string(10 + n);
}
const std::string source = "11111111-1111-4111-8111-111111111111";

// The time offset depends on n (0.25 s for lap 1, 0.5 s for lap 2), so a test can tell whose
// offset an entry carries.
Json published_lap(int n, std::uint64_t color, bool can_be_reference = true) {
    return Json{{"id", id(n)},
                {"source", source},
                {"kind", "recorded_or_live_lap"},
                {"color_index", color},
                {"time_offset_seconds", 0.25 * n},
                {"distance_offset_meters", 0.0},
                {"can_be_reference", can_be_reference}};
}

// Laps A (colour 0) and B (colour 1) selected, A the reference and highlighted.
Json published() {
    // Revision 7 is the one the requests below expect. Lap 2 is published as unable to be the
    // reference, so a test that makes it the reference has to turn that on first.
    return Json{{"revision", 7},
                {"status", "complete"},
                {"color_count", 9},
                {"selected", Json::array({published_lap(1, 0), published_lap(2, 1, false)})},
                {"reference", Json{{"id", id(1)}}},
                {"highlighted", Json{{"id", id(1)}}},
                {"fullscreen_video", nullptr}};
}

// A snapshot publishing the selection beside a workspace of `pages` empty pages.
application::PublishedSnapshot snapshot_of(Json selection, std::size_t pages = 1) {
    // The two documents carry revisions of their own, 7 for the selection and 4 for the workspace,
    // so a plan that mixed them up would show it.
    application::PublishedSnapshot snapshot;
    snapshot.documents["selection"] = std::make_shared<const Json>(std::move(selection));
    Json workspace{{"revision", 4}, {"pages", Json::array()}};
    for (std::size_t i = 0; i < pages; ++i)
        workspace["pages"].push_back(Json{{"items", Json::array()}});
    snapshot.documents["workspace"] = std::make_shared<const Json>(std::move(workspace));
    return snapshot;
}

// No kind is given, and a lap without a kind is read as a recorded one, which needs its source.
Json choice(int n) {
    return Json{{"source", source}, {"id", id(n)}};
}

Json set_arguments(std::vector<Json> laps, std::uint64_t revision = 7) {
    return Json{{"expected_revision", revision}, {"laps", laps}};
}

TEST(LapSelectionPlan, RetainedLapsKeepTheirColourNewLapsTakeTheSmallestFreeOne) {
    auto plan =
        plan_lap_selection(published(), set_arguments({choice(1), choice(3), choice(4)}), 9);
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    ASSERT_EQ(plan->after.entries.size(), 3u);
    EXPECT_EQ(plan->after.entries[0].color_index, 0u);
    // The request carries no offset for this lap; the 0.25 s comes from its published entry.
    EXPECT_EQ(plan->after.entries[0].time_offset_seconds, 0.25);
    EXPECT_EQ(plan->after.entries[1].color_index, 1u);  // B's colour is free: B is not kept
    EXPECT_EQ(plan->after.entries[2].color_index, 2u);
    // The request names no reference either. Lap A is still selected, so it stays both the
    // reference and the highlighted lap.
    EXPECT_EQ(plan->after.reference->to_string(), id(1));
    EXPECT_EQ(plan->after.highlighted->to_string(), id(1));
    EXPECT_EQ(plan->before.entries.size(), 2u);

    // An empty list is a valid request that clears the selection, and the reference goes with it.
    auto cleared = plan_lap_selection(published(), set_arguments({}), 9);
    ASSERT_TRUE(cleared.has_value());
    EXPECT_TRUE(cleared->after.entries.empty());
    EXPECT_FALSE(cleared->after.reference.has_value());
}

TEST(LapSelectionPlan, RefusalsNameWhatIsWrong) {
    // The ids all differ, so the refusal is for the number of laps and not for a repeated one.
    std::vector<Json> seventeen;
    for (int n = 0; n < 17; ++n)
        seventeen.push_back(choice(n + 20));
    Json unfinished = published();
    unfinished["status"] = "partial";
    // The id is well formed but belongs to none of the laps asked for, so only the membership
    // check can refuse it.
    Json other_reference = set_arguments({choice(2)});
    other_reference["reference"] = id(5);
    Json colourless = published();
    colourless["selected"][1].erase("color_index");
    Json kindless = published();
    kindless["selected"][0].erase("kind");
    Json unreadable_reference = published();
    // Split at its hyphens the text has three groups where a UUID has five, which is what the
    // expected message reports.
    unreadable_reference["reference"]["id"] = "not-a-lap";
    Json unreadable_highlight = published();
    unreadable_highlight["highlighted"] = Json{{"id", 12}};
    Json unreadable_video = published();
    // A bare id stands where an object holding the id is expected.
    unreadable_video["fullscreen_video"] = id(1);
    struct Case {
        const char* name;
        Json published;
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    // The code tells the caller how to go on: conflict for a stale revision, busy for a
    // publication that is partial or not there yet, limit_exceeded for too many laps, and
    // invalid_arguments for input that does not read or does not hold together. Published data
    // that cannot be read counts as invalid_arguments too. The array form is positional (revision,
    // laps, reference), so leaving the last one off is an error there.
    const std::vector<Case> cases = {
        {"a stale revision", published(), set_arguments({choice(1)}, 6), ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
        {"seventeen laps", published(), set_arguments(seventeen), ErrorCode::limit_exceeded,
         selection_limit_message},
        {"a recorded lap without source", published(), set_arguments({Json{{"id", id(3)}}}),
         ErrorCode::invalid_arguments,
         "Select each lap identity once with finite comparison offsets. Recorded laps require an "
         "outing source; optimal laps use their outing source or null for the global optimal."},
        {"a reference that is not selected", published(), other_reference,
         ErrorCode::invalid_arguments,
         "The reference and highlighted/video laps must be selected."},
        {"a partial publication", unfinished, set_arguments({choice(1)}), ErrorCode::busy,
         "Complete selection identities are required."},
        {"no publication", Json(nullptr), set_arguments({choice(1)}), ErrorCode::busy,
         "Selection publication is pending."},
        {"a published lap that does not read", colourless, set_arguments({choice(1)}),
         ErrorCode::invalid_arguments, "missing field `color_index`"},
        {"a published lap without its kind", kindless, set_arguments({choice(1)}),
         ErrorCode::invalid_arguments, "missing field `kind`"},
        {"a published reference that does not read", unreadable_reference,
         set_arguments({choice(1)}), ErrorCode::invalid_arguments,
         "UUID parsing failed: invalid group count: expected 5, found 3"},
        {"a published highlighted lap that does not read", unreadable_highlight,
         set_arguments({choice(1)}), ErrorCode::invalid_arguments,
         "invalid type: integer `12`, expected a formatted UUID string"},
        {"a published video lap that does not read", unreadable_video, set_arguments({choice(1)}),
         ErrorCode::invalid_arguments,
         "invalid type: string \"" + id(1) + "\", expected struct PublishedMark"},
        {"an array without its reference", published(), Json::array({7, Json::array({choice(1)})}),
         ErrorCode::invalid_arguments,
         "invalid length 2, expected struct ArgumentsLapChoice with 3 elements"},
    };
    for (const Case& c : cases) {
        auto plan = plan_lap_selection(c.published, c.arguments, 9);
        ASSERT_FALSE(plan.has_value()) << c.name;
        EXPECT_EQ(plan.error().code, c.code) << c.name;
        EXPECT_EQ(plan.error().message, c.message) << c.name;
    }
    // The array form holds the reference, null for none; the object form may leave it off.
    EXPECT_TRUE(
        plan_lap_selection(published(), Json::array({7, Json::array({choice(1)}), nullptr}), 9)
            .has_value());
    // An optimal lap may come without a source (the global optimal lap).
    EXPECT_TRUE(plan_lap_selection(published(),
                                   set_arguments({Json{{"id", id(6)}, {"kind", "optimal_lap"}}}), 9)
                    .has_value());
}

// A reference change reads the published selection in its own words.
TEST(ReferencePlan, APublicationWithoutACompleteIdentifiedSelectionIsRefused) {
    Json partial = published();
    partial["status"] = "partial";
    Json no_reference = published();
    no_reference["reference"] = nullptr;
    // Two laps are published already and fifteen are added, which makes seventeen.
    Json seventeen = published();
    for (int n = 3; n < 18; ++n)
        seventeen["selected"].push_back(published_lap(n, 0));
    struct Case {
        const char* name;
        Json published;
        ErrorCode code;
        std::string message;
    };
    const Case cases[] = {
        {"partial", partial, ErrorCode::busy, "Complete selected-lap identities are required."},
        {"no reference", no_reference, ErrorCode::unavailable,
         "An identified current reference is required."},
        {"seventeen laps", seventeen, ErrorCode::limit_exceeded,
         "A reference change supports at most 16 affected channels and 256 prepared lap caches."},
    };
    for (const Case& c : cases) {
        auto plan = plan_reference(c.published, Json{{"expected_revision", 7}, {"lap", id(1)}});
        ASSERT_FALSE(plan.has_value()) << c.name;
        EXPECT_EQ(plan.error().code, c.code) << c.name;
        EXPECT_EQ(plan.error().message, c.message) << c.name;
    }
}

TEST(ReferencePlan, OnlyASelectedEligibleLapBecomesTheReference) {
    // Lap 1 is the reference already; naming it again gives a plan and not an error.
    auto moved = plan_reference(published(), Json{{"expected_revision", 7}, {"lap", id(1)}});
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->after.reference->to_string(), id(1));
    struct Case {
        Json arguments;
        std::string message;
    };
    // Lap 2 is selected but not eligible, lap 9 is not selected at all, and revision 3 is behind
    // the published 7.
    for (const Case& c : {Case{Json{{"expected_revision", 7}, {"lap", id(2)}},
                               "This lap is not eligible to be "
                               "the comparison reference."},
                          Case{Json{{"expected_revision", 7}, {"lap", id(9)}},
                               "Choose a currently selected lap ID."},
                          Case{Json{{"expected_revision", 3}, {"lap", id(1)}},
                               "The object changed; inspect it before retrying."}}) {
        auto plan = plan_reference(published(), c.arguments);
        ASSERT_FALSE(plan.has_value()) << c.message;
        EXPECT_EQ(plan.error().message, c.message);
    }
}

// A reference change records only the references and the laps selected then; its undo and redo
// apply while the same laps are selected and the reference is the one the edit left.
TEST(ReferencePlan, TheRecordedChangeNamesTheReferencesAndReplaysWhileNothingMoved) {
    // Lap 2 is not eligible in the plain publication, and the change to it would be refused before
    // anything was recorded.
    Json both_eligible = published();
    both_eligible["selected"][1]["can_be_reference"] = true;
    const application::PublishedSnapshot snapshot = snapshot_of(both_eligible);
    auto staged = ReferenceFeature{}.prepare_commit(
        snapshot, application::MutationRequest{"reference", "set",
                                               Json{{"expected_revision", 7}, {"lap", id(2)}}});
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    const Json& forward = staged->summary["forward"];
    // The whole text is compared, so a further member in the record, such as colours or offsets,
    // would fail here.
    EXPECT_EQ(forward.dump(),
              Json({{"before", id(1)}, {"after", id(2)}, {"selected", Json::array({id(1), id(2)})}})
                  .dump());
    const Json& inverse = staged->summary["inverse"];
    // The inverse is the forward record with the two references swapped, so undo and redo can go
    // through the same planning function.
    EXPECT_EQ(inverse["before"], id(2));
    EXPECT_EQ(inverse["after"], id(1));

    // This is the publication as the edit leaves it: the same laps, with lap 2 as the reference.
    // The inverse applies only to this state.
    Json moved = both_eligible;
    moved["reference"] = Json{{"id", id(2)}};
    auto undo = plan_reference_recovery(moved, inverse);
    ASSERT_TRUE(undo.has_value()) << undo.error().message;
    EXPECT_EQ(undo->after.reference->to_string(), id(1));
    // Only the reference moves; the entries keep their order, colours and offsets.
    EXPECT_EQ(undo->after.entries, undo->before.entries);

    // The reference is set back to lap 1, which is the forward record's "before", so that the
    // missing lap alone causes the refusal.
    Json other_laps = moved;
    other_laps["selected"].erase(1);
    other_laps["reference"] = Json{{"id", id(1)}};
    Json extra = inverse;
    extra["note"] = true;
    EXPECT_TRUE(plan_reference_recovery(moved, extra).has_value()) << "an unknown key is skipped";
    struct Case {
        const char* name;
        Json published;
        Json recorded;
        ErrorCode code;
        std::string message;
    };
    // The first two rows differ from the record in one thing each: the reference (lap 1 is
    // published, the inverse expects lap 2) and the list of selected laps. The next two match the
    // record, yet its new reference is no longer selected or no longer eligible. In the last one,
    // "lap" has three characters, hence "found 3".
    const Case cases[] = {
        {"the reference moved on", both_eligible, inverse, ErrorCode::conflict,
         reference_moved_message},
        {"other laps selected", other_laps, forward, ErrorCode::conflict, reference_moved_message},
        {"a lap no longer selected", both_eligible,
         Json{{"before", id(1)}, {"after", id(5)}, {"selected", Json::array({id(1), id(2)})}},
         ErrorCode::invalid_arguments, "Choose a currently selected lap ID."},
        {"a lap no longer eligible", published(),
         Json{{"before", id(1)}, {"after", id(2)}, {"selected", Json::array({id(1), id(2)})}},
         ErrorCode::unavailable, "This lap is not eligible to be the comparison reference."},
        {"no selected laps recorded", moved, Json{{"before", id(2)}, {"after", id(1)}},
         ErrorCode::invalid_arguments, "missing field `selected`"},
        {"a reference that is no identity", moved,
         Json{{"before", "lap"}, {"after", id(1)}, {"selected", Json::array()}},
         ErrorCode::invalid_arguments, "UUID parsing failed: invalid length: found 3"},
    };
    for (const Case& c : cases) {
        auto refused = plan_reference_recovery(c.published, c.recorded);
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
    }
}

// Both features plan only against the selection and the workspace published together, and the
// workspace must be one a change of the selected laps can lay out again.
TEST(LapSelectionFeatures, ChangesArePlannedOnlyBesideALayableWorkspace) {
    // Both requests are valid against the published selection, so a refusal below can only come
    // from the snapshot they are planned on.
    const application::MutationRequest selection{"lap_selection", "set",
                                                 set_arguments({choice(2), choice(1)})};
    const application::MutationRequest reference{"reference", "set",
                                                 Json{{"expected_revision", 7}, {"lap", id(1)}}};
    application::PublishedSnapshot alone;
    alone.documents["selection"] = std::make_shared<const Json>(published());
    struct Case {
        const char* name;
        application::PublishedSnapshot snapshot;
        ErrorCode code;
        std::string message;
    };
    // One page above the limit is the smallest workspace that is too large.
    const Case cases[] = {
        {"no workspace beside the selection", alone, ErrorCode::busy,
         "A coherent selection and workspace snapshot is required."},
        {"a workspace past its bounds", snapshot_of(published(), context_page_limit + 1),
         ErrorCode::limit_exceeded, context_limits_message},
    };
    for (const Case& c : cases) {
        // Both features are asked with the same snapshot and must refuse it with the same code and
        // text.
        for (auto refused : {LapSelectionFeature{}.prepare_commit(c.snapshot, selection),
                             ReferenceFeature{}.prepare_commit(c.snapshot, reference)}) {
            ASSERT_FALSE(refused.has_value()) << c.name;
            EXPECT_EQ(refused.error().code, c.code) << c.name;
            EXPECT_EQ(refused.error().message, c.message) << c.name;
        }
    }
    auto busy = LapSelectionFeature{}.prepare_commit(alone, selection);
    // A busy refusal carries a wait in milliseconds, so the caller knows when to ask again.
    EXPECT_EQ(busy.error().retry_after_ms, 250u);

    auto staged = LapSelectionFeature{}.prepare_commit(snapshot_of(published()), selection);
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    // The plan travels as a typed payload beside the JSON summary; the commit on the UI thread
    // works from this payload.
    const auto plan = staged->attached.as<SelectionPlan>();
    ASSERT_NE(plan, nullptr);
    // The plan also remembers which workspace it was made beside: 4 is the revision that
    // snapshot_of writes into the workspace document.
    EXPECT_EQ(plan->workspace_revision, std::optional<std::uint64_t>{4});
}

// A selection change is read back by its record: a selected lap needs every member but its kind.
TEST(LapSelectionPlan, ARecordedSelectionIsReadByItsRecord) {
    // This entry equals the published lap 1 except that it has no kind.
    Json entry{{"source", source},
               {"id", id(1)},
               {"color_index", 0},
               {"time_offset_seconds", 0.25},
               {"distance_offset_meters", 0.0}};
    // Lap 2 is marked here as able to be the reference while the publication says it is not, and
    // the record is still accepted: that member is not part of the comparison with the current
    // selection.
    Json state{{"entries", Json::array({entry, published_lap(2, 1)})},
               {"reference", id(1)},
               {"highlighted", id(1)}};
    auto read = plan_selection_recovery(published(), Json{{"before", state}, {"after", state}});
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_FALSE(read->after.entries[0].optimal) << "a lap of no kind is a recorded one";
    entry.erase("color_index");
    // The state holds its own copy of the entry, so the shortened one has to be put back into it.
    state["entries"][0] = entry;
    auto refused = plan_selection_recovery(published(), Json{{"before", state}, {"after", state}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error().message, "missing field `color_index`");
}

// An undo or redo replays its record only while the selection, its highlighted lap included,
// is the record's "before", and only a record that a request could have made.
TEST(LapSelectionPlan, ARecordIsReplayedOnlyOverItsBeforeAndOnlyWhenItsAfterHolds) {
    // Agrees with the published selection in laps, colours, offsets, reference and highlighted
    // lap. Each variant below changes one thing in it.
    const Json before{{"entries", Json::array({published_lap(1, 0), published_lap(2, 1)})},
                      {"reference", id(1)},
                      {"highlighted", id(1)}};
    Json highlight_moved = before;
    highlight_moved["highlighted"] = id(2);
    // The repeated lap gets a different colour, so it is its identity that occurs twice and not
    // the whole entry.
    Json twice = before;
    twice["entries"].push_back(published_lap(1, 2));
    // Lap 3 is not among the entries, so this reference points outside its own selection.
    Json reference_unselected = before;
    reference_unselected["reference"] = id(3);
    Json seventeen = before;
    seventeen["entries"] = Json::array();
    for (int n = 1; n <= 17; ++n)
        seventeen["entries"].push_back(published_lap(n, 0));
    struct Case {
        const char* name;
        Json record_before;
        Json record_after;
        ErrorCode code;
        std::string message;
    };
    // The first row fails on its "before", which no longer matches the publication. The others
    // have a matching "before" and fail on an "after" that breaks the same rules as a direct
    // request, with the same texts.
    const Case cases[] = {
        {"the highlighted lap moved since", highlight_moved, before, ErrorCode::conflict,
         selection_moved_message},
        {"a lap twice", before, twice, ErrorCode::invalid_arguments,
         "Select each lap identity once with finite comparison offsets. Recorded laps require an "
         "outing source; optimal laps use their outing source or null for the global optimal."},
        {"a reference not selected", before, reference_unselected, ErrorCode::invalid_arguments,
         "The reference and highlighted/video laps must be selected."},
        {"seventeen laps", before, seventeen, ErrorCode::limit_exceeded, selection_limit_message},
    };
    for (const Case& c : cases) {
        auto refused = plan_selection_recovery(
            published(), Json{{"before", c.record_before}, {"after", c.record_after}});
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
    }
    // The state refused above as a "before" is fine as an "after": the highlight moves to lap 2,
    // which is selected.
    EXPECT_TRUE(
        plan_selection_recovery(published(), Json{{"before", before}, {"after", highlight_moved}}));
}

}  // namespace
}  // namespace kelvanor::desk

// ---------------------------------------------------------------- the commit on the UI thread

#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/context_change_jobs.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/selection_catalog_check.hpp"
#include "kelvanor-desk-model/state/selection_lap_resolution.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "support/lap_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

// The least a window needs to show; the commit wants a window, not its content.
struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// Two outings of one lap each (laps of one outing made in code all start at the same time, so
// only their outings tell them apart).
struct CommitFixture {
    // Members are initialised in the order they are declared, and this order matters: the writer
    // takes the folder's path, installing the state needs the writer and the app, and the fixtures
    // need the installed state. Destruction runs the other way, so the handles go before the app
    // and the app goes before the folder.
    testing::TemporaryFolder folder;
    PreferencesWriter writer{[path = folder.path()] { return path; }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    // Held as a member so that the installation runs at this point, after the app exists and
    // before the first outing is made in it.
    bool state_ready = install_state();
    std::vector<testing::FixtureOuting> fixtures{make("Spa", 1), make("Monza", 2)};
    // The list the loaded-outings hook reports. Taking an outing out of it is how a test closes
    // one.
    std::vector<kui::Entity<LoadedOuting>> outings{fixtures[0].outing, fixtures[1].outing};
    kui::WindowHandle window =
        test_app.open_window<Blank>({100, 100}, [](kui::Window&, auto&) { return Blank{}; });

    bool install_state() {
        // The storage is loaded from the temporary folder, and the writer is given the same path,
        // so loading and writing stay within the fixture's own folder.
        init_app_globals(app, PersistentStorage::load_from({.own = folder.path()}, writer));
        register_state_areas(app);
        return true;
    }
    testing::FixtureOuting make(std::string name, int n) {
        auto fixture = testing::make_outing(app, std::move(name), {11});
        // Gives each outing a fixed source of its own. The last UUID group has eleven digits
        // before n is added, so n must be a single digit; with more the text would not parse, and
        // the result is dereferenced without a check.
        app.update(fixture.outing, [n](LoadedOuting& o, auto&) {
            o.source =
                *application::parse_uuid("22222222-2222-4222-8222-22222222222" + std::to_string(n));
        });
        return fixture;
    }
    CommitFixture() {
        // The hook reads the list anew on each call, so a test's later change to it is seen. It
        // captures this, so the fixture must not be moved.
        app.set_global(
            WorkspaceHooks{.loaded_outings = [this](const kui::App&) { return outings; }});
    }
    LapHandle lap(std::size_t outing) { return fixtures[outing].handle(0); }
    kui::EntityId lap_id(std::size_t outing) { return fixtures[outing].laps[0].id(); }
    // Lets pending work finish first, so that the publication shows the effect of the last commit
    // and carries its revision.
    Json published_now() {
        test_app.run_until_parked();
        return write_selection_snapshot(capture_selection_snapshot(app));
    }
    // Hands a plan to the commit the way a staged change does: a copy of the plan in the payload,
    // with an empty summary. The feature name has to match the kind of plan, as the refusal texts
    // differ between a selection and a reference change.
    UiCommitStep commit(const std::expected<SelectionPlan, application::ApplicationError>& plan,
                        std::string feature = "lap_selection") {
        // The streamed text is evaluated only when the check fails, so reading the error here is
        // valid. The same holds for the other checks that stream an error. After a failure the
        // function has to return, as there is no plan to read.
        EXPECT_TRUE(plan.has_value()) << plan.error().message;
        if (!plan)
            return UiCommitStep::retry();
        application::UiCommitRequest request;
        request.feature = std::move(feature);
        request.prepared = application::StagedChange{
            .summary = Json::object(),
            .attached = application::Payload::of(std::make_shared<const SelectionPlan>(*plan))};
        return commit_selection_plan(request, test_app.window(window), app);
    }
    // Builds the choice from the identity the app gives the lap, which is not its entity id. Both
    // parts are dereferenced, so the outing must have its source set, as make does.
    Json lap_choice(std::size_t outing) {
        const auto identity = lap_identity(app, lap(outing));
        return Json{{"source", identity.source->to_string()}, {"id", identity.id->to_string()}};
    }
};

TEST(LapSelectionCommit, PublishedIdentitiesSelectTheirLapsAndAMovedSelectionIsRefused) {
    CommitFixture f;
    Json published = f.published_now();
    const std::uint64_t revision = published["revision"].get<std::uint64_t>();
    // The laps are asked for in reverse, the second outing first, so the checks below can tell the
    // requested order from the order of loading.
    auto plan = plan_lap_selection(
        published,
        Json{{"expected_revision", revision}, {"laps", {f.lap_choice(1), f.lap_choice(0)}}}, 9);
    auto step = f.commit(plan);
    ASSERT_EQ(step.kind, UiCommitStep::Kind::committed) << step.error->message;
    const SelectedLaps& laps = f.app.global<SelectedLapsEntity>().entity.read(f.app);
    ASSERT_EQ(laps.entries.size(), 2u);
    EXPECT_EQ(laps.entries[0].lap.id(), f.lap_id(1));
    // Nothing was selected before and the request names no reference, so the first lap asked for
    // becomes the reference.
    EXPECT_EQ(laps.reference->id(), f.lap_id(1));

    // The same plan again: the selection has moved on since it was made.
    auto again = f.commit(plan);
    ASSERT_EQ(again.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(again.error->code, ErrorCode::conflict);

    // The reference moves by identity.
    published = f.published_now();
    // A new publication is needed, as the commit above moved the revision. A reference change
    // names the lap by its id alone, without the source.
    auto reference = plan_reference(published, Json{{"expected_revision", published["revision"]},
                                                    {"lap", f.lap_choice(0)["id"]}});
    ASSERT_EQ(f.commit(reference).kind, UiCommitStep::Kind::committed);
    EXPECT_EQ(f.app.global<SelectedLapsEntity>().entity.read(f.app).reference->id(), f.lap_id(0));
}

// A lap whose data is replaced, or whose outing closes, while the change is prepared refuses it:
// the staged caches were made from what it held before.
TEST(LapSelectionCommit, ALapThatChangesDuringPreparationRefusesTheChange) {
    for (const bool outing_closes : {false, true}) {
        SCOPED_TRACE(outing_closes ? "the outing closes" : "the lap's data is replaced");
        CommitFixture f;
        Json published = f.published_now();
        auto plan = plan_lap_selection(
            published,
            Json{{"expected_revision", published["revision"]}, {"laps", {f.lap_choice(0)}}}, 9);
        ASSERT_TRUE(plan.has_value()) << plan.error().message;
        auto job = start_selection_change(
            application::Payload::of(std::make_shared<const SelectionPlan>(*plan)), f.app);
        ASSERT_TRUE(job) << job.error().message;
        // Runs one step of the job. The work is split into steps, and a step's final result stays
        // empty until the job has ended in a commit or a refusal.
        auto advance = [&] {
            return *f.app.update_window(
                f.window, [&](kui::Window& w, kui::App& a) { return (*job)->advance(w, a); });
        };
        // The first step must leave the job open: the change below has to fall between two steps
        // to be one made during preparation.
        ASSERT_FALSE(advance().final);
        if (outing_closes) {
            // The outing leaves the hook's list, and the fixture that holds further handles to it
            // and its lap goes as well.
            f.outings.erase(f.outings.begin());
            f.fixtures.erase(f.fixtures.begin());
        } else {
            // Raising the revision is how the lap tells that its data is no longer what was
            // staged.
            f.app.update(f.fixtures[0].laps[0],
                         [](RevisionedLap& lap, kui::Context<RevisionedLap>&) { ++lap.revision; });
        }
        const auto refused = advance();
        ASSERT_TRUE(refused.final);
        ASSERT_EQ(refused.final->kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(refused.final->error->message,
                  "A selected outing or lap changed during preparation.");
    }
}

TEST(LapSelectionCommit, RunningPlaybackOrASecondWindowHoldsTheCommitBack) {
    CommitFixture f;
    Json published = f.published_now();
    auto plan = plan_lap_selection(
        published, Json{{"expected_revision", published["revision"]}, {"laps", {f.lap_choice(0)}}},
        9);
    // One lap is committed first, so that there is a reference and both plans below can be made
    // from the same publication.
    ASSERT_EQ(f.commit(plan).kind, UiCommitStep::Kind::committed);
    published = f.published_now();
    auto selection = plan_lap_selection(published,
                                        Json{{"expected_revision", published["revision"]},
                                             {"laps", {f.lap_choice(0), f.lap_choice(1)}}},
                                        9);
    auto reference = plan_reference(published, Json{{"expected_revision", published["revision"]},
                                                    {"lap", f.lap_choice(0)["id"]}});

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> restore;
        std::string selection_text;
        std::string reference_text;
    };
    // The window exists only after the second case has been arranged. It is kept out here because
    // restoring that case has to close the same window.
    std::optional<kui::WindowHandle> second;
    // A selection change is refused with the same text in both cases, while a reference change has
    // a text of its own for running playback.
    const Case cases[] = {
        {"playback runs", [&] { set_playback_controls(f.app, PlaybackControls{.playing = true}); },
         [&] { set_playback_controls(f.app, PlaybackControls{}); }, selection_blocked_message,
         reference_playback_message},
        {"a second window is open",
         [&] {
             second = f.test_app.open_window<Blank>({100, 100},
                                                    [](kui::Window&, auto&) { return Blank{}; });
         },
         [&] { f.app.close_window(*second); }, selection_blocked_message,
         reference_blocked_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto held = f.commit(selection);
        ASSERT_EQ(held.kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(held.error->code, ErrorCode::busy);
        EXPECT_EQ(held.error->message, c.selection_text);
        const auto held_reference = f.commit(reference, "reference");
        ASSERT_EQ(held_reference.kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(held_reference.error->message, c.reference_text);
        c.restore();
        // Lets the restored state settle, so that the first case does not hold back the commits of
        // the second.
        f.test_app.run_until_parked();
    }
    // With both back to normal, the same plan commits.
    EXPECT_EQ(f.commit(selection).kind, UiCommitStep::Kind::committed);
}

// The recorded edit of a selection change undoes and redoes it while the selection stays as the
// change left it; once the user changed the selection, the undo is refused.
TEST(LapSelectionCommit, AnUndoAndARedoReplayTheRecordedChangeOnlyWhileNothingMoved) {
    CommitFixture f;
    Json published = f.published_now();
    // One lap is selected before the recorded change, so the undo has to bring back a selection
    // and not just clear one.
    auto first = plan_lap_selection(
        published, Json{{"expected_revision", published["revision"]}, {"laps", {f.lap_choice(0)}}},
        9);
    ASSERT_EQ(f.commit(first).kind, UiCommitStep::Kind::committed);
    published = f.published_now();
    auto change = plan_lap_selection(published,
                                     Json{{"expected_revision", published["revision"]},
                                          {"laps", {f.lap_choice(1), f.lap_choice(0)}}},
                                     9);
    ASSERT_TRUE(change);
    ASSERT_EQ(f.commit(change).kind, UiCommitStep::Kind::committed);
    // The records are written from the plan's own before and after. Swapping the two gives the
    // undo, and no other data is needed.
    const Json forward{{"before", write_planned_selection(change->before)},
                       {"after", write_planned_selection(change->after)}};
    const Json inverse{{"before", forward["after"]}, {"after", forward["before"]}};

    // The change highlighted the lap it planned to (the undo finds the selection as it left it,
    // its highlighted lap included), though the reference stands first in display order.
    auto undo = plan_selection_recovery(f.published_now(), inverse);
    ASSERT_TRUE(undo) << undo.error().message;
    ASSERT_EQ(f.commit(undo).kind, UiCommitStep::Kind::committed);
    ASSERT_EQ(f.app.global<SelectedLapsEntity>().entity.read(f.app).entries.size(), 1u);

    // Each replay is planned on a new publication. After the undo that shows the single lap again,
    // which is the forward record's "before".
    auto redo = plan_selection_recovery(f.published_now(), forward);
    ASSERT_TRUE(redo) << redo.error().message;
    ASSERT_EQ(f.commit(redo).kind, UiCommitStep::Kind::committed);
    EXPECT_EQ(f.app.global<SelectedLapsEntity>().entity.read(f.app).entries.size(), 2u);

    // The redo again: the selection is no longer the edit's "before".
    auto stale = plan_selection_recovery(f.published_now(), forward);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);
    EXPECT_EQ(stale.error().message, selection_moved_message);
}

// An assistant's reference change, and its undo, are told as reference changes, so whatever reads
// the reference lap (the event detectors among them) takes the new one up; the laps stay in their
// order.
TEST(LapSelectionCommit, AReferenceChangeAndItsUndoAreToldAsReferenceChanges) {
    CommitFixture f;
    Json published = f.published_now();
    ASSERT_EQ(f.commit(plan_lap_selection(published,
                                          Json{{"expected_revision", published["revision"]},
                                               {"laps", {f.lap_choice(0), f.lap_choice(1)}}},
                                          9))
                  .kind,
              UiCommitStep::Kind::committed);
    std::vector<SelectedLapsEvent> events;
    // The subscription lasts as long as its handle, so the handle is kept for the whole test.
    auto heard = f.app.subscribe<SelectedLapsEvent>(
        f.app.global<SelectedLapsEntity>().entity,
        [&](const auto&, const SelectedLapsEvent& event, kui::App&) { events.push_back(event); });
    const Json first = f.lap_choice(0)["id"];
    const Json second = f.lap_choice(1)["id"];
    const Json edit{{"before", first}, {"after", second}, {"selected", {first, second}}};
    const Json undo{{"before", second}, {"after", first}, {"selected", {first, second}}};
    // The plan is a function and not a value, because each step has to be planned against the
    // publication that follows the step before it.
    struct Step {
        const char* name;
        std::function<std::expected<SelectionPlan, application::ApplicationError>(const Json&)>
            plan;
        kui::EntityId reference;
    };
    const Step steps[] = {
        {"the change",
         [&](const Json& now) {
             return plan_reference(now,
                                   Json{{"expected_revision", now["revision"]}, {"lap", second}});
         },
         f.lap_id(1)},
        {"its undo", [&](const Json& now) { return plan_reference_recovery(now, undo); },
         f.lap_id(0)},
        {"its redo", [&](const Json& now) { return plan_reference_recovery(now, edit); },
         f.lap_id(1)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const Json now = f.published_now();
        // Cleared after publishing, which has let earlier work finish, so the events counted below
        // belong to this step alone.
        events.clear();
        const UiCommitStep committed = f.commit(step.plan(now), "reference");
        ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed) << committed.error->message;
        EXPECT_TRUE(committed.receipt.changed);
        f.test_app.run_until_parked();
        // Exactly one event is expected; a further one telling of changed laps would fail the
        // comparison.
        EXPECT_EQ(events, std::vector<SelectedLapsEvent>{SelectedLapsEvent::ReferenceChanged});
        const SelectedLaps& laps = f.app.global<SelectedLapsEntity>().entity.read(f.app);
        EXPECT_EQ(laps.reference->id(), step.reference);
        ASSERT_EQ(laps.entries.size(), 2u);
        // The first entry stays the first outing's lap even while the second one is the reference:
        // order and reference are independent.
        EXPECT_EQ(laps.entries[0].lap.id(), f.lap_id(0));
    }
}

// Only an undoable operation leaves its edit record in the assistant's history: without it an
// undo of everything the assistant did leaves its laps selected, its reference and its axis
// changed.
TEST(LapSelectionFeatures, TheSelectionReferenceAndComparisonAxisAreRecordedForUndo) {
    // The descriptors are kept in locals because the loop below goes over their addresses.
    const application::FeatureDescriptor selection = LapSelectionFeature{}.descriptor();
    const application::FeatureDescriptor reference = ReferenceFeature{}.descriptor();
    const application::FeatureDescriptor axis = ComparisonAxisFeature{}.descriptor();
    for (const auto* feature : {&selection, &reference, &axis}) {
        ASSERT_EQ(feature->operations.size(), 1u) << feature->id;
        EXPECT_EQ(feature->operations[0].name, "set") << feature->id;
        EXPECT_TRUE(feature->operations[0].undoable) << feature->id;
    }
    // The axis change says what it converts and within which bounds.
    EXPECT_TRUE(std::string_view(axis.operations[0].description)
                    .starts_with("Change the shared comparison axis to time (seconds), distance "
                                 "traveled (meters), or track distance (meters)."))
        << axis.operations[0].description;
    EXPECT_NE(axis.operations[0].description.find("16 pages and eight tables."), std::string::npos);
}

// Handed only the selection's document, without the navigation capture published beside it, the
// axis change asks to be retried.
TEST(LapSelectionFeatures, TheAxisChangeNeedsTheWholeSelectionSnapshot) {
    const auto refused = ComparisonAxisFeature{}.mutate_publication(
        application::Json::object(), {.feature = comparison_axis_feature_id,
                                      .operation = "set",
                                      .arguments = {{"expected_revision", 1}, {"axis", "time"}}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::busy);
    // The same wait that the selection change gives when its snapshot has no workspace.
    EXPECT_EQ(refused.error().retry_after_ms, 250u);
    EXPECT_EQ(refused.error().message, coherent_selection_required_message);
}

TEST(LapSelectionCommit, ASelectionWaitsWhileTheOutingsCatalogSettles) {
    CommitFixture f;
    // The check captures this flag by reference, so changing it later changes the answer of the
    // next commit.
    bool settling = true;
    f.app.set_global(SelectionCatalogCheck{
        .check = [&](const kui::App&) -> std::expected<void, application::ApplicationError> {
            if (settling)
                return std::unexpected(
                    application::ApplicationError::retry_later(ErrorCode::busy, "wait", 250));
            return {};
        }});
    Json published = f.published_now();
    // Planning succeeds while the catalog is still settling; it is the commit that asks the check.
    auto plan = plan_lap_selection(
        published, Json{{"expected_revision", published["revision"]}, {"laps", {f.lap_choice(0)}}},
        9);
    auto waiting = f.commit(plan);
    ASSERT_EQ(waiting.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(waiting.error->code, ErrorCode::busy);
    // The commit passes the check's error on with its waiting time.
    EXPECT_EQ(waiting.error->retry_after_ms, std::optional<std::uint64_t>(250));
    EXPECT_TRUE(f.app.global<SelectedLapsEntity>().entity.read(f.app).entries.empty());
    settling = false;
    // The refused commit changed nothing, so the plan's revision still holds and the same plan
    // goes through.
    EXPECT_EQ(f.commit(plan).kind, UiCommitStep::Kind::committed);
}

// Each lap a selection names is found again by its identity, or the refusal says what moved.
TEST(LapSelectionCommit, ALapThatCannotBeSelectedSaysWhatMoved) {
    // A well-formed UUID that no outing of the fixture has, so it passes the planning and is
    // missed only when the lap is looked up.
    const std::string closed = "33333333-3333-4333-8333-333333333333";
    struct Case {
        const char* name;
        std::function<Json(CommitFixture&)> choice;
        // Runs between planning and commit. It is null where the choice itself already names
        // something that cannot be found.
        std::function<void(CommitFixture&)> change;
        ErrorCode code;
        const char* message;
    };
    // The codes separate what is gone from what cannot be used now: not_found for an outing that
    // is not loaded, unavailable for a disabled one, and conflict for an outing that is closing or
    // a lap missing from its list. The global optimal lap depends on the enabled outings, so one
    // of them closing makes it unavailable.
    const std::vector<Case> cases = {
        {"a lap of a closed outing",
         [&](CommitFixture& f) {
             Json choice = f.lap_choice(0);
             choice["source"] = closed;
             return choice;
         },
         nullptr, ErrorCode::not_found, "The outing is no longer loaded."},
        {"the optimal lap of a closed outing",
         [&](CommitFixture&) {
             return Json{{"source", closed}, {"id", closed}, {"kind", "optimal_lap"}};
         },
         nullptr, ErrorCode::not_found, "The optimal lap's outing is no longer loaded."},
        {"a lap of a disabled outing", [](CommitFixture& f) { return f.lap_choice(0); },
         [](CommitFixture& f) {
             f.app.update(f.outings[0], [](LoadedOuting& o, auto&) { o.enabled = false; });
         },
         ErrorCode::unavailable, "Select laps from enabled, completed recorded outings."},
        {"a lap of an outing that is closing", [](CommitFixture& f) { return f.lap_choice(0); },
         [](CommitFixture& f) {
             f.app.update(f.outings[0], [](LoadedOuting& o, auto&) { o.closing = true; });
         },
         ErrorCode::conflict, "The outing closed."},
        {"a lap gone after a lap refresh",
         [](CommitFixture& f) {
             Json choice = f.lap_choice(0);
             choice["id"] = "44444444-4444-4444-8444-444444444444";
             return choice;
         },
         nullptr, ErrorCode::conflict,
         "The lap is no longer present in this outing. Refresh its lap list."},
        {"the global optimal lap while an enabled outing is closing",
         [](CommitFixture& f) {
             return Json{{"id", optimal_identity(f.app, OptimalLapEntity{}, {})->to_string()},
                         {"kind", "optimal_lap"}};
         },
         [](CommitFixture& f) {
             f.app.update(f.outings[1], [](LoadedOuting& o, auto&) { o.closing = true; });
         },
         ErrorCode::unavailable, "Optimal selection requires enabled, completed recorded outings."},
    };
    for (const Case& c : cases) {
        // Each case gets a fixture of its own, as a change such as disabling an outing would
        // otherwise carry over to the next.
        CommitFixture f;
        Json published = f.published_now();
        // Planning accepts every choice in the table, because it checks the request against the
        // publication and not against the loaded outings.
        auto plan = plan_lap_selection(
            published, Json{{"expected_revision", published["revision"]}, {"laps", {c.choice(f)}}},
            9);
        // Calling an empty std::function would throw, so it is tested first.
        if (c.change)
            c.change(f);
        auto step = f.commit(plan);
        ASSERT_EQ(step.kind, UiCommitStep::Kind::failed) << c.name;
        EXPECT_EQ(step.error->code, c.code) << c.name;
        EXPECT_EQ(step.error->message, c.message) << c.name;
        // A refusal must leave no part of the change behind.
        EXPECT_TRUE(f.app.global<SelectedLapsEntity>().entity.read(f.app).entries.empty())
            << c.name;
    }
}

// A staged selection has an optimal lap's provenance confirmed on the background pool: the
// staging waits for the answer, goes on when the lap is still made of the laps the choice was
// published for, and refuses the change when it is made of others.
TEST(LapSelectionStaging, AnOptimalLapsProvenanceIsConfirmedBeforeTheStagingGoesOn) {
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "the same laps" : "other laps");
        CommitFixture f;
        auto global = f.app.new_entity_with(
            OptimalLapEntity{.lap = std::make_shared<const telemetry::OptimalLap>()});
        f.app.set_global(GlobalOptimalLapSource{
            .entity = [global](const kui::App&) { return std::optional(global); }});
        // In the first round the id is computed from the current optimal lap and the loaded
        // outings, so the confirmation finds the same one. In the second it is a fixed UUID that
        // no such computation gives, as if the lap had been made of other laps when it was chosen.
        const std::string id =
            same ? optimal_identity(f.app, global.read(f.app), f.outings)->to_string()
                 : "55555555-5555-4555-8555-555555555555";
        Json published = f.published_now();
        auto plan = plan_lap_selection(published,
                                       Json{{"expected_revision", published["revision"]},
                                            {"laps", {Json{{"id", id}, {"kind", "optimal_lap"}}}}},
                                       9);
        ASSERT_TRUE(plan.has_value()) << plan.error().message;
        auto job = start_selection_change(
            application::Payload::of(std::make_shared<const SelectionPlan>(*plan)), f.app);
        ASSERT_TRUE(job) << job.error().message;
        auto advance = [&] {
            return *f.app.update_window(
                f.window, [&](kui::Window& w, kui::App& a) { return (*job)->advance(w, a); });
        };
        // The first step stages the lap and leaves its confirmation to the background, so no
        // refusal can come yet, even in the second round.
        const auto staged = advance();
        ASSERT_FALSE(staged.final) << staged.final->error->message;
        // Lets the background work finish; the answer is taken up only by the next step.
        f.test_app.run_until_parked();
        EXPECT_FALSE((*job)->waiting()) << "the confirmation has answered";
        const auto confirmed = advance();
        if (same) {
            EXPECT_FALSE(confirmed.final) << confirmed.final->error->message;
        } else {
            ASSERT_TRUE(confirmed.final);
            EXPECT_EQ(confirmed.final->error->code, ErrorCode::conflict);
            EXPECT_EQ(confirmed.final->error->message,
                      "Optimal-lap provenance changed. Refresh the optimal-lap query before "
                      "selecting it.");
        }
        // Staging only prepares. The selection stays empty in both rounds because nothing has been
        // committed.
        EXPECT_TRUE(f.app.global<SelectedLapsEntity>().entity.read(f.app).entries.empty());
    }
}

// A reference the change names must be able to be the reference: staging refuses it, and so does
// the commit when it stopped being one meanwhile. A change that names none keeps a usable lap.
TEST(LapSelectionCommit, ANamedReferenceThatCannotBeTheReferenceIsRefused) {
    CommitFixture f;
    Json published = f.published_now();
    // The second lap is named on purpose: without a name the first lap asked for would become the
    // reference.
    Json naming = Json{{"expected_revision", published["revision"]},
                       {"laps", {f.lap_choice(0), f.lap_choice(1)}},
                       {"reference", f.lap_choice(1)["id"]}};
    auto plan = plan_lap_selection(published, naming, 9);
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    // The plan keeps whether the reference was asked for or merely filled in, and the refusals
    // below depend on that.
    EXPECT_TRUE(plan->reference_named);

    // The lap stops being one a reference can be once its caches are being prepared: after the
    // two laps asked for are staged, a step each, and the traces' job has started.
    auto job = start_selection_change(
        application::Payload::of(std::make_shared<const SelectionPlan>(*plan)), f.app);
    ASSERT_TRUE(job) << job.error().message;
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(
            f.app
                .update_window(f.window,
                               [&](kui::Window& w, kui::App& a) { return (*job)->advance(w, a); })
                ->final);
    // Only the complete flag changes and the revision is left alone, so the refusal is about being
    // a reference and not about replaced data.
    f.app.update(f.fixtures[1].laps[0],
                 [](RevisionedLap& lap, kui::Context<RevisionedLap>&) { lap.complete = false; });
    std::optional<UiCommitStep> staged;
    // The count is bounded so that a job which never ends fails the check below instead of hanging
    // the test.
    for (int i = 0; i < 100 && !staged; ++i)
        staged = f.app
                     .update_window(f.window, [&](kui::Window& w,
                                                  kui::App& a) { return (*job)->advance(w, a); })
                     ->final;
    ASSERT_TRUE(staged.has_value());
    ASSERT_EQ(staged->kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(staged->error->code, ErrorCode::conflict);
    EXPECT_EQ(staged->error->message, "The requested reference is not eligible.");

    // The commit checks the reference again by itself, with a text of its own, so it does not rely
    // on the staging having done so.
    const auto committed = f.commit(plan);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(committed.error->message, "The reference is no longer eligible.");
    EXPECT_TRUE(f.app.global<SelectedLapsEntity>().entity.read(f.app).entries.empty());

    // The same laps without a named reference: the incomplete lap may still be selected, and the
    // reference falls to the first one, which can be it. The old publication still serves, as the
    // refused attempts left the selection unchanged.
    naming.erase("reference");
    const auto kept = f.commit(plan_lap_selection(published, naming, 9));
    ASSERT_EQ(kept.kind, UiCommitStep::Kind::committed) << kept.error->message;
    EXPECT_EQ(f.app.global<SelectedLapsEntity>().entity.read(f.app).reference->id(), f.lap_id(0));
}

TEST(LapSelectionCommit, TheGlobalOptimalLapIsSelectedWithoutASource) {
    CommitFixture f;
    auto global = f.app.new_entity_with(OptimalLapEntity{});
    f.app.set_global(GlobalOptimalLapSource{
        .entity = [global](const kui::App&) { return std::optional(global); }});
    // A disabled outing takes no part in the global optimal lap.
    f.app.update(f.outings[1], [](LoadedOuting& o, auto&) { o.enabled = false; });
    Json published = f.published_now();
    // The choice leaves the source out, which for an optimal lap means the global one and not that
    // of an outing.
    const Json choice{{"id", optimal_identity(f.app, OptimalLapEntity{}, {})->to_string()},
                      {"kind", "optimal_lap"}};
    auto plan = plan_lap_selection(
        published, Json{{"expected_revision", published["revision"]}, {"laps", {choice}}}, 9);
    auto step = f.commit(plan);
    ASSERT_EQ(step.kind, UiCommitStep::Kind::committed) << step.error->message;
    const SelectedLaps& laps = f.app.global<SelectedLapsEntity>().entity.read(f.app);
    ASSERT_EQ(laps.entries.size(), 1u);
    // The entry holds the very entity that the global source returned, and it has no outing, so
    // code that reads selected laps must not expect one.
    EXPECT_EQ(laps.entries[0].lap.id(), global.id());
    EXPECT_FALSE(laps.entries[0].lap.outing.has_value());
}

}  // namespace
}  // namespace kelvanor::desk
