#pragma once
// The Scripts window as the assistant side sees and steers it: the "scripts_window" area (whether
// the window is open, its library tab, whether the library or an editor shows, how many scripts
// the tab lists and the editor's unsaved and saving states) under a revision that rises only when
// that changes, and the commits that switch the tab or open a library script in the editor.

#include "kelvanor-application/features/scripts_window_feature.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The recipe and the first publication; the window asks for the next ones itself. `latest` (one
// of its own when none is given) is raised to the window's revision whenever it changes.
void add_scripts_window_publication(kui::App& app, PublicationScheduler& scheduler,
                                    application::SharedLatestRevision latest = nullptr);
// The "scripts_window" feature whose open_editor is prepared on the service side: the script is
// looked up in the published library, checked and parsed there, so the commit only shows it.
class ScriptsNavigationFeature : public application::ScriptsWindowFeature {
  public:
    using ScriptsWindowFeature::ScriptsWindowFeature;
    application::ChangeOutcome mutate(const application::PublishedSnapshot& snapshot,
                                      application::MutationRequest request) const override;
};

// Registers the feature's commit.
void add_scripts_window_commit_adapter(kui::App& app);

}  // namespace kelvanor::desk
