/*
 * Brings up the main window with its publications and commit loop, then carries commands through
 * them on the test's own thread. A command starts from a snapshot of the published areas, is
 * prepared or recovered by its feature, and goes through the request queue to the loop, which is
 * pumped until the reply arrives. The scheduler and the reading code share one job queue, and the
 * tracker governs both publishing and committing. Tests must not expect background progress: work
 * advances while one of these methods pumps it.
 */
#include "desk_bridge_window.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/lap_presentation_commit.hpp"
#include "kelvanor-desk/bridge/layout_commit.hpp"
#include "kelvanor-desk/bridge/object_settings.hpp"
#include "kelvanor-desk/bridge/playback_area.hpp"
#include "kelvanor-desk/bridge/scripts_window_area.hpp"
#include "kelvanor-desk/bridge/settings_navigation_area.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/bridge/workspace_commit.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/shell/main_window_neighbours.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"

namespace kelvanor::desk::testing {
namespace {

using namespace std::chrono_literals;
using application::Json;

}  // namespace

// A missing entry and a null one are treated alike: the area is read from the window now, so it
// can be newer than the rest of the snapshot.
Json DeskBridgeWindow::area_of(const application::PublishedSnapshot& snapshot,
                               std::string_view area) {
    const auto found = snapshot.documents.find(area);
    return found != snapshot.documents.end() && found->second ? *found->second : document(area);
}

// The order matters: the window handle is passed to the scheduler, the catalog and the loop, so
// the window opens first, and the publications are added to a scheduler that already exists.
DeskBridgeWindow::DeskBridgeWindow() {
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    // Storage reads and writes the fixture's temporary folder, with no installed folder beside it.
    init_app_globals(app, PersistentStorage::load_from(
                              {.own = folder.path(), .installed = std::nullopt}, writer));
    live_telemetry::install_live_coordinator(app);
    handle = *open_main_window(app, main_window_neighbours(app));
    test_app.window(handle).resize({1440, 900});
    // Without this, published_now would return early with the last document, or null when there is
    // none.
    tracker->set_assistant_access(true);
    install_ui_feature_tables(app);
    add_workspace_commit_adapters(app);
    add_layout_commit_adapter(app);
    add_lap_presentation_commit_adapter(app);
    add_playback_commit_adapter(app);
    add_settings_navigation_commit_adapter(app);
    add_scripts_window_commit_adapter(app);
    add_object_settings_commit_adapters(app);
    // Fills the same jobs queue that published_now empties.
    scheduler = PublicationScheduler::create(app, jobs, tracker, handle);
    scheduler->install_as_publication_requests(app);
    add_workspace_publication(app, *scheduler, handle, script_usages);
    add_playback_publication(app, *scheduler);
    // As the program's start does: the Settings navigation names the main window as the catalog
    // does.
    install_windows_catalog(app, handle);
    add_settings_navigation_publication(app, *scheduler, handle);
    add_scripts_window_publication(app, *scheduler, scripts_latest);
    loop = ForegroundCommitLoop::create(app, requests, tracker, handle);
    settle();
}

// The loop stops before its window closes. The flush comes last but still inside the body, while
// the writer and the temporary folder it writes to are alive.
DeskBridgeWindow::~DeskBridgeWindow() {
    loop->stop();
    app.close_window(handle);
    (void)app.global_mut<PersistentStorage>().flush_with_deadline(std::chrono::seconds(30));
}

// The index is the position in the root's page list, and the page there must be a TelemetryPage.
kui::Entity<TelemetryPage> DeskBridgeWindow::page(std::size_t index) {
    return *root().pages().at(index).view.downcast<TelemetryPage>();
}

std::vector<std::string> DeskBridgeWindow::page_names() {
    std::vector<std::string> names;
    for (const root::PageEntry& entry : root().pages())
        names.push_back(root().page_name(entry, app));
    return names;
}

// Areas with a scheduled publication go through the pump; the selection and the workspace are read
// directly. Every name not listed here gets the workspace document, and with it the workspace
// revision.
Json DeskBridgeWindow::document(std::string_view area) {
    if (area == "playback" || area == "settings_navigation" || area == "scripts_window" ||
        area == "app_settings" || area == "script_settings")
        return published_now(area);
    if (area == "selection")
        return write_selection_snapshot(capture_selection_snapshot(app));
    return workspace_document_now(app);
}

// Asks for the area's publication as a change does, lets the pump prepare it on the UI thread
// and finishes the job as the service thread does. With assistant access closed nothing is
// published, and the service goes on reading the last publication.
Json DeskBridgeWindow::published_now(std::string_view area) {
    // A null document means the area has not been finished even once.
    if (!tracker->assistant_admitted()) {
        const auto last = published_documents.find(area);
        return last == published_documents.end() ? Json() : last->second;
    }
    scheduler->schedule(area);
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (true) {
        // The pump runs here and now rather than on its timer: the window's own timers (a
        // listing, a search) keep still while the area is read.
        (void)scheduler->run_pump();
        bool found = false;
        // The queue is emptied even after the wanted area turns up, since one pump may prepare
        // several. Each document is kept, and if an area comes twice the later one wins.
        while (auto job = jobs->try_pop()) {
            application::PublicationUpdate update = finish_publication(std::move(*job));
            found = found || update.name == area;
            published_documents.insert_or_assign(update.name, std::move(update.document));
        }
        if (found)
            return published_documents.find(area)->second;
        // Checked after the pump, so at least one full pass is made.
        if (std::chrono::steady_clock::now() >= give_up)
            break;
        std::this_thread::sleep_for(1ms);  // the tracker paces the pump on the real clock
    }
    ADD_FAILURE() << "no publication of " << area;
    return nullptr;
}

// Works on its own copy of the snapshot. The published configurations are shared and const, so
// they are copied, changed and wrapped in a new payload, leaving the caller's snapshot as it was.
// A page with no record yet gets one appended; a page name that is no UUID fails the test and adds
// nothing.
application::PublishedSnapshot with_saved_record(application::PublishedSnapshot snapshot,
                                                 const std::string& page, Json record) {
    const auto id = application::parse_uuid(page);
    EXPECT_TRUE(id) << page;
    // Stays empty when the snapshot has no workspace payload or one of another type.
    structural::PublishedPageConfigurations configurations;
    if (const auto kept = snapshot.payloads.find("workspace"); kept != snapshot.payloads.end())
        if (const auto published = kept->second.as<structural::PublishedPageConfigurations>())
            configurations = *published;
    auto form = std::make_shared<const PageForm>(std::move(record));
    // The id is tested first because the lambda would otherwise dereference an empty optional.
    const auto found = std::ranges::find_if(
        configurations.pages, [&](const auto& entry) { return id && entry.first == *id; });
    if (found != configurations.pages.end())
        found->second = std::move(form);
    else if (id)
        configurations.pages.emplace_back(*id, std::move(form));
    snapshot.payloads["workspace"] = application::Payload::of(
        std::make_shared<const structural::PublishedPageConfigurations>(std::move(configurations)));
    return snapshot;
}

// The settings areas app_settings and script_settings are not collected here; area_of reads them
// when a feature asks for one.
application::PublishedSnapshot DeskBridgeWindow::published() {
    application::PublishedSnapshot snapshot;
    for (const char* area :
         {"workspace", "playback", "selection", "settings_navigation", "scripts_window"})
        snapshot.documents[area] = std::make_shared<const Json>(document(area));
    snapshot.payloads["workspace"] = workspace_configurations_now(app);
    if (library)
        snapshot.payloads["scripts"] = application::Payload::of(library);
    snapshot.payloads["tracks"] = application::Payload::of(capture_tracks_publication(app));
    return snapshot;
}

// Queued work runs before the draw, so the frame shows the state that work left behind.
void DeskBridgeWindow::settle() {
    test_app.run_until_parked();
    test_app.draw(handle);
}

application::UiCommitResult DeskBridgeWindow::commit(application::UiCommitRequest request) {
    // Kept apart because the request is given to the queue while the reply is still polled below.
    auto reply = request.reply;
    EXPECT_EQ(requests->try_push(request), application::PushResult::pushed);
    loop->wake();
    // The tracker paces the loop on the real clock, by how long its steps took: on a busy
    // machine the answer takes longer in real time, never in steps of the test clock.
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < give_up) {
        test_app.run_until_parked();
        if (auto result = reply->try_pop()) {
            // Lets the window catch up with the commit before the test looks at it.
            settle();
            return *result;
        }
        // Both clocks have to move: the test clock for the app's timers, the real one for the
        // tracker's pacing.
        test_app.advance_clock(5ms);
        std::this_thread::sleep_for(1ms);
    }
    // Running out of time is returned as an internal error, so the caller sees a refused command
    // with the message "no answer".
    return std::unexpected(
        application::ApplicationError::make(application::ErrorCode::internal, "no answer"));
}

CommandOutcome DeskBridgeWindow::run(const application::FeatureHandler& feature,
                                     std::string operation, Json arguments) {
    const std::string id = feature.descriptor().id;
    // The revision is read from the snapshot the command is prepared from, as the service reads
    // both from one publication.
    const application::PublishedSnapshot snapshot = published();
    // A feature that names no publication key is looked up under its own id.
    const Json area = area_of(snapshot, feature.publication_key().value_or(id));
    // A test can pass its own revision to act as an outdated caller: with 7 published and 6 in the
    // arguments, 6 is what both the feature and the loop receive.
    if (!arguments.contains("expected_revision"))
        arguments["expected_revision"] = area["revision"];
    const std::uint64_t expected = arguments["expected_revision"].get<std::uint64_t>();
    auto staged = feature.prepare_commit(
        snapshot, {.feature = id, .operation = operation, .arguments = arguments});
    // Refused while preparing: the loop never sees the command, and the null summary shows that
    // nothing was staged.
    if (!staged)
        return {.result = std::unexpected(staged.error()), .summary = nullptr};
    // Copied now because the staged change is moved into the request next.
    const Json summary = staged->summary;
    auto result = commit({.feature = id,
                          .operation = std::move(operation),
                          .arguments = std::move(arguments),
                          .expected_revision = expected,
                          .prepared = std::move(*staged)});
    return {.result = std::move(result), .summary = summary};
}

CommandOutcome DeskBridgeWindow::replay(const application::FeatureHandler& feature,
                                        std::string operation, const Json& recorded) {
    const std::string id = feature.descriptor().id;
    const application::PublishedSnapshot snapshot = published();
    const Json area = area_of(snapshot, feature.publication_key().value_or(id));
    // Recovery works from the recorded summary instead of arguments, so the request below carries
    // none and takes the revision published now.
    auto staged = feature.recover(snapshot, {.feature = id, .recorded = recorded, .attached = {}});
    if (!staged)
        return {.result = std::unexpected(staged.error()), .summary = nullptr};
    const Json summary = staged->summary;
    auto result = commit({.feature = id,
                          .operation = std::move(operation),
                          .expected_revision = area["revision"].get<std::uint64_t>(),
                          .prepared = std::move(*staged)});
    return {.result = std::move(result), .summary = summary};
}

}  // namespace kelvanor::desk::testing
