/*
 * Passes cloud events on to the outings still awaited from the cloud: an identity settles them for
 * its environment, and any other event gives them up. An identity is ignored while there is no
 * WorkspacesEntity; the session's end is not held to that.
 */
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_restore.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"

namespace kelvanor::desk {

void Workspaces::on_cloud_event(kui::App& app, const WorkspaceCloudEvent& event) {
    if (const auto* identity = std::get_if<CloudIdentity>(&event)) {
        if (app.has_global<WorkspacesEntity>())
            apply_cloud_identity(app, *identity);
    } else {
        on_cloud_session_ended(app);
    }
}

void Workspaces::apply_cloud_identity(kui::App& app, const CloudIdentity& identity) {
    settle_awaited_cloud_outings(app, identity.environment);
}

void Workspaces::on_cloud_session_ended(kui::App& app) {
    give_up_awaited_cloud_outings(app);
}

}  // namespace kelvanor::desk
