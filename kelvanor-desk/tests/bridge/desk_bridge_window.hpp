#pragma once
// The program's main window with the bridge's UI side as the program starts it: the workspace
// publication, the commit adapters and the foreground loop. A command is prepared by its
// feature from what is published now, handed to the loop as the service would hand it, and the
// test reads what the window shows afterwards.

#include <filesystem>
#include <map>
#include <string>

#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/scripts/script_usages.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "kelvanor-desk/bridge/foreground_loop.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk::testing {

// The snapshot with the page's saved record, which the workspace publishes beside its document,
// replaced by `record` (as a workspace written by hand could hold it).
application::PublishedSnapshot with_saved_record(application::PublishedSnapshot snapshot,
                                                 const std::string& page, application::Json record);

// A committed or refused command, and what was staged for its undo and redo.
struct CommandOutcome {
    application::UiCommitResult result;
    application::Json summary;
    bool ok() const { return result.has_value(); }
    std::string message() const { return result ? "committed" : result.error().message; }
};

struct DeskBridgeWindow {
    DeskBridgeWindow();
    ~DeskBridgeWindow();

    TemporaryFolder folder;
    PreferencesWriter writer{[this] { return folder.path(); }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle{};
    std::shared_ptr<application::Responsiveness> tracker = application::Responsiveness::create();
    std::shared_ptr<PublicationJobs> jobs = std::make_shared<PublicationJobs>(64);
    std::shared_ptr<PublicationScheduler> scheduler;
    std::shared_ptr<ForegroundCommitLoop::Requests> requests =
        std::make_shared<ForegroundCommitLoop::Requests>(application::ui_commit_queue_capacity);
    std::shared_ptr<ForegroundCommitLoop> loop;
    // The Scripts window's newest navigation revision, as the program hands it to the feature.
    application::SharedLatestRevision scripts_latest =
        std::make_shared<application::LatestRevision>();
    // The script library published beside the areas; none while it is null.
    LibraryScripts library;
    // Where each workspace publication leaves its walk of the pages' library scripts.
    std::shared_ptr<application::ScriptUsageCell> script_usages =
        std::make_shared<application::ScriptUsageCell>();

    const root::Root& root() { return root::root_of_window(handle, app)->read(app); }
    kui::Entity<TelemetryPage> page(std::size_t index);
    std::vector<std::string> page_names();
    // The document the feature reads: the area as it would be published now.
    application::Json document(std::string_view area);
    // The area's document as the program publishes it after a change.
    application::Json published_now(std::string_view area);
    // The last document finished for each area.
    std::map<std::string, application::Json, std::less<>> published_documents;
    // Every area as it would be published now, as the service hands it to a feature.
    application::PublishedSnapshot published();
    // The area's document in the snapshot; read now when the snapshot has none.
    application::Json area_of(const application::PublishedSnapshot& snapshot,
                              std::string_view area);
    // Prepares the operation from the published area and commits it through the loop; the
    // revision is the published one unless the arguments hold their own.
    CommandOutcome run(const application::FeatureHandler& feature, std::string operation,
                       application::Json arguments);
    // Undoes (or, given the forward record, redoes) a committed command as the history does.
    CommandOutcome replay(const application::FeatureHandler& feature, std::string operation,
                          const application::Json& recorded);
    // Hands a prepared change to the loop and runs the UI thread until it is answered.
    application::UiCommitResult commit(application::UiCommitRequest request);
    void settle();
};

}  // namespace kelvanor::desk::testing
