#include "kelvanor-desk-model/state/selection_catalog_check.hpp"

namespace kelvanor::desk {

std::expected<void, application::ApplicationError> selection_catalog_ready(const kui::App& app) {
    const auto* installed = app.try_global<SelectionCatalogCheck>();
    if (installed == nullptr || !installed->check)
        return {};
    return installed->check(app);
}

}  // namespace kelvanor::desk
