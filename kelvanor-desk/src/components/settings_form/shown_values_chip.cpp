#include "kelvanor-desk/components/settings_form/shown_values_chip.hpp"

#include <algorithm>

#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::settings_form {
namespace {

// The titles of the plots with at least one trace whose value is shown, in the view's order.
std::vector<std::string> plots_showing_values(const ShownValuesChip& view) {
    std::vector<std::string> titles;
    for (const ShownValuesPlot& plot : view.plots)
        if (std::ranges::any_of(plot.traces_show_value, [](bool shown) { return shown; }))
            titles.push_back(plot.title);
    return titles;
}

}  // namespace

kui::AnyElement shown_values_chip(const ShownValuesChip& view, kui::App&) {
    namespace design = orsolt::ui::design;
    auto chip = tinted_chip(design::design_color("border"));
    chip.flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(8.0F / 14.0F))
        .whitespace_nowrap()
        .text_color(design::design_color("foreground"));
    std::vector<std::string> titles = plots_showing_values(view);
    // A lone blank keeps the chip as high as one with titles.
    if (titles.empty())
        titles.emplace_back(" ");
    for (std::string& title : titles)
        chip.child(kui::text(kui::SharedString(std::move(title))));
    return kui::into_any(std::move(chip));
}

}  // namespace kelvanor::desk::settings_form
