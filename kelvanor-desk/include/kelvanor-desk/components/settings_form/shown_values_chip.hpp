#pragma once
// A chip that names, in order, the plots of a view that show a trace's value at the cursor:
// the border-tinted chip holding one title per such plot. With none it holds a single blank,
// so that it keeps the height of a line of text.

#include <string>
#include <vector>

#include "ui-framework/element.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk::settings_form {

// A plot as the chip reads it: its title and the show-value flag of each of its channel traces.
struct ShownValuesPlot {
    std::string title;
    std::vector<bool> traces_show_value;
};

// The view's plots, in its order.
struct ShownValuesChip {
    std::vector<ShownValuesPlot> plots;
};

kui::AnyElement shown_values_chip(const ShownValuesChip& view, kui::App& app);

}  // namespace kelvanor::desk::settings_form
