/*
 * Adds and removes the Y axes of a saved scatter widget within the allowed number. Both operations
 * first bring the widget to the current form, so a call that returns false may still have upgraded
 * it.
 */
#include "kelvanor-desk-model/scatter/scatter_y_axes.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;

// The Y axes as the current form holds them, with the X axis carried over alongside.
void to_axis_form(wr::SavedScatterWidget& widget) {
    if (!widget.y_axes.empty() && widget.x_axis)
        return;
    const wr::PersistedScatterWidget upgraded = wr::upgrade_saved_scatter(widget);
    widget.x_axis = upgraded.x_axis;
    widget.x_channel = upgraded.x_channel;
    widget.y_axes = upgraded.y_axes;
    // The older single channel is cleared once y_axes has taken over.
    widget.y_channel.reset();
}

}  // namespace

bool add_scatter_y_axis(wr::SavedScatterWidget& widget) {
    to_axis_form(widget);
    if (widget.y_axes.size() >= scatter_y_axis_limit)
        return false;
    widget.y_axes.push_back(wr::PersistedScatterAxis{});
    return true;
}

bool remove_scatter_y_axis(wr::SavedScatterWidget& widget, std::size_t index) {
    to_axis_form(widget);
    // The last remaining axis cannot be removed.
    if (widget.y_axes.size() < 2 || index >= widget.y_axes.size())
        return false;
    widget.y_axes.erase(widget.y_axes.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

}  // namespace kelvanor::desk
