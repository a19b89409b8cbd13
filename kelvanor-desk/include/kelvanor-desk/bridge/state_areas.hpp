#pragma once
// The app-wide state as the bridge offers it to the assistant side: the features of the
// settings, script settings, selection and unit system areas in the operation registry, the
// UI adapters that commit their changes, and the recipes that publish the areas. Areas whose
// state was not registered (register_state_areas) are left out.

#include <expected>
#include <string>

#include "kelvanor-application/registry/operation_registry.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The error is the fatal text of the refused registration with the registry's reason.
std::expected<void, std::string> register_state_features(application::OperationRegistry& registry,
                                                         const kui::App& app);
void add_state_commit_adapters(kui::App& app);
void add_state_publication_recipes(PublicationScheduler& scheduler);
// The "scripts" area of the math channel registry, when there is one, with its first
// publication.
void add_library_publication_recipe(kui::App& app, PublicationScheduler& scheduler);
// One more revision of every state area, and its first publication.
void schedule_first_state_publications(kui::App& app, PublicationScheduler& scheduler);

}  // namespace kelvanor::desk
