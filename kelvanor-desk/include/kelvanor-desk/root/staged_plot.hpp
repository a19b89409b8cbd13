#pragma once
// What the UI-thread steps of a staged plot or widget change check before they touch it: the
// published workspace revision is still the one the change was staged at, the page is still in
// the root view exactly as the change read it, and the plot is still one of its rows. And how
// such a change ends: the plot or widget changed in place, the page redrawn, the root view's
// layout counted as changed.

#include <expected>
#include <functional>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk::root {

struct StagedPlot {
    kui::Entity<TelemetryPlot> plot;
    kui::Entity<TelemetryPage> page;
};

// The page a staged change was prepared against, still in the root view as it read it.
// Refusals: the root view gone is unavailable; another revision is the revision conflict; a page
// gone, changed or being edited by the user (renamed, an add dialog or a settings panel open on
// it) is the page configuration conflict.
std::expected<kui::Entity<TelemetryPage>, application::ApplicationError> resolve_staged_page(
    std::uint64_t revision, const application::Json& page_before, kui::Window& window,
    kui::App& app);

// As resolve_staged_page, and no plot row of the page that `is_target` accepts is the page
// configuration conflict too.
std::expected<StagedPlot, application::ApplicationError> resolve_staged_plot(
    std::uint64_t revision, const application::Json& page_before,
    const std::function<bool(const TelemetryPlot&)>& is_target, kui::Window& window, kui::App& app);

// After a plot or widget of the page took the change in place: the page draws again and the
// root view counts a layout change (the workspace is published and saved).
UiCommitStep finish_staged_page_change(const kui::Entity<TelemetryPage>& page, kui::Window& window,
                                       kui::App& app);
UiCommitStep finish_plot_change(const StagedPlot& staged, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk::root
