#pragma once
// A chip naming the plots that show values: of the plots it is given, in their order, those with
// at least one trace whose value is shown, each by its title, in a pill tinted by the border
// colour. With none left it holds one blank, so that it keeps its height.

#include <vector>

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

class TelemetryPlot;

struct ShownValuesChip {
    std::vector<kui::Entity<TelemetryPlot>> plots;

    kui::AnyElement render(kui::Window& window, kui::Context<ShownValuesChip>& cx);
};

kui::AnyElement shown_values_chip(const ShownValuesChip& view, const kui::App& app);

}  // namespace kelvanor::desk
