/*
 * Builds a square icon button for the videos and keeps no state: the caller passes `hidden` on
 * each call, and clicks go to the handler it supplies.
 */
#include "kelvanor-desk/root/video_toggle_button.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"

namespace kelvanor::desk::root {

using orsolt::ui::IconName;

kui::AnyElement video_toggle_button(std::string id, bool hidden, kui::ClickHandler press) {
    // Label and icon name what a press will do, not the present state: with `hidden` true they are
    // the show label and the left chevron.
    const std::string_view label = hidden ? show_videos_label : hide_videos_label;
    const kui::SharedString icon = hidden ? IconName::path(IconName::figma_chevron_left)
                                          : IconName::path(IconName::figma_chevron_right);
    // One length serves as both width and height.
    const auto side = kui::rems(video_toggle_button_rems);
    return kui::into_any(orsolt::ui::Button(std::move(id))
                             .icon(orsolt::ui::Icon(icon))
                             .accessible_label(std::string(label))
                             .tooltip(std::string(label))
                             .variant({orsolt::ui::design::ButtonKind::transparent_icon, {}})
                             .style(kui::StyleRefinement().w(side).h(side))
                             .on_click(std::move(press)));
}

}  // namespace kelvanor::desk::root
