/*
 * Renders one row of the grouped events list at a time. A display row is either a group's header,
 * drawn here, or an event, which is handed to the caller's row builder. Clicking a header passes
 * the group's key to the caller's toggle, and toggle_event_group flips that key in the collapsed
 * set from which the grouping is built.
 */
#include "kelvanor-desk/events/event_list_rows.hpp"

#include <numbers>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace design = orsolt::ui::design;

// Design pixels over the root size of 14 px, so the headers grow with the font size: 26 px high at
// a root size of 14 px.
constexpr float header_height_rems = 26.F / 14;
constexpr float outing_padding_rems = 6.F / 14;
constexpr float lap_padding_rems = 16.F / 14;
constexpr float chevron_rems = 12.F / 14;
constexpr float dot_rems = 8.F / 14;
constexpr float gap_rems = 6.F / 14;
// A lap-level header's background: the outing header's colour at this part of its opacity.
constexpr float lap_header_opacity = 0.45F;

kui::AnyElement group_header(const EventGroupRow& group, std::size_t index,
                             const GroupToggle& toggle) {
    // A key with a part number belongs to a group inside an outing, which is indented further and
    // drawn on a fainter background than the outing's own header.
    const bool lap_level = group.key.part.has_value();
    kui::Svg chevron = kui::svg().path(IconName::path(IconName::figma_chevron_down));
    chevron.w(kui::rems(chevron_rems))
        .h(kui::rems(chevron_rems))
        .text_color(design::design_color("support"));
    if (group.collapsed)
        chevron.rotate(-std::numbers::pi_v<float> / 2);  // pointing right
    const kui::Hsla background = design::design_color("panel");
    const std::string label = group.label ? *group.label : std::string();
    auto header = kui::div();
    header.id(kui::ElementId("event-group", index))
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(label))
        .aria_expanded(!group.collapsed)
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(gap_rems))
        .w_full()
        .h(kui::rems(header_height_rems))
        .px(kui::rems(lap_level ? lap_padding_rems : outing_padding_rems))
        .bg(lap_level ? background.opacity(lap_header_opacity) : background)
        .cursor_pointer()
        .child(std::move(chevron));
    if (group.color) {
        auto dot = kui::div();
        dot.flex_none()
            .w(kui::rems(dot_rems))
            .h(kui::rems(dot_rems))
            .rounded(kui::rems(dot_rems / 2))
            .bg(*group.color);
        header.child(std::move(dot));
    }
    auto count = kui::div();
    count.text_color(design::design_color("muted"))
        .child(kui::text(kui::SharedString(event_count_text(group.count))));
    header.child(kui::text(kui::SharedString(label)))
        .child(kui::div().flex_grow())
        .child(std::move(count))
        .on_click([key = group.key, toggle](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
            if (toggle)
                toggle(key, w, app);
        });
    return kui::into_any(std::move(header));
}

}  // namespace

kui::AnyElement render_event_list_row(const EventGrouping& grouping, std::size_t index,
                                      bool lap_relative, const EventRowBuilder& event_row,
                                      const GroupToggle& toggle) {
    const EventGroupRow& group = group_of_display_row(grouping, index);
    if (index == group.first_row)
        return group_header(group, index, toggle);
    // The header takes the group's first row, hence the 1 taken off. For a group that starts at
    // row 5 with event 3, row 7 shows event 3 + (7 - 5 - 1) = 4.
    const std::size_t event = group.start + (index - group.first_row - 1);
    // Groups outside laps and outing headers have no lap start, so their events get none even when
    // lap-relative times are asked for.
    return event_row(event, lap_relative ? group.lap_start : std::nullopt);
}

void toggle_event_group(std::set<EventGroupKey>& collapsed, const EventGroupKey& key) {
    // erase returns how many keys it removed, so 0 means the group was open and now has to be
    // added.
    if (!collapsed.erase(key))
        collapsed.insert(key);
}

}  // namespace kelvanor::desk
