/*
 * Runs the page event operations on a page in a bridge window and checks the outcome by comparing
 * the page's persisted record as JSON before and after. A successful run returns a summary with a
 * `forward` and an `inverse` change, and replaying either one has to lead to the matching record.
 * Tests that need a page build their own EventsWindow, so no page state passes from one test to
 * the next. Other paths are called directly: `read_published` for inspection,
 * `describe_detector_scripts` for script status, and `prepare_commit` followed by a commit for
 * changes that go out of date in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_content_commands.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/page/structural/page_events.hpp"
#include "script_library_fixture.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;
namespace wd = application::records::workspace_document;

// Builds one marker filter with its five members present, so a test names just the parts it cares
// about. `filter({"Braking"})` yields a `types` array of one string and null bounds;
// `filter(Json::array(), 5, 1)` yields an empty `types` with a minimum above the maximum.
Json filter(Json types, Json min_value = nullptr, Json max_value = nullptr) {
    return {{"types", std::move(types)},
            {"text", ""},
            {"min_value", std::move(min_value)},
            {"max_value", std::move(max_value)},
            {"unit", nullptr}};
}

// The Basic Telemetry page given three detectors (by replacing its configuration).
struct EventsWindow : DeskBridgeWindow {
    // Appends the detectors to the page's own persisted record and sends the whole record back
    // through the `replace` command, so the page takes them in the way a real change would. The
    // order of the names fixes the indices used below: `ids[0]` is brakes.lua, `ids[1]`
    // lockups.lua and `ids[2]` shifts.lua. The check is an EXPECT because a fatal ASSERT cannot be
    // used in a constructor.
    EventsWindow() {
        add_page_change_adapter(app);
        Json configured = record();
        for (const char* name : {"brakes.lua", "lockups.lua", "shifts.lua"}) {
            const std::string id = application::Uuid::random_v4().to_string();
            ids.push_back(id);
            // A null `script` means the detector carries no embedded copy. With no library
            // published either, inspection reports such a detector as `unavailable`, which the
            // first test relies on.
            configured["events"]["detectors"].push_back({{"id", id},
                                                         {"script_name", name},
                                                         {"arguments", Json::object()},
                                                         {"script", nullptr},
                                                         {"enabled", true}});
        }
        structural::PageCommandsFeature pages;
        EXPECT_TRUE(
            run(pages, "replace", {{"target", page_id()}, {"configuration", configured}}).ok());
    }
    structural::PageEventsFeature events;
    // Identities in the order the constructor created them. The list is not updated when a command
    // reorders or removes detectors, so tests can use it as the fixed reference against
    // `detector_ids()`.
    std::vector<std::string> ids;

    // Converts the live page to its persisted form and then to JSON, afresh on each call. A value
    // kept by a test is therefore a snapshot that later commands cannot alter, which is what makes
    // the before and after comparisons meaningful.
    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    std::string page_id() { return page(0).read(app).id.to_string(); }
    // Takes the arguments by value and adds the page's identity to that copy. Empty braces work
    // too: the null value becomes an object when the member is assigned, leaving a command that
    // names its page and nothing else.
    Json with_page(Json arguments) {
        arguments["page"] = page_id();
        return arguments;
    }
    // Lists the identities in the order of the persisted list, so comparing the result checks
    // order and membership together.
    std::vector<std::string> detector_ids() {
        std::vector<std::string> out;
        // The record is held in a named value because the loop walks a reference into it; looping
        // over `record()["events"]["detectors"]` directly would leave that reference pointing into
        // a destroyed temporary.
        const Json saved = record();
        for (const Json& detector : saved["events"]["detectors"])
            out.push_back(detector["id"].get<std::string>());
        return out;
    }
};

// Markers change without restarting detectors; reordering, disabling and removing detectors
// restart them; each change is undone exactly.
TEST(PageEvents, MarkersAndDetectorsChangeAndUndoRestoresThePage) {
    EventsWindow w;
    // Confirms that the constructor's `replace` kept the three detectors, their identities and
    // their order, since the index arithmetic below depends on it.
    ASSERT_EQ(w.detector_ids(), w.ids);
    const Json before = w.record();
    const auto markers = w.run(
        w.events, "configure_markers",
        w.with_page({{"show_markers", true}, {"filters", Json::array({filter({"Braking"})})}}));
    ASSERT_TRUE(markers.ok()) << markers.message();
    EXPECT_EQ(w.record()["events"]["show_markers"], true);
    EXPECT_EQ(w.record()["events"]["marker_filter"][0]["types"][0], "Braking");
    // The flag travels with the recorded change, so a replay carries the same decision on
    // restarting detection as the first run. Marker settings affect what is shown and leave it
    // false.
    EXPECT_EQ(markers.summary["forward"]["invalidate_detectors"], false);
    // The inverse is replayed under the name of the operation that produced it, and the whole
    // record is compared afterwards, so a side effect outside the event settings would show as
    // well.
    ASSERT_TRUE(w.replay(w.events, "configure_markers", markers.summary["inverse"]).ok());
    EXPECT_EQ(w.record(), before);

    // From here the list is `ids[2]`, `ids[1]`, `ids[0]`. Later steps build on this order instead
    // of undoing it.
    const std::vector<std::string> reversed(w.ids.rbegin(), w.ids.rend());
    const auto reordered = w.run(w.events, "reorder_detectors", w.with_page({{"order", reversed}}));
    ASSERT_TRUE(reordered.ok()) << reordered.message();
    EXPECT_EQ(w.detector_ids(), reversed);
    EXPECT_EQ(reordered.summary["forward"]["invalidate_detectors"], true);

    ASSERT_TRUE(w.run(w.events, "configure_detector",
                      w.with_page({{"target", w.ids[0]}, {"enabled", false}}))
                    .ok());
    ASSERT_TRUE(w.run(w.events, "remove_detector", w.with_page({{"target", w.ids[1]}})).ok());
    // Disabling `ids[0]` keeps it in its place at the end, and removing `ids[1]` closes the gap.
    // The disabled detector therefore ends up at index 1, where the next line looks for it.
    EXPECT_EQ(w.detector_ids(), (std::vector<std::string>{w.ids[2], w.ids[0]}));
    EXPECT_EQ(w.record()["events"]["detectors"][1]["enabled"], false);

    // The snapshot is taken after the changes, because inspection reads published state and not
    // the live page. Its two rows follow the detector list, so the first one is shifts.lua.
    auto snapshot = std::make_shared<const application::PublishedSnapshot>(w.published());
    const auto inspected = w.events.read_published("inspect", w.document("workspace"), snapshot,
                                                   {{"page", w.page_id()}});
    ASSERT_TRUE(inspected) << inspected.error().message;
    ASSERT_EQ((*inspected)["scripts"].size(), 2U);
    EXPECT_EQ((*inspected)["scripts"][0]["status"], "unavailable");
    EXPECT_EQ((*inspected)["scripts"][0]["script"], "shifts.lua");
}

// The page's detectors keep what they found through a change of its markers, and start over
// when their list changes.
TEST(PageEvents, OnlyAChangeOfTheDetectorsRestartsDetection) {
    EventsWindow w;
    // Returns the generation and the results as a pair of copies, so `found` keeps the earlier
    // values while the page moves on. Calling it again reads the current state.
    const auto detection = [&w] {
        const PageEvents& state = w.page(0).read(w.app).events_state->read(w.app);
        return std::pair{state.generation, state.results};
    };
    const auto found = detection();
    ASSERT_TRUE(w.run(w.events, "configure_markers",
                      w.with_page({{"show_markers", true},
                                   {"filters", Json::array({filter({"Braking"})})}}))
                    .ok());
    // Equality of the pair means that the generation did not advance and the results were not
    // replaced, even though the marker filter now names a type.
    EXPECT_EQ(detection(), found);

    ASSERT_TRUE(w.run(w.events, "configure_detector",
                      w.with_page({{"target", w.ids[0]}, {"enabled", false}}))
                    .ok());
    // Disabling a single detector is enough to count as a change of the list: the generation moves
    // forward and the earlier results are no longer the ones held.
    EXPECT_GT(detection().first, found.first);
    EXPECT_NE(detection().second, found.second);
}

// A recorded change of the page's events is read by its record: a missing member is named.
TEST(PageEvents, ARecordedChangeIsReadByItsRecord) {
    EventsWindow w;
    const Json before = w.record();
    const auto markers =
        w.run(w.events, "configure_markers", w.with_page({{"show_markers", true}}));
    ASSERT_TRUE(markers.ok()) << markers.message();
    // The member is erased from a copy, so the summary's own inverse stays complete and can be
    // replayed at the end to show that the refusal left the page open to a proper undo.
    Json missing = markers.summary["inverse"];
    missing.erase("invalidate_detectors");
    const auto refused = w.replay(w.events, "configure_markers", missing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.message(), "missing field `invalidate_detectors`");
    ASSERT_TRUE(w.replay(w.events, "configure_markers", markers.summary["inverse"]).ok());
    EXPECT_EQ(w.record(), before);
}

// Each detector's script as `inspect` reports it: the library file named by exactly that path
// while the library has it, else the embedded copy.
TEST(PageEvents, EachDetectorsScriptIsReportedByItsLibraryFileOrItsEmbeddedCopy) {
    // The same declaration of kind `events` is given to speed.lua, whose library entry has kind
    // `math`. That case still expects `invalid`, so the entry's own kind decides and not the one
    // inside `meta`.
    const Json meta = {{"kind", "events"}};
    // brakes.lua appears twice, first as an events file with revision r1 and last as a math file
    // with r5. The first case expects `available` with r1, so the earlier entry wins; taking the
    // later one would give a math file and a different revision.
    const Json library = Json::array({
        {{"path", "brakes.lua"},
         {"kind", "events"},
         {"revision", "r1"},
         {"meta", meta},
         {"error", nullptr}},
        {{"path", "speed.lua"},
         {"kind", "math"},
         {"revision", "r2"},
         {"meta", meta},
         {"error", nullptr}},
        {{"path", "broken.lua"},
         {"kind", "events"},
         {"revision", "r3"},
         {"meta", meta},
         {"error", "line 3"}},
        {{"path", "bare.lua"},
         {"kind", "events"},
         {"revision", "r4"},
         {"meta", nullptr},
         {"error", nullptr}},
        {{"path", "brakes.lua"},
         {"kind", "math"},
         {"revision", "r5"},
         {"meta", meta},
         {"error", nullptr}},
    });
    const Json copy = {{"source", "return {}"}};
    // An embedded copy has no stored revision here, so the expected value is computed as the hex
    // SHA-256 of its source text.
    const std::string copy_revision = telemetry::to_hex(telemetry::sha256("return {}"));
    // `library` is part of the case because one row passes null in its place. The two revisions
    // are separate expectations: a library file can be in use while the embedded copy's revision
    // is reported beside it, as in the first case.
    struct Case {
        const char* name;
        Json detector;
        Json library;
        const char* status;
        Json script_revision;
        Json embedded_revision;
    };
    // A file that is found but unusable gives `invalid` and still reports its revision.
    // `unavailable` takes a script name with neither a file nor a copy behind it. A detector
    // without a script name counts as `embedded` even when it has no copy, and then both revisions
    // are null.
    const std::vector<Case> cases = {
        {"a clean events file",
         {{"id", "a"}, {"script_name", "brakes.lua"}, {"script", copy}},
         library,
         "available",
         "r1",
         copy_revision},
        {"a math file",
         {{"id", "b"}, {"script_name", "speed.lua"}},
         library,
         "invalid",
         "r2",
         nullptr},
        {"a file with errors",
         {{"id", "c"}, {"script_name", "broken.lua"}},
         library,
         "invalid",
         "r3",
         nullptr},
        {"a file without a declaration",
         {{"id", "d"}, {"script_name", "bare.lua"}},
         library,
         "invalid",
         "r4",
         nullptr},
        {"another letter case",
         {{"id", "e"}, {"script_name", "Brakes.lua"}, {"script", copy}},
         library,
         "embedded",
         nullptr,
         copy_revision},
        {"a path the library lacks",
         {{"id", "f"}, {"script_name", "gone.lua"}},
         library,
         "unavailable",
         nullptr,
         nullptr},
        {"no library published",
         {{"id", "g"}, {"script_name", "brakes.lua"}},
         nullptr,
         "unavailable",
         nullptr,
         nullptr},
        {"no script name and no copy", {{"id", "h"}}, library, "embedded", nullptr, nullptr},
        {"not an object", 7, library, "embedded", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const Json rows = structural::describe_detector_scripts(
            {{"detectors", Json::array({c.detector})}}, c.library);
        // A fatal check, because the next line takes the first row and needs one to be there.
        ASSERT_EQ(rows.size(), 1U) << c.name;
        const Json& row = rows[0];
        EXPECT_EQ(row["status"], c.status) << c.name;
        EXPECT_EQ(row["script_revision"], c.script_revision) << c.name;
        EXPECT_EQ(row["embedded_revision"], c.embedded_revision) << c.name;
        // A detector that is not an object, such as the number 7, still produces a row, with a
        // null identity, so rows stay aligned with the detector list.
        EXPECT_EQ(row["detector"], c.detector.is_object() ? c.detector["id"] : Json(nullptr))
            << c.name;
    }
    // A `detectors` member that is an object instead of an array, or that is absent, yields no
    // rows and no failure.
    EXPECT_TRUE(
        structural::describe_detector_scripts({{"detectors", {{"a", 1}}}}, library).empty());
    EXPECT_TRUE(structural::describe_detector_scripts(Json::object(), library).empty());
}

// Markers set to what they already are change nothing: the command succeeds without a new
// revision and without saving the page again.
TEST(PageEvents, AChangeThatLeavesThePageAsItWasKeepsTheRevision) {
    EventsWindow w;
    const Json before = w.record();
    const auto revision = w.document("workspace")["revision"];
    // Sends back the value just read from the record, so the test holds whichever way the page's
    // markers are set to begin with.
    const auto same = w.run(w.events, "configure_markers",
                            w.with_page({{"show_markers", before["events"]["show_markers"]}}));
    ASSERT_TRUE(same.ok()) << same.message();
    EXPECT_FALSE(same.result->changed);
    // Comparing the record alone would miss a page saved again with the same content; the
    // workspace revision would show it.
    EXPECT_EQ(w.document("workspace")["revision"], revision);
    EXPECT_EQ(w.record(), before);
}

// Each case must be refused with its exact message and leave the record untouched. As nothing
// changes, one `before` serves the whole table and the cases do not depend on their order.
TEST(PageEvents, RefusesIncompleteOrUnknownChanges) {
    EventsWindow w;
    const Json before = w.record();
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        std::string refusal;
    };
    // The repeated order has the right length of three, yet names `ids[0]` twice and leaves out
    // `ids[2]`, so a check of the length alone would accept it. The unknown detector is a
    // well-formed random identity and is answered as a page that changed, since the caller may
    // have read it from an older configuration.
    const std::vector<Case> cases = {
        {"nothing to configure", "configure_markers", w.with_page({}),
         "Provide show_markers or filters."},
        {"missing from the order", "reorder_detectors",
         w.with_page({{"order", {w.ids[0], w.ids[1]}}}),
         "List every current detector identity exactly once."},
        {"repeated in the order", "reorder_detectors",
         w.with_page({{"order", {w.ids[0], w.ids[0], w.ids[1]}}}),
         "List every current detector identity exactly once."},
        {"unknown detector", "remove_detector",
         w.with_page({{"target", application::Uuid::random_v4().to_string()}}),
         "The page configuration changed. Inspect it before retrying this structural action."},
        {"inverted bounds", "configure_markers",
         w.with_page({{"filters", Json::array({filter(Json::array(), 5, 1)})}}),
         "The minimum event value cannot exceed the maximum."},
        {"unknown operation", "add_marker", w.with_page({}), "Unknown page event operation."},
    };
    for (const Case& c : cases) {
        const auto done = w.run(w.events, c.operation, c.arguments);
        ASSERT_FALSE(done.ok()) << c.name;
        EXPECT_EQ(done.message(), c.refusal) << c.name;
        EXPECT_EQ(w.record(), before) << c.name;
    }
}

// A replayed record meets the checks of a fresh change: the event settings it leaves must read
// back, hold at most sixteen detectors and keep valid marker filters. Those rules are told first,
// also when the page the record was read from has changed since.
TEST(PageEvents, AReplayedRecordIsRefusedWhenItsEventSettingsBreakThePagesRules) {
    EventsWindow w;
    const auto shown = w.run(w.events, "configure_markers", w.with_page({{"show_markers", true}}));
    ASSERT_TRUE(shown.ok()) << shown.message();
    // The page with its markers shown is the state each refused replay must leave in place.
    const Json current = w.record();
    // Thirty-three filters is one more than the limit of 32, and each filter is valid by itself,
    // so the count is what gets refused.
    Json many_filters = Json::array();
    for (int i = 0; i < 33; ++i)
        many_filters.push_back(filter({"Braking"}));
    // Starts from the page's three detectors and adds copies of the first until there are
    // seventeen, one over the limit. Each copy receives a fresh identity so that the list does not
    // also contain duplicates.
    Json many_detectors = current["events"]["detectors"];
    while (many_detectors.size() < 17) {
        Json copy = many_detectors[0];
        copy["id"] = application::Uuid::random_v4().to_string();
        many_detectors.push_back(std::move(copy));
    }
    struct Case {
        const char* name;
        const char* member;
        Json value;
        std::string refusal;  // empty: any refusal of unreadable settings
    };
    const std::vector<Case> cases = {
        {"33 marker filters", "marker_filter", many_filters,
         "Use at most 32 alternative event filters."},
        {"17 detectors", "detectors", many_detectors,
         "Detector changes require a page with at most sixteen detectors."},
        {"unreadable markers flag", "show_markers", "yes", ""},
    };
    for (const Case& c : cases) {
        // Both passes expect the same refusal. In the second, the record's `before` no longer
        // matches the page, which would be grounds for refusal too, so getting the same message
        // shows that the rules on the settings are checked ahead of that comparison.
        for (const bool stale : {false, true}) {
            SCOPED_TRACE(stale ? "read from a page that changed since" : "read from this page");
            Json record = shown.summary["inverse"];
            // The bad value goes into `after`, the state the replay would leave behind. The record
            // is copied anew in each pass, so one spoiled member never carries over into the next.
            record["after"]["model"]["events"][c.member] = c.value;
            if (stale)
                record["before"]["model"]["name"] = "Renamed elsewhere";
            const auto replayed = w.replay(w.events, "configure_markers", record);
            ASSERT_FALSE(replayed.ok()) << c.name;
            if (!c.refusal.empty()) {
                EXPECT_EQ(replayed.message(), c.refusal) << c.name;
            } else {
                EXPECT_EQ(replayed.result.error().code, application::ErrorCode::invalid_arguments)
                    << c.name << ": " << replayed.message();
            }
            EXPECT_EQ(w.record(), current) << c.name;
        }
    }
    // The unspoiled inverse still replays, which shows that the refusals came from the altered
    // members and not from the record as such.
    EXPECT_TRUE(w.replay(w.events, "configure_markers", shown.summary["inverse"]).ok());
}

// A page loaded past the event settings' bounds is told of those bounds before a new marker
// filter is read: the size and the detector count come first.
TEST(PageEvents, ThePagesEventBoundsAreToldBeforeAnInvalidMarkerFilter) {
    EventsWindow w;
    // A copy, not a reference, because the cases below alter the live page's settings in place and
    // need this to put them back.
    const wd::PageEventConfig original = w.page(0).read(w.app).events;
    // Edits the page entity directly, without the commands and the limits they enforce, to stand
    // for a page that was loaded in this state. It notifies and then settles the window before the
    // next command runs.
    const auto loaded_with = [&w](auto change) {
        w.app.update(w.page(0), [&](TelemetryPage& page, auto& cx) {
            change(page.events);
            cx.notify();
        });
        w.settle();
    };
    // One script name of 70,000 characters already exceeds 65,536 bytes by itself, so the first
    // case passes the size limit with just three detectors. The second stays small in bytes and
    // passes only the detector count.
    const struct {
        const char* name;
        std::function<void(wd::PageEventConfig&)> change;
        std::string refusal;
    } cases[] = {
        {"events past 65,536 bytes",
         [](wd::PageEventConfig& events) {
             events.detectors[0].script_name = std::string(70'000, 'a') + ".lua";
         },
         "Result exceeds the response limit; paginate or narrow the request."},
        {"17 detectors",
         [](wd::PageEventConfig& events) {
             while (events.detectors.size() < 17) {
                 auto copy = events.detectors[0];
                 copy.id = application::Uuid::random_v4();
                 events.detectors.push_back(std::move(copy));
             }
         },
         "Detector changes require a page with at most sixteen detectors."},
    };
    for (const auto& c : cases) {
        loaded_with(c.change);
        const Json loaded = w.record();
        // The filter sent has its minimum 5 above its maximum 1, which on an ordinary page is
        // refused for its bounds. Getting the page's own limit as the message instead shows which
        // check comes first.
        const auto refused =
            w.run(w.events, "configure_markers",
                  w.with_page({{"filters", Json::array({filter(Json::array(), 5, 1)})}}));
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.message(), c.refusal) << c.name;
        EXPECT_EQ(w.record(), loaded) << c.name;
        // Restores the settings between cases. Without it, the second case would copy the detector
        // with the 70,000-character name and be refused for its size before its count.
        loaded_with([&](wd::PageEventConfig& events) { events = original; });
    }
}

// The page event changes are the application's records: the operations publish their schemas
// and read their arguments through those declarations, not copies of their own.
TEST(PageEvents, TheChangesPublishTheApplicationsRecordsAsTheirArguments) {
    namespace rc = application::records::root_commands;
    // Kept in a named value because the iterators found below point into its operations. A
    // default-constructed feature is enough: the descriptor needs no window or page.
    const application::FeatureDescriptor descriptor = structural::PageEventsFeature().descriptor();
    const std::pair<const char*, Json> expected[] = {
        {"configure_markers",
         application::root_schema_document(application::Record<rc::Markers>::schema_type())},
        {"configure_detector", application::root_schema_document(
                                   application::Record<rc::ConfigureDetector>::schema_type())},
        {"reorder_detectors", application::root_schema_document(
                                  application::Record<rc::ReorderDetectors>::schema_type())},
    };
    for (const auto& [operation, schema] : expected) {
        // Searches by operation name through a projection. The fatal check after it keeps the end
        // iterator from being dereferenced when an operation is missing.
        const auto found = std::ranges::find(descriptor.operations, std::string(operation),
                                             &application::OperationDescriptor::name);
        ASSERT_NE(found, descriptor.operations.end()) << operation;
        EXPECT_EQ(found->input_schema, schema) << operation;
    }
}

// The one text behind both the library entry and the revision given in the arguments; the two have
// to agree for a script to be accepted.
constexpr std::string_view event_source = "return { kind = \"events\" }";

// Builds the `script` argument of a detector command. The revision is passed in and not computed
// here, so a test can name the right script with an outdated revision.
Json event_script(std::string revision, Json arguments = Json::object()) {
    return {{"script", "lockups.luau"},
            {"script_revision", std::move(revision)},
            {"arguments", std::move(arguments)}};
}

// A library event script joins the page's detectors at its index with its own identity and
// arguments, and a detector's script is replaced while it keeps its identity and enabled state.
TEST(PageEvents, LibraryScriptsAreAddedAsDetectorsAndReplaceADetectorsScript) {
    EventsWindow w;
    w.library = testing::one_script_library("lockups.luau", std::string(event_source),
                                            telemetry::scripting::ScriptKind::Events);
    const std::string revision = testing::source_revision(event_source);
    const Json before = w.record();
    // Index 1 puts the new detector between `ids[0]` and `ids[1]`, so `ids[2]` moves from index 2
    // to index 3, where the replacement further down is checked.
    const auto added =
        w.run(w.events, "add_detector",
              w.with_page({{"script", event_script(revision, {{"gain", 4.0}})}, {"index", 1}}));
    ASSERT_TRUE(added.ok()) << added.message();
    const Json detectors = w.record()["events"]["detectors"];
    ASSERT_EQ(detectors.size(), 4U);
    EXPECT_EQ(detectors[1]["id"], added.summary["affected_item"]);
    EXPECT_EQ(detectors[1]["script_name"], "lockups.luau");
    EXPECT_EQ(detectors[1]["enabled"], true);
    EXPECT_EQ(detectors[1]["script"]["source"], event_source);
    EXPECT_TRUE(detectors[1]["arguments"].contains("gain")) << detectors[1].dump();
    EXPECT_EQ(added.summary["forward"]["invalidate_detectors"], true);
    const Json after = w.record();
    ASSERT_TRUE(w.replay(w.events, "add_detector", added.summary["inverse"]).ok());
    // Comparing the dumped text is stricter than comparing values: it would also catch a number
    // that changes its type on the way, such as the gain 4.0 coming back as 4.
    EXPECT_EQ(w.record().dump(), before.dump());
    // Replaying the forward change restores the added detector with the same identity as before,
    // since the record is compared as a whole; a newly generated identity would differ.
    ASSERT_TRUE(w.replay(w.events, "add_detector", added.summary["forward"]).ok());
    EXPECT_EQ(w.record().dump(), after.dump());

    ASSERT_TRUE(
        w.run(w.events, "configure_detector",
              w.with_page(
                  {{"target", w.ids[2]}, {"script", event_script(revision)}, {"enabled", false}}))
            .ok());
    const Json replaced = w.record()["events"]["detectors"][3];
    EXPECT_EQ(replaced["id"], w.ids[2]);
    EXPECT_EQ(replaced["script_name"], "lockups.luau");
    EXPECT_EQ(replaced["enabled"], false);
    // No `enabled` is given this time, so the detector must keep its present state, true since the
    // window was built. The earlier call set it to false together with the script.
    ASSERT_TRUE(w.run(w.events, "configure_detector",
                      w.with_page({{"target", w.ids[0]}, {"script", event_script(revision)}}))
                    .ok());
    EXPECT_EQ(w.record()["events"]["detectors"][0]["enabled"], true);
}

TEST(PageEvents, DetectorScriptsAreRefusedUnlessTheLibraryHoldsThemAsGiven) {
    EventsWindow w;
    const std::string revision = testing::source_revision(event_source);
    const Json script = event_script(revision);
    // A new window has no library, and that is reported before anything about the script itself.
    EXPECT_EQ(w.run(w.events, "add_detector", w.with_page({{"script", script}})).message(),
              "The script library has not been published. Reload it and retry.");
    // Same path and same source text, filed as a math script. The revision therefore matches and
    // the kind is the one thing out of place.
    w.library = testing::one_script_library("lockups.luau", std::string(event_source),
                                            telemetry::scripting::ScriptKind::Math);
    EXPECT_EQ(w.run(w.events, "add_detector", w.with_page({{"script", script}})).message(),
              "The script kind does not match this channel or detector.");
    w.library = testing::one_script_library("lockups.luau", std::string(event_source),
                                            telemetry::scripting::ScriptKind::Events);
    const Json before = w.record();
    struct Case {
        const char* name;
        Json arguments;
        std::string refusal;
    };
    // With three detectors, index 4 lies beyond even the position after the last one. The stale
    // revision is the hash of a different text. The source text names no inputs, so the `gain`
    // cases depend on the library entry declaring it as a number with a range that excludes -1.
    const std::vector<Case> cases = {
        {"index past the end",
         {{"script", script}, {"index", 4}},
         "Detector insertion index is invalid."},
        {"stale revision",
         {{"script", event_script(testing::source_revision("old"))}},
         "The script source changed. Read and validate it before retrying."},
        {"unknown input",
         {{"script", event_script(revision, {{"speed", 1.0}})}},
         "Unknown script input 'speed'."},
        {"number out of range",
         {{"script", event_script(revision, {{"gain", -1.0}})}},
         "Input 'gain' is outside its declared numeric range."},
        {"channel for a number",
         {{"script", event_script(revision, {{"gain", {{"predefined", "speed"}}}})}},
         "Input 'gain' requires a number."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.run(w.events, "add_detector", w.with_page(c.arguments)).message(), c.refusal)
            << c.name;
        EXPECT_EQ(w.record(), before) << c.name;
    }
    // Grows the list from three to sixteen. The ASSERT matters for the loop: a refused add ends
    // the test instead of repeating forever at the same size.
    while (w.record()["events"]["detectors"].size() < 16)
        ASSERT_TRUE(w.run(w.events, "add_detector", w.with_page({{"script", script}})).ok());
    // Index 99 would be refused too, so this message shows that the detector limit is checked
    // before the index.
    EXPECT_EQ(
        w.run(w.events, "add_detector", w.with_page({{"script", script}, {"index", 99}})).message(),
        "A page supports at most sixteen assistant-configured detectors.");
}

// A change is committed only on what it was prepared from: the page's configuration it read, and
// the library its detector scripts were bound in, when it bound one.
TEST(PageEvents, AChangePreparedOnAnOlderWorkspaceOrLibraryIsRefused) {
    EventsWindow w;
    w.library = testing::one_script_library("lockups.luau", std::string(event_source),
                                            telemetry::scripting::ScriptKind::Events);
    // The registry shares the window's library pointer at first, so a change prepared now is bound
    // to the library that the registry holds until it is replaced below.
    MathChannelRegistry registry;
    registry.scripts = w.library;
    const auto entity = w.app.new_entity_with(std::move(registry));
    w.app.set_global(MathChannelRegistryEntity{.entity = entity});
    const Json script = event_script(testing::source_revision(event_source));
    // Carries out just the first half of a change: it stages an `add_detector` and returns the
    // request without committing it, which lets a test alter the page or the library in between.
    // The revision comes from the same snapshot that the change is prepared on, and the same
    // arguments go into both the staging and the request.
    const auto prepare = [&] {
        const application::PublishedSnapshot snapshot = w.published();
        const auto revision = w.area_of(snapshot, "workspace")["revision"].get<std::uint64_t>();
        Json arguments = w.with_page({{"script", script}, {"expected_revision", revision}});
        auto staged = w.events.prepare_commit(
            snapshot,
            {.feature = "page_events", .operation = "add_detector", .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return application::UiCommitRequest{.feature = "page_events",
                                            .operation = "add_detector",
                                            .arguments = std::move(arguments),
                                            .expected_revision = revision,
                                            .prepared = std::move(*staged)};
    };
    const Json before = w.record();

    // The page the change read was published anew since: its configuration is no longer the one
    // the change read, which is said before the revision the change was admitted at.
    auto on_old_revision = prepare();
    // Slips another change in after the preparation. The pending request binds a valid script, so
    // the page's changed configuration is what makes it out of date.
    ASSERT_TRUE(w.run(w.events, "configure_markers", w.with_page({{"show_markers", true}})).ok());
    const Json shown = w.record();
    const auto stale = w.commit(on_old_revision);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(stale.error().message,
              "The page configuration changed. Inspect it before retrying this structural action.");
    EXPECT_TRUE(stale.error().details.empty());
    EXPECT_EQ(w.record(), shown);

    // Prepared again on the page as it is now, so this time the page matches and the library is
    // the one thing that will differ.
    auto on_old_library = prepare();
    // Puts in a new list holding the very same script objects. The commit is refused all the same,
    // so the library counts as changed when its list is replaced, even if no script in it differs.
    w.app.update(entity, [](MathChannelRegistry& library, kui::Context<MathChannelRegistry>&) {
        library.scripts = std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
            *library.scripts);
    });
    const auto rescanned = w.commit(on_old_library);
    ASSERT_FALSE(rescanned);
    EXPECT_EQ(rescanned.error().message,
              "The page configuration changed. Inspect it before retrying this structural action.");
    // The refused commit added no detector, while the marker change made between the two
    // preparations is still there, which is why the record differs from `before`.
    EXPECT_EQ(w.record(), shown);
    EXPECT_NE(w.record(), before);

    // A change that binds no script does not depend on the library.
    ASSERT_TRUE(w.run(w.events, "configure_markers", w.with_page({{"show_markers", false}})).ok());
    // The window's library and the registry still hold different lists at this point, and the
    // marker change goes through regardless.
    EXPECT_EQ(w.record()["events"]["show_markers"], false);
}

}  // namespace
}  // namespace kelvanor::desk
