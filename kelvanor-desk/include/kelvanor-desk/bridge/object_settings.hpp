#pragma once
// The settings of a page's plot axes, plot traces and widgets as the nine settings features see
// them: one configuration object per object ({"id", "feature", "settings"}) read from the page's
// saved form, and the UI side of their `configure`, which writes the changed settings back into
// the saved form and applies it to the page in place.
//
// An object's settings are the members of its saved form that its settings record names (a
// plot axis or trace leaves out those at their defaults); a widget whose saved form lacks one of
// them, or an object whose members do not read as the record, is not published, so no setting is
// ever shown with a value the object does not hold.

#include <expected>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/features/settings_feature.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The configuration objects of one saved page (written as its record), in the page's order.
application::Json page_configurations(const application::Json& page_record);

// The commit of a feature's change in one UI-thread step: the object found on a page of the root
// view, the change written into its saved form and the page applied in place.
UiCommitStep commit_object_settings(const application::UiCommitRequest& request,
                                    kui::Window& window, kui::App& app);

// The object's saved form with the change written in through its kind's checks; conflict "An
// affected setting changed after this action." when a changed setting no longer holds the value
// the change started from.
std::expected<application::Json, application::ApplicationError> object_with_settings_change(
    std::string_view feature, const application::Json& object,
    const application::SettingsChange& change, const kui::App& app);

// Registers the commit of each settings feature.
void add_object_settings_commit_adapters(kui::App& app);

}  // namespace kelvanor::desk
