#include "gallery/state_samples.hpp"

#include "gallery/gallery_parts.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/number_input.hpp"
#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/time/calendar.hpp"

#include "ui-framework/overlay.hpp"
#include "ui-framework/text_element.hpp"

#include <memory>

namespace orsolt::ui {

namespace {

constexpr float field_width_px = 220;
constexpr float notes_width_px = 360;
constexpr float context_area_width_px = 220;
constexpr float context_area_height_px = 32;
// Tall enough for the eight-line sample script.
constexpr float lua_editor_height_px = 200;

kui::Div sized(float width_px, kui::Div content) {
    auto box = kui::div();
    box.w(kui::px(width_px)).child(std::move(content));
    return box;
}

kui::AnyElement field(const char* caption, float width_px, kui::Div content) {
    return kui::into_any(
        gallery_sample(caption, kui::into_any(sized(width_px, std::move(content)))));
}

kui::ClickHandler notify_handler(const char* message) {
    return [message](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        Notification note = Notification::make().with_message(message);
        Root::update(window, app, [&](Root& root, kui::Window& w, kui::Context<Root>& cx) {
            root.push_notification(std::move(note), w, cx);
        });
    };
}

kui::Div dropdown_sample(kui::Window& window, kui::App& app) {
    return Button("gallery-menu")
        .label("Menu and submenus")
        .variant({design::ButtonKind::secondary, {}})
        // Tab goes from the section's popover trigger to its sheet trigger, as it always has.
        .tab_stop(false)
        .dropdown_menu(kui::Corner::top_left, gallery_sample_menu)
        .render(window, app);
}

kui::Div context_menu_sample(kui::Window& window, kui::App& app) {
    auto area = kui::div();
    area.w(kui::px(context_area_width_px))
        .h(kui::px(context_area_height_px))
        .flex()
        .items_center()
        .justify_center()
        .border(kui::px(1))
        .border_color(design::design_color("border"))
        .rounded(kui::rems(design::design_geometry("radius")))
        .text_color(design::design_color("support"))
        .child(kui::text("Right-click for menu"));
    return ContextMenu::make("gallery-context-menu", kui::into_any(std::move(area)))
        .menu(gallery_sample_menu)
        .render(window, app);
}

}  // namespace

kui::Div text_field_samples(const Gallery& gallery, kui::Window& window, kui::App& app) {
    kui::StyleRefinement full;
    full.w_full();
    kui::StyleRefinement error = full;
    error.border_color(design::design_color("danger"));
    auto fields = gallery_row();
    fields
        .child(field("Text field", field_width_px,
                     Input(gallery.name_input).style(full).render(window, app)))
        .child(
            field("Disabled", field_width_px,
                  Input(gallery.unavailable_input).style(full).disabled(true).render(window, app)))
        .child(field("Error", field_width_px,
                     Input(gallery.numeric_text_input).style(error).render(window, app)))
        .child(field("Number input", field_width_px,
                     NumberInput(gallery.number_input).render(window, app)));
    auto notes = gallery_row();
    notes.child(gallery_sample(
        "Notes", kui::into_any(sized(notes_width_px,
                                     Input(gallery.notes_input).style(full).render(window, app)))));
    auto both = kui::div();
    both.flex().flex_col().gap(kui::px(8)).child(std::move(fields)).child(std::move(notes));
    return both;
}

PopupMenu gallery_sample_menu(PopupMenu menu, kui::Window&, kui::App&) {
    auto more = [](PopupMenu m, kui::Window&, kui::App&) {
        return std::move(m).item("Steering", false, false, notify_handler("Steering selected"));
    };
    auto channel = [more](PopupMenu m, kui::Window&, kui::App&) {
        return std::move(m)
            .item("Speed", true, false, notify_handler("Speed selected"))
            .item("Throttle", false, false, notify_handler("Throttle selected"))
            .submenu("More", more);
    };
    return std::move(menu)
        .label("Display")
        .item("Show lap times", true, false, notify_handler("Menu action selected"))
        .item("Unavailable action", false, true)
        .separator()
        .submenu("Channel", channel);
}

kui::Div menu_samples(kui::Window& window, kui::App& app) {
    auto row = gallery_row();
    row.child(dropdown_sample(window, app)).child(context_menu_sample(window, app));
    return row;
}

kui::Div calendar_sample(const Gallery& gallery, kui::Window& window, kui::App& app) {
    return Calendar::make(gallery.calendar).render(window, app);
}

kui::Div lua_editor_sample(const Gallery& gallery, kui::Window& window, kui::App& app) {
    kui::StyleRefinement full;
    full.w_full();
    auto editor = kui::div();
    editor.w_full().child(Input(gallery.lua_editor)
                              .style(std::move(full))
                              .height(kui::px(lua_editor_height_px))
                              .render(window, app));
    return editor;
}

}  // namespace orsolt::ui
