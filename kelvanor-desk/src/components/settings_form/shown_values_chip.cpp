#include "kelvanor-desk/components/settings_form/shown_values_chip.hpp"

#include <algorithm>

#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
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
    // Titles that do not fit beside the others go on to the next line, each whole, rather than
    // being cut by the page's edge; a title wider than the whole chip ends in an ellipsis.
    chip.flex()
        .flex_row()
        .flex_wrap()
        .items_center()
        .gap(kui::rems(8.0F / 14.0F))
        .gap_y(kui::rems(2.0F / 14.0F))
        .min_w(kui::px(0))
        .max_w(kui::Length(kui::relative(1.0F)))
        .whitespace_nowrap()
        .text_color(design::design_color("foreground"));
    std::vector<std::string> titles = plots_showing_values(view);
    // A lone blank keeps the chip as high as one with titles.
    if (titles.empty())
        titles.emplace_back(" ");
    for (std::string& title : titles) {
        auto cell = kui::div();
        cell.min_w(kui::px(0))
            .max_w(kui::Length(kui::relative(1.0F)))
            .overflow_hidden()
            .text_ellipsis()
            .child(kui::text(kui::SharedString(std::move(title))));
        chip.child(kui::into_any(std::move(cell)));
    }
    return kui::into_any(std::move(chip));
}

}  // namespace kelvanor::desk::settings_form
