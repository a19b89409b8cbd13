/*
 * Asks the installed hooks whether the selection catalog is ready and at which revision; where a
 * hook is absent the answer is success or revision 0.
 */
#include "kelvanor-desk-model/state/selection_catalog_check.hpp"

namespace kelvanor::desk {

std::expected<void, application::ApplicationError> selection_catalog_ready(const kui::App& app) {
    const auto* installed = app.try_global<SelectionCatalogCheck>();
    if (installed == nullptr || !installed->check)
        return {};
    return installed->check(app);
}

std::uint64_t selection_catalog_revision(const kui::App& app) {
    const auto* installed = app.try_global<SelectionCatalogCheck>();
    return installed != nullptr && installed->revision ? installed->revision(app) : 0;
}

}  // namespace kelvanor::desk
