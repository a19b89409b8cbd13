/*
 * Checks the JSON catalog of optimal laps, from reading the app's state to answering a caller who
 * inspects the stored document. Most tests load a generated circuit outing into a panel window,
 * take a snapshot with capture_optimal_catalog_snapshot and build the document from it with
 * publish_optimal_lap_catalog. Because those are two steps, a test can alter the snapshot in
 * between, or run its identity callbacks on another thread. Where an optimal lap is needed, the
 * track is set before the outing is added, since sectors are computed against the active track.
 * The inspect tests at the end need no window: they pass a stored document and the latest revision
 * number straight to inspect_optimal_catalog.
 */
#include "kelvanor-desk/files_panel/optimal_catalog.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-analysis-core/laps/optimal_lap_description.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/files_panel/lap_catalog.hpp"
#include "kelvanor-desk/files_panel/optimal_lap_refresh.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "laps/circuit_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;

telemetry::FileHandle circuit_outing() {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    // Each call gives the seconds driven and the lap time that sets the pace. Five seconds at a 60
    // s pace cover a twelfth of the circuit, so the first and last stretches are partial laps
    // around three whole ones of 60, 58 and 61 s. The whole laps are what give the outing complete
    // sectors to combine.
    builder.drive(5, 60).drive(60, 60).drive(58, 58).drive(61, 61).drive(5, 60);
    return builder.build();
}

// A track of another radius counts as another track, which is how the tests below make identities
// and computed sectors go out of date. Calling it again with the same radius sets an equal circuit
// anew.
void set_circuit_track(kui::App& app, double radius = 400.0) {
    track_state::set_track(
        CurrentTrack{.track = telemetry::testing::make_circuit_track({.radius = radius}),
                     .source_path = std::nullopt},
        false, false, app);
}

// Returns the keys in the order the object iterates them, so comparing the result with a list
// checks the order of the fields as well as their names. That relies on Json keeping insertion
// order: with sorted keys "captured_at_unix_ms" would come before "revision".
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(OptimalCatalog, ListsEachOutingsOptimalLapWithItsSectorSourcesThenTheGlobalOne) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    const LoadedOuting& loaded = w.app.read(outing);
    // The outing may hold no optimal-lap entity, and the entity may hold no lap, so both are
    // checked before anything below dereferences them.
    ASSERT_TRUE(loaded.optimal && w.app.read(*loaded.optimal).lap);

    const Json document = publish_optimal_lap_catalog(capture_optimal_catalog_snapshot(w.app));
    EXPECT_EQ(keys_of(document),
              (std::vector<std::string>{"revision", "captured_at_unix_ms", "status",
                                        "total_outings", "outings", "optimal_laps"}));
    EXPECT_EQ(document["total_outings"], 1);
    EXPECT_EQ(document["outings"][0]["id"], loaded.source.to_string());
    EXPECT_EQ(document["outings"][0]["status"], "complete");
    // One outing yields two entries: its own optimal lap at index 0 and the global one last. The
    // other tests rely on this order when they take [0] or back().
    ASSERT_EQ(document["optimal_laps"].size(), 2u);

    const Json& own = document["optimal_laps"][0];
    // The expected id comes from lap_identity, which asks the app directly, so the document is
    // compared with the identity the rest of the app uses for this lap.
    const auto identity = lap_identity(w.app, LapHandle::of_optimal(*loaded.optimal, outing));
    ASSERT_TRUE(identity.id);
    EXPECT_EQ(own["id"], identity.id->to_string());
    EXPECT_EQ(own["source"], loaded.source.to_string());
    EXPECT_EQ(own["kind"], "optimal_lap");
    EXPECT_EQ(own["status"], "available");
    EXPECT_FALSE(own.contains("reason"));
    // The first dereference opens the optional, the second the lap it points to. Its pieces are
    // the laps that supply the sectors, one piece for each sector in track order.
    const auto& optimal = **w.app.read(*loaded.optimal).lap;
    ASSERT_EQ(own["sector_sources"].size(), optimal.pieces.size());
    for (std::size_t k = 0; k < optimal.pieces.size(); ++k) {
        EXPECT_EQ(own["sector_sources"][k]["index"], k);
        EXPECT_EQ(own["sector_sources"][k]["source_outing"], loaded.source.to_string());
        // The identity of a source lap depends on the outing's source, its telemetry, the active
        // track and the lap itself. It is worked out here from those four inputs and compared with
        // the text in the document.
        EXPECT_EQ(own["sector_sources"][k]["source_lap"],
                  catalog_lap_identity(loaded.source, *loaded.telemetry,
                                       current_track_handle(w.app), *optimal.pieces[k])
                      .to_string());
    }
    const Json& global = document["optimal_laps"][1];
    // The global lap may draw its sectors from several outings, so it names no single source, not
    // even here where only one outing is loaded.
    EXPECT_TRUE(global["source"].is_null());
}

// An optimal lap is named as the analysis worker names it: by the pairs of outing and lap its
// sectors come from, in their order.
TEST(OptimalCatalog, AnOptimalLapsIdentityIsTheDigestOfItsSectorSources) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    const LoadedOuting& loaded = w.app.read(outing);
    ASSERT_TRUE(loaded.optimal && w.app.read(*loaded.optimal).lap);
    const Json own =
        publish_optimal_lap_catalog(capture_optimal_catalog_snapshot(w.app))["optimal_laps"][0];
    // The pairs are read back from the published text rather than from the app, which shows that
    // the document alone is enough to work out the id. They are kept in the order listed, because
    // the digest depends on it.
    std::vector<std::pair<application::Uuid, application::Uuid>> pairs;
    for (const Json& source : own["sector_sources"])
        pairs.emplace_back(*application::parse_uuid(source["source_outing"].get<std::string>()),
                           *application::parse_uuid(source["source_lap"].get<std::string>()));
    // Without sector sources the loop would add nothing and the digest of an empty list would be
    // compared. This check, and the last one against that very digest, keep the test from passing
    // on an id that names no sectors.
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(own["id"], analysis::optimal_lap_identity(pairs).to_string());
    EXPECT_NE(own["id"], analysis::optimal_lap_identity({}).to_string());
}

// A selected optimal lap is published with the laps its sectors come from, as the catalog names
// them, under the same identity.
TEST(OptimalCatalog, ASelectedOptimalLapIsPublishedWithItsSectorSources) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    const LoadedOuting& loaded = w.app.read(outing);
    ASSERT_TRUE(loaded.optimal && w.app.read(*loaded.optimal).lap);
    // Installed before anything is selected, so that the selection snapshot below can give the lap
    // its published identity.
    install_published_selection_identities(w.app);
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     select_lap(laps, cx, LapHandle::of_optimal(*loaded.optimal, outing), 0);
                 });
    // The selection and the catalog are captured one after the other with no change of state in
    // between, so a difference in id or sector sources could only come from how each of them names
    // the lap.
    const Json selection = write_selection_snapshot(capture_selection_snapshot(w.app));
    const Json catalog =
        publish_optimal_lap_catalog(capture_optimal_catalog_snapshot(w.app))["optimal_laps"][0];
    ASSERT_EQ(selection["selected"].size(), 1u);
    const Json& published = selection["selected"][0];
    EXPECT_EQ(published["identity_status"], "available");
    EXPECT_EQ(published["id"], catalog["id"]);
    // Two empty lists would also be equal, so the comparison below means something only once the
    // catalog is known to list sources.
    ASSERT_FALSE(catalog["sector_sources"].empty());
    EXPECT_EQ(published["sector_sources"], catalog["sector_sources"]);
}

// The identity worked out off the UI thread, from what was read on it, is the one the lap is
// known by: for a recorded lap, an outing's optimal lap (with its sector sources), and each once
// the track changed.
TEST(OptimalCatalog, AnIdentityWorkedOutElsewhereIsThePublishedOne) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    const LoadedOuting& loaded = w.app.read(outing);
    ASSERT_TRUE(loaded.optimal && w.app.read(*loaded.optimal).lap);
    ASSERT_FALSE(loaded.laps.empty());
    install_published_selection_identities(w.app);
    const LapIdentityResolver& resolver = w.app.global<LapIdentityResolver>();
    ASSERT_TRUE(resolver.defer);
    // One lap of each kind: a recorded lap, which has no sector sources, and an optimal lap, which
    // has them. The same handles are used for both tracks, so a changed identity comes from the
    // track and not from the lap.
    const std::vector<LapHandle> laps = {LapHandle::of_lap(loaded.laps[0], outing),
                                         LapHandle::of_optimal(*loaded.optimal, outing)};
    // The first round sets a track of the radius already in use, the second one of 420. Identities
    // must agree in both, so a result kept from the 400 track would fail in the second round.
    for (const double radius : {400.0, 420.0}) {
        set_circuit_track(w.app, radius);
        for (const LapHandle& lap : laps) {
            const PublicIdentity known = lap_identity(w.app, lap);
            ASSERT_TRUE(known.id);
            // Whatever has to be read from the app is read in this call, on the test's own thread.
            // The callback it returns takes no app and can therefore run elsewhere.
            DeferredIdentity deferred = resolver.defer(w.app, lap);
            PublicIdentity worked_out;
            // The join comes before the comparisons, so the result is fully written and no longer
            // shared when it is read. It also keeps the captured locals alive for as long as the
            // thread uses them.
            std::thread([&] { worked_out = deferred(); }).join();
            EXPECT_EQ(worked_out.id, known.id) << "radius " << radius;
            EXPECT_EQ(worked_out.source, known.source) << "radius " << radius;
            EXPECT_EQ(worked_out.optimal, known.optimal) << "radius " << radius;
            // Sector sources are present exactly when the lap is optimal: for the recorded lap
            // both sides are true, for the optimal lap both are false.
            EXPECT_EQ(worked_out.sector_sources.empty(), !known.optimal) << "radius " << radius;
        }
    }
}

// The capture on the UI thread only reads: the identities, which digest the track and the laps,
// are worked out where the document is built, and come out as the laps' own.
TEST(OptimalCatalog, TheCaptureLeavesTheIdentitiesToTheDocumentsBuild) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    w.settle();
    const OptimalCatalogSnapshot snapshot = capture_optimal_catalog_snapshot(w.app);
    ASSERT_EQ(snapshot.sources.size(), 1u);
    // In the snapshot an identity is a callback still to be run, not a finished value. This only
    // checks that both callbacks are there before they are called below.
    ASSERT_TRUE(snapshot.sources[0].identity && snapshot.global_identity);
    const LoadedOuting& loaded = w.app.read(outing);
    const PublicIdentity own = lap_identity(w.app, LapHandle::of_optimal(*loaded.optimal, outing));
    // The handle of the global lap carries no outing, since the lap belongs to the panel as a
    // whole.
    const PublicIdentity global =
        lap_identity(w.app, LapHandle::of_optimal(w.state().global_optimal_lap, std::nullopt));
    ASSERT_TRUE(own.id);
    PublicIdentity own_built;
    PublicIdentity global_built;
    // Both callbacks run away from the thread that owns the app, as they may when the document is
    // built in the background. The snapshot outlives the thread because of the join.
    std::thread([&] {
        own_built = snapshot.sources[0].identity();
        global_built = snapshot.global_identity();
    }).join();
    EXPECT_EQ(own_built.id, own.id);
    EXPECT_EQ(global_built.id, global.id);
    EXPECT_FALSE(own_built.sector_sources.empty());
}

// Alters one snapshot step by step to show which reason wins when several apply. The outing stays
// disabled throughout, yet a changed track is reported before that, a running calculation before
// the changed track, and a missing optimal lap before both the changed track and the disabled
// outing.
TEST(OptimalCatalog, SaysWhyAnEntryCannotBeSelected) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    set_outing_enabled(w.app, outing, false);
    w.settle();
    // Not const, because the steps below edit it in place. The app itself is left as it is, so
    // each new reason comes from the edited field alone.
    OptimalCatalogSnapshot snapshot = capture_optimal_catalog_snapshot(w.app);
    Json own = publish_optimal_lap_catalog(snapshot)["optimal_laps"][0];
    EXPECT_EQ(own["status"], "unavailable");
    EXPECT_EQ(own["reason"], "outing_disabled");
    EXPECT_EQ(own["enabled"], false);

    // Another track is active than the one the sectors were computed against.
    snapshot.active_track = telemetry::testing::make_circuit_track({.radius = 420.0});
    // The id is null as well, since the sectors belong to the other track and the lap has no valid
    // name under this one.
    own = publish_optimal_lap_catalog(snapshot)["optimal_laps"][0];
    EXPECT_EQ(own["reason"], "track_or_sector_context_changed");
    EXPECT_TRUE(own["id"].is_null());

    // A single pending outing makes the whole document pending, not just its own entry.
    snapshot.sources[0].optimal_pending = true;
    const Json pending = publish_optimal_lap_catalog(snapshot);
    EXPECT_EQ(pending["status"], "pending");
    EXPECT_EQ(pending["optimal_laps"][0]["reason"], "native_calculation");

    snapshot.sources[0].optimal_pending = false;
    snapshot.sources[0].optimal = std::nullopt;
    EXPECT_EQ(publish_optimal_lap_catalog(snapshot)["optimal_laps"][0]["reason"],
              "no_complete_sector_combination");
}

// An outing on its way out of the panel is not published as complete, so no optimal lap of it
// is offered.
TEST(OptimalCatalog, AnOutingLeavingThePanelIsNotComplete) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    w.settle();
    // The baseline: the same outing is complete before it is marked, so the change seen below
    // comes from the closing flag alone.
    EXPECT_EQ(publish_optimal_lap_catalog(
                  capture_optimal_catalog_snapshot(w.app))["outings"][0]["status"],
              "complete");
    w.app.update(outing, [](LoadedOuting& o, auto&) { o.closing = true; });
    const Json document = publish_optimal_lap_catalog(capture_optimal_catalog_snapshot(w.app));
    // A closing outing stays in the list under another status, and its optimal lap keeps its entry
    // too, only marked unavailable. A reader must go by the status and not by whether an entry
    // exists.
    EXPECT_EQ(document["outings"][0]["status"], "live_or_unavailable");
    EXPECT_EQ(document["optimal_laps"][0]["status"], "unavailable");
}

// The global optimal lap is named by its sector sources only when every sector comes from a
// complete outing: a sector of a live outing leaves it without a published source.
TEST(OptimalCatalog, AGlobalOptimalLapWithASectorOfALiveOutingHasNoPublishedSource) {
    PanelWindow w;
    // The global lap finds its outings among the panel's, as the window's hooks find them.
    w.app.set_global(WorkspaceHooks{
        .loaded_outings = [](const kui::App& a) { return a.read(*files_panel(a)).outings; }});
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    w.settle();
    // Captures and builds anew at each call, so every use sees the state of that moment. The
    // global entry is the last in the list.
    const auto global = [&] {
        return publish_optimal_lap_catalog(capture_optimal_catalog_snapshot(w.app))["optimal_laps"]
            .back();
    };
    ASSERT_EQ(global()["status"], "available");
    ASSERT_FALSE(global()["sector_sources"].empty());
    const auto link = std::make_shared<live_telemetry::LiveOutingLink>(
        live_telemetry::LiveOutingLink{.controller = live_telemetry::LiveController(nullptr, {})});
    // Holding a link is what makes the outing count as live. Its laps and telemetry stay the same,
    // so the global lap can still be computed from them.
    w.app.update(outing, [&](LoadedOuting& o, auto&) { o.live = link; });
    w.settle();
    // Shows that the global lap still exists and has sectors. The entry must then be unavailable
    // because of where a sector comes from, and not because there is no lap.
    const auto& optimal = w.app.read(w.app.read(*files_panel(w.app)).global_optimal_lap).lap;
    ASSERT_TRUE(optimal && *optimal && !(*optimal)->pieces.empty())
        << "a live outing's laps still make the global optimal lap";
    const Json entry = global();
    EXPECT_EQ(entry["status"], "unavailable");
    EXPECT_EQ(entry["reason"], "unpublished_source");
    // The field is left out altogether rather than published as an empty list.
    EXPECT_FALSE(entry.contains("sector_sources"));
}

// A live outing is published under the identity its stream announced, and under none before
// the stream has announced one: the outing's own placeholder identity names nothing.
TEST(OptimalCatalog, ALiveOutingIsPublishedUnderItsStreamsIdentity) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    w.settle();
    // Reads the id from a fresh capture each time, since the test changes the identity in steps.
    const auto published_id = [&] {
        return publish_optimal_lap_catalog(
            capture_optimal_catalog_snapshot(w.app))["outings"][0]["id"];
    };
    EXPECT_EQ(published_id(), w.app.read(outing).source.to_string());
    const auto link = std::make_shared<live_telemetry::LiveOutingLink>(
        live_telemetry::LiveOutingLink{.controller = live_telemetry::LiveController(nullptr, {})});
    w.app.update(outing, [&](LoadedOuting& o, auto&) { o.live = link; });
    EXPECT_TRUE(published_id().is_null()) << "no identity announced yet";
    const application::Uuid announced = application::Uuid::random_v4();
    // The outing shares this link object, so writing through the test's pointer is enough. The
    // next capture picks the identity up without an update of the outing or a settle.
    link->source = announced;
    EXPECT_EQ(published_id(), announced.to_string());
}

// While an outing's optimal lap is computed again the catalog tells of it as pending; it is
// marked changed as the computation starts and once it has ended, so its readers hear of both.
TEST(OptimalCatalog, AnOutingWhoseOptimalLapIsBeingComputedIsPending) {
    PanelWindow w;
    // A counter already in place is kept, as replacing it would cut off whoever holds the old one.
    if (!w.app.has_global<OptimalCatalogRevision>())
        w.app.set_global(OptimalCatalogRevision{});
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    w.settle();
    const auto revision = [&] { return capture_optimal_catalog_snapshot(w.app).revision; };
    const std::uint64_t before = revision();
    // The request marks the outing pending at once. The document is built before the clock moves,
    // so it already says pending although the computation has not begun.
    request_optimal_lap_refresh(w.app, outing);
    Json document = publish_optimal_lap_catalog(capture_optimal_catalog_snapshot(w.app));
    EXPECT_EQ(document["outings"][0]["optimal_pending"], true);
    EXPECT_EQ(document["status"], "pending");
    EXPECT_GT(revision(), before);
    // Taken after the first rise, so that the last check proves a second one when the computation
    // ends, and not the same one again.
    const std::uint64_t started = revision();
    w.test_app.advance_clock(
        std::chrono::milliseconds(16));  // the computation starts a frame later
    w.settle();
    document = publish_optimal_lap_catalog(capture_optimal_catalog_snapshot(w.app));
    EXPECT_EQ(document["outings"][0]["optimal_pending"], false);
    EXPECT_EQ(document["status"], "complete");
    EXPECT_GT(revision(), started);
}

// The catalog is published again when the panel's files or the track change, not when the
// pointer passes over an outing's row: a hover would have the assistant wait for a catalog that
// is the same.
TEST(OptimalCatalog, ItsRevisionFollowsTheFilesNotThePointerOverAnOuting) {
    PanelWindow w;
    set_circuit_track(w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    w.settle();
    auto tracker = application::Responsiveness::create();
    auto scheduler = PublicationScheduler::create(w.app, std::make_shared<PublicationJobs>(64),
                                                  tracker, w.handle);
    if (!w.app.has_global<OptimalCatalogRevision>())
        w.app.set_global(OptimalCatalogRevision{});
    add_optimal_catalog_publication(w.app, *scheduler);
    const auto revision = [&] { return w.app.global<OptimalCatalogRevision>().counter->load(); };
    // Read after the panel has settled and the publication has been added, so changes from the
    // setup do not count as movement.
    const std::uint64_t before = revision();

    const auto* box = w.node(kui::AccessRole::checkbox, "Enabled: " + w.app.read(outing).name);
    ASSERT_NE(box, nullptr);
    w.test_app.simulate_mouse_move(w.handle, box->bounds.center());
    w.settle();
    // The hover has to be seen arriving and leaving. If the pointer missed the row, an unchanged
    // revision would prove nothing.
    ASSERT_EQ(w.state().hovered_outing, outing.id());
    w.test_app.simulate_mouse_move(w.handle, {1.0F, 890.0F});
    w.settle();
    ASSERT_FALSE(w.state().hovered_outing.has_value());
    EXPECT_EQ(revision(), before);

    // The counterpart to the hover: a real change of the outing must move the revision, which
    // shows that the counter is connected at all.
    set_outing_enabled(w.app, outing, false);
    w.settle();
    EXPECT_GT(revision(), before);

    // A new track moves it at once, before the panel has drawn or detected anything again.
    const std::uint64_t with_old_track = revision();
    set_circuit_track(w.app, 500.0);
    EXPECT_GT(revision(), with_old_track);
}

// The limit includes 16: that many outings are listed in full, and the seventeenth replaces the
// whole catalog with a refusal. No track is set, since only the number of outings matters here.
TEST(OptimalCatalog, MoreThan16OutingsPublishTheOverLimitForm) {
    PanelWindow w;
    // The same file is added each time, and each addition counts as an outing of its own.
    const auto file = circuit_outing();
    for (int i = 0; i < 16; ++i)
        w.add(file, "outing");
    EXPECT_EQ(
        publish_optimal_lap_catalog(capture_optimal_catalog_snapshot(w.app))["outings"].size(),
        16u);
    w.add(file, "one too many");
    const Json document = publish_optimal_lap_catalog(capture_optimal_catalog_snapshot(w.app));
    EXPECT_EQ(document["status"], "unavailable");
    EXPECT_EQ(document["reason"], "source_limit");
    EXPECT_EQ(document["total_outings"], 17);
    EXPECT_EQ(document["max_outings"], 16);
    // Both lists are empty rather than cut to the first 16, so a reader cannot take a part for the
    // whole. The total of 17 and the limit of 16 say why.
    EXPECT_TRUE(document["outings"].empty());
    EXPECT_TRUE(document["optimal_laps"].empty());
}

TEST(OptimalCatalog, InspectAnswersFromTheStoredDocumentAndWaitsForTheFirst) {
    // A null document and no snapshot stand for the time before the first catalog has been stored.
    const auto before = inspect_optimal_catalog(Json::object(), Json(nullptr), nullptr, 0);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().message, optimal_catalog_pending_message);

    auto snapshot = std::make_shared<application::PublishedSnapshot>();
    const Json document{{"revision", 3}, {"captured_at_unix_ms", 1}, {"status", "complete"}};
    // An older catalog, or one still calculating, is answered only to a caller who allows it.
    const Json calculating{{"revision", 5}, {"captured_at_unix_ms", 1}, {"status", "pending"}};
    // The two documents are refused for different reasons against the latest revision 5: the first
    // is complete but only at revision 3, the second is at revision 5 but still pending. Both give
    // the same busy error and are answered with allow_older.
    for (const auto& [stored, latest] : {std::pair{document, 5}, std::pair{calculating, 5}}) {
        const auto waiting = inspect_optimal_catalog(Json::object(), stored, snapshot, latest);
        ASSERT_FALSE(waiting) << stored.dump();
        EXPECT_EQ(waiting.error().code, application::ErrorCode::busy);
        EXPECT_EQ(waiting.error().message, "The native optimal-lap catalog is updating.");
        EXPECT_EQ(waiting.error().retry_after_ms, std::optional<std::uint64_t>(250));
        EXPECT_TRUE(inspect_optimal_catalog({{"allow_older", true}}, stored, snapshot, latest));
    }
    EXPECT_TRUE(inspect_optimal_catalog(Json::object(), document, snapshot, 3)) << "the latest";
    // The revision is the text "3", not a number. Although it reads like the latest revision, the
    // document is treated as if no catalog had been stored yet.
    const auto unnumbered =
        inspect_optimal_catalog(Json::object(), Json{{"revision", "3"}}, snapshot, 3);
    ASSERT_FALSE(unnumbered);
    EXPECT_EQ(unnumbered.error().message, optimal_catalog_pending_message);
    const auto answer = inspect_optimal_catalog({{"allow_older", true}}, document, snapshot, 5);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(keys_of(*answer),
              (std::vector<std::string>{"revision", "latest_revision", "is_latest", "snapshot_id",
                                        "age_ms", "state"}));
    EXPECT_EQ((*answer)["revision"], 3);
    EXPECT_EQ((*answer)["latest_revision"], 5);
    EXPECT_EQ((*answer)["is_latest"], false);
    // The stored document is passed on whole under "state", while the fields around it tell how
    // current it is.
    EXPECT_EQ((*answer)["state"], document);
    EXPECT_FALSE(inspect_optimal_catalog(Json{{"unknown", 1}}, document, snapshot, 5));
}

TEST(OptimalCatalog, InspectWithoutAllowOlderAnswersOnlyACurrentSettledCatalog) {
    auto snapshot = std::make_shared<application::PublishedSnapshot>();
    struct Case {
        const char* name;
        Json document;
        std::uint64_t latest;
        const char* refusal;  // none: it answers
    };
    // The two messages tell the refusals apart: a catalog that is there but old or unfinished is
    // updating, while one without a usable revision counts as not there yet. A revision of -1
    // belongs to the latter; converted to unsigned it would be a huge number and look newer than
    // 5.
    const std::vector<Case> cases = {
        {"current and complete", {{"revision", 5}, {"status", "complete"}}, 5, nullptr},
        {"older than the latest change",
         {{"revision", 4}, {"status", "complete"}},
         5,
         optimal_catalog_updating_message},
        {"a calculation still running",
         {{"revision", 5}, {"status", "pending"}},
         5,
         optimal_catalog_updating_message},
        {"no revision", {{"status", "complete"}}, 5, optimal_catalog_pending_message},
        {"a revision that is no count", {{"revision", -1}}, 5, optimal_catalog_pending_message},
    };
    for (const Case& c : cases) {
        const auto answer = inspect_optimal_catalog(Json::object(), c.document, snapshot, c.latest);
        if (c.refusal == nullptr) {
            ASSERT_TRUE(answer) << c.name << ": " << answer.error().message;
            EXPECT_EQ((*answer)["is_latest"], true) << c.name;
            continue;
        }
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().code, application::ErrorCode::busy) << c.name;
        EXPECT_EQ(answer.error().message, c.refusal) << c.name;
        // Each refusal carries the same delay in milliseconds, so a caller can wait and ask again.
        EXPECT_EQ(answer.error().retry_after_ms, 250u) << c.name;
    }
    // An older or still-calculating catalog is there for whoever asks for it.
    const Json pending{{"revision", 4}, {"status", "pending"}};
    // This document is both older than revision 5 and still pending, so the one flag lifts both
    // conditions at once.
    EXPECT_TRUE(inspect_optimal_catalog(Json{{"allow_older", true}}, pending, snapshot, 5));
}

}  // namespace
}  // namespace kelvanor::desk
