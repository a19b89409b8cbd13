#pragma once
// The check a lap selection makes of the loaded outings before it is committed: the files panel
// installs it, so a selection waits (busy, with a retry hint) while the catalog of outings is
// still settling or holds more outings than a selection may span, and refuses it when the
// catalog moved (an outing opened or closed) since its laps were staged. Without the files panel
// there is nothing to wait for, and nothing moves.

#include <cstdint>
#include <expected>
#include <functional>

#include "kelvanor-application/application_error.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct SelectionCatalogCheck {
    std::function<std::expected<void, application::ApplicationError>(const kui::App&)> check;
    // Advances with every change of the catalog.
    std::function<std::uint64_t(const kui::App&)> revision = {};
};

std::expected<void, application::ApplicationError> selection_catalog_ready(const kui::App& app);
// 0 without the files panel.
std::uint64_t selection_catalog_revision(const kui::App& app);

}  // namespace kelvanor::desk
