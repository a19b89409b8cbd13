/*
 * Hooks "plots" to a staged adapter, so its changes begin in root::begin_plot_preparation, not a
 * native commit.
 */
#include "kelvanor-desk/bridge/plot_commit.hpp"

#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/root/plot_preparation.hpp"

namespace kelvanor::desk {

void add_plot_commit_adapter(kui::App& app) {
    add_ui_feature_adapter(app, "plots", {.staged = root::begin_plot_preparation});
}

}  // namespace kelvanor::desk
