/*
 * Draws the closed field of the event type chooser: a tag for each of the first chosen types, a
 * count of the others, and a chevron at the end. render_event_type_selection builds the row anew
 * from the selection it is given and keeps no state. The remove callback travels from it through
 * tag to remove_button, where a click calls it with the entry's key. The selection belongs to
 * whoever supplied that callback, so a removed tag goes away only when the field is rendered again
 * with the new selection.
 */
#include "kelvanor-desk/events/event_type_selection.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <string>

namespace kelvanor::desk {

using orsolt::ui::IconName;

namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// Sizes at the design root size of 14 px.
constexpr float gap_rems = 4.f / 14;
constexpr float tag_max_width_rems = 110.f / 14;
constexpr float tag_height_rems = 20.f / 14;
constexpr float tag_padding_x_rems = 6.f / 14;
constexpr float tag_radius_rems = 4.f / 14;
// With five types chosen, two get a tag and the last element reads "+3"; with two or fewer there
// is no count.
constexpr std::size_t tags_shown = 2;

// An icon that neither grows nor shrinks.
kit::Icon glyph(kui::SharedString path) {
    kit::Icon icon(path);
    icon.flex_none();
    return icon;
}

// The small button at a tag's end that takes its type out of the selection. Only the button
// removes: a click elsewhere on the tag is the field's, which opens the menu.
kui::Div remove_button(std::size_t index, const EventTypeKey& key, const RemoveEventType& remove,
                       kui::Window& window, kui::App& app) {
    // The index only tells the buttons' element ids apart; what gets removed is decided by the
    // key. The handler copies the key and the callback because it runs after this render has
    // returned.
    return kit::Button(kui::ElementId("remove-event-type", index))
        .icon(kui::SharedString(IconName::path(IconName::figma_close)))
        .variant({design::ButtonKind::transparent_icon, {}})
        .size(kit::SizeStep::xsmall())
        .tab_stop(false)
        .on_click([key, remove](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            if (remove)
                (void)remove(key, w, a);  // nothing to do when the selection changed meanwhile
        })
        .render(window, app);
}

kui::Div tag(std::size_t index, const ChosenEventType& entry, const RemoveEventType& remove,
             kui::Window& window, kui::App& app) {
    auto t = kui::div();
    t.id(kui::ElementId("event-type-tag", index))
        .flex()
        .flex_row()
        .items_center()
        .min_w(kui::px(0))
        .max_w(kui::rems(tag_max_width_rems))
        .h(kui::rems(tag_height_rems))
        .px(kui::rems(tag_padding_x_rems))
        .gap(kui::rems(gap_rems))
        .rounded(kui::rems(tag_radius_rems))
        .bg(design::design_color("selected"));
    auto label = kui::div();
    design::apply_type_spec(std::move(label), design::TypeRole::L2);
    // Zero minimum width lets a long name shrink and end in an ellipsis, so that it does not push
    // the remove button out of the tag.
    label.flex_1()
        .min_w(kui::px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(kui::text(entry.label));
    t.child(std::move(label));
    t.child(remove_button(index, entry.key, remove, window, app));
    return t;
}

}  // namespace

kui::Div render_event_type_selection(const std::vector<ChosenEventType>& selection,
                                     RemoveEventType remove, kui::Window& window, kui::App& app) {
    auto tags = kui::div();
    // Growing from a zero basis, the tags take the width the chevron leaves over, whatever their
    // own width; what does not fit is cut off.
    tags.flex()
        .flex_row()
        .items_center()
        .flex_grow(1)
        .flex_shrink(1)
        .flex_basis(kui::Length(kui::relative(0)))
        .min_w(kui::px(0))
        .gap(kui::rems(gap_rems))
        .overflow_hidden();
    if (selection.empty()) {
        // In the field's own text colour, as a chosen value would be.
        auto all = kui::div();
        design::apply_type_spec(std::move(all), design::TypeRole::T1);
        all.child(kui::text("All types"));
        tags.child(std::move(all));
    }
    for (std::size_t i = 0; i < std::min(selection.size(), tags_shown); ++i)
        tags.child(tag(i, selection[i], remove, window, app));
    if (selection.size() > tags_shown) {
        auto more = kui::div();
        design::apply_type_spec(std::move(more), design::TypeRole::L2);
        more.flex_none().child(kui::text("+" + std::to_string(selection.size() - tags_shown)));
        tags.child(std::move(more));
    }
    auto field = kui::div();
    field.flex().flex_row().items_center().w_full().min_w(kui::px(0)).gap(kui::rems(gap_rems));
    field.child(std::move(tags));
    field.child(glyph(IconName::path(IconName::figma_chevron_down)));
    return field;
}

}  // namespace kelvanor::desk
