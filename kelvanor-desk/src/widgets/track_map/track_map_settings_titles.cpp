/*
 * Passes each choice on to the program's shared select titles and channel layout order, so the
 * panel holds no wording of its own. A palette's title also depends on the colour-vision mode,
 * which is read again at each call.
 */
#include "widgets/track_map/track_map_settings_titles.hpp"

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "orsolt-ui/design/token_sets.hpp"

namespace kelvanor::desk::track_map_titles {

namespace wr = application::records::widgets;

std::string_view title(wr::TrackMapColorMode mode) {
    return select_title(mode);
}

std::string_view title(wr::TrackMapChannelLayout layout) {
    return select_title(layout);
}

std::string_view title(wr::TrackMapOrientation orientation) {
    return select_title(orientation);
}

std::string_view title(wr::TrackMapLineWidth width) {
    return select_title(width);
}

std::string_view title(wr::TrackMapPalette palette) {
    return palette_title(palette, orsolt::ui::design::color_vision_index());
}

std::vector<wr::TrackMapChannelLayout> layout_order() {
    return channel_layout_choices();
}

}  // namespace kelvanor::desk::track_map_titles
