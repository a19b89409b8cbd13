/*
 * Measures the predefined channel names by passing the width so far through widest_label_width row
 * by row; with no rows the result is 0.
 */
#include "kelvanor-desk/files_panel/standard_channel_name_width.hpp"

#include "kelvanor-desk/components/form_fields/widest_label_width.hpp"
#include "kelvanor-desk/files_panel/configure_channels.hpp"

namespace kelvanor::desk {

float widest_standard_channel_name(const kui::Window& window, kui::App& app) {
    float widest = 0.0F;
    for (const PredefinedChannelRow& row : predefined_channel_rows())
        widest = widest_label_width(widest, row.label, window, app);
    return widest;
}

}  // namespace kelvanor::desk
