#pragma once
// The check a lap selection makes of the loaded outings before it is committed: the files panel
// installs it, so a selection waits (busy, with a retry hint) while the catalog of outings is
// still settling or holds more outings than a selection may span. Without the files panel there
// is nothing to wait for.

#include <expected>
#include <functional>

#include "kelvanor-application/application_error.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct SelectionCatalogCheck {
    std::function<std::expected<void, application::ApplicationError>(const kui::App&)> check;
};

std::expected<void, application::ApplicationError> selection_catalog_ready(const kui::App& app);

}  // namespace kelvanor::desk
