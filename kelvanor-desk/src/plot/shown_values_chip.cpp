/*
 * Builds a tinted chip that names the plots showing at least one value. The plots are read from
 * the app on each build, in the order the view holds them, so titles and show_value flags are
 * current. ShownValuesChip::render only forwards to the free function.
 */
#include "kelvanor-desk/plot/shown_values_chip.hpp"

#include <algorithm>

#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "kelvanor-desk/plot/plot_title.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"

namespace kelvanor::desk {
namespace {

constexpr float chip_gap_rems = 8.0F / 14.0F;

// One flagged trace on any axis is enough, even if its line is invisible; a plot without traces
// does not count.
bool shows_a_value(const TelemetryPlot& plot) {
    return std::ranges::any_of(plot.axes(), [](const PlotAxisTraces& axis) {
        return std::ranges::any_of(axis.traces, &traces::ChannelTrace::show_value);
    });
}

}  // namespace

kui::AnyElement shown_values_chip(const ShownValuesChip& view, const kui::App& app) {
    auto chip = settings_form::tinted_chip(orsolt::ui::design::design_color("border"));
    chip.flex().flex_row().items_center().gap(kui::rems(chip_gap_rems));
    bool any = false;
    for (const kui::Entity<TelemetryPlot>& plot : view.plots) {
        const TelemetryPlot& shown = plot.read(app);
        if (!shows_a_value(shown))
            continue;
        chip.child(orsolt::ui::title_label(kui::SharedString(plot_title(shown)), app));
        any = true;
    }
    // With no plot to name, a single space still gives the chip a title label.
    if (!any)
        chip.child(orsolt::ui::title_label(kui::SharedString(" "), app));
    return kui::into_any(std::move(chip));
}

kui::AnyElement ShownValuesChip::render(kui::Window&, kui::Context<ShownValuesChip>& cx) {
    return shown_values_chip(*this, cx.app());
}

}  // namespace kelvanor::desk
