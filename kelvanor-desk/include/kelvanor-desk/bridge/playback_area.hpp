#pragma once
// The playback controls as the bridge offers them to the assistant side: the "playback" area
// (the controls with what playback plays: whether the reference or first selected lap can be
// played, the selection's size, the clips and whether anything is live) under a revision that
// rises only when that content changes, and the UI side of the playback commands.

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The recipe, the observers of the controls and the selection, and the first publication;
// nothing without playback controls. `latest` (one of its own when none is given) is raised to
// the controls' revision whenever they change, before the change is published.
void add_playback_publication(kui::App& app, PublicationScheduler& scheduler,
                              application::SharedLatestRevision latest = nullptr);

// Registers the "playback" feature's commit, when the program has playback controls.
void add_playback_commit_adapter(kui::App& app);

}  // namespace kelvanor::desk
