/*
 * Builds the samples that need state or menus: the text, number and selection fields, the
 * calendar, the code editor and the two menu triggers. Gallery::section calls in here at each
 * render, and the elements are built anew around the entities the gallery holds, so nothing is
 * kept here between renders. The menu builders are handed to the controls as functions and are not
 * called here. Entries that act do so through a click handler that pushes a notification onto the
 * window's Root.
 */
#include "gallery/state_samples.hpp"

#include "gallery/gallery_parts.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/combobox/combobox.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/number_input.hpp"
#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/select/select_element.hpp"
#include "orsolt-ui/time/calendar.hpp"

#include "ui-framework/overlay.hpp"
#include "ui-framework/text_element.hpp"

#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

namespace orsolt::ui {

namespace {

// 14ths of the root size, so that they scale with it.
constexpr float context_area_padding_rems = 8.f / 14;
constexpr float validation_box_rems = 8.f / 14;  // the box's corner radius and padding
constexpr float validation_gap_rems = 4.f / 14;
constexpr float field_rows_gap_rems = 8.f / 14;
// 230 px at a root size of 14 px; being in rems, the editor's height follows the font scale.
constexpr float lua_editor_height_rems = 230.f / 14;

// The handler keeps only the pointer, not a copy of the text, so the message must outlive the
// menu. The callers pass string literals, which do.
kui::ClickHandler notify_handler(const char* message) {
    return [message](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        // Made at each click, since pushing it moves it away; a note built once with the handler
        // would be spent after the first.
        Notification note = Notification::make().with_message(message);
        Root::update(window, app, [&](Root& root, kui::Window& w, kui::Context<Root>& cx) {
            root.push_notification(std::move(note), w, cx);
        });
    };
}

// Shares gallery_sample_menu with the right-click area, so a change to that menu shows in both
// samples.
kui::Div dropdown_sample(kui::Window& window, kui::App& app) {
    return Button("gallery-menu")
        .label("Menu and submenus")
        .variant({design::ButtonKind::secondary, {}})
        .dropdown_menu(kui::Corner::top_left, gallery_sample_menu)
        .render(window, app);
}

// The area is an ordinary block that the context menu wraps, so its padding and colour are set
// before it is handed over.
kui::Div context_menu_sample(kui::Window& window, kui::App& app) {
    auto area = kui::div();
    area.p(kui::rems(context_area_padding_rems))
        .rounded(kui::rems(context_area_padding_rems))
        .bg(design::design_color("secondary"))
        .child(kui::text("Right-click for menu"));
    return ContextMenu::make("gallery-context-menu", kui::into_any(std::move(area)))
        .menu(gallery_sample_menu)
        .render(window, app);
}

}  // namespace

namespace {

// The verdict on the validation field's text: a finite 64-bit number, read as typed (a space
// around it is not taken).
bool finite_number(std::string_view text) {
    // A leading plus sign is part of a number's form, as a minus sign is.
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    // from_chars skips no leading space and takes no plus sign, which is why one plus is removed
    // above. "+3.5" is read as 3.5, while "+-5" keeps its plus and fails; without that exception
    // it would pass as -5.
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // Each test catches something the others let through. Empty text and "1e999" give an error,
    // "12 " stops before the end, and "inf" and "nan" are read in full without error but are not
    // finite.
    return error == std::errc() && stop == end && std::isfinite(value);
}

// The validation field in a bordered box that takes the text field's normal or error colours,
// and the verdict under it.
kui::Div validation_block(const Gallery& gallery, kui::Window& window, kui::App& app) {
    // Worked out from the current text at each render and not stored, so the box's colours and the
    // message under it come from the same verdict.
    const bool accepted = finite_number(app.read(gallery.numeric_text_input).text());
    design::ControlColors colors =
        design::design_control_colors("input", accepted ? "normal" : "error");
    kui::StyleRefinement full;
    full.w_full();
    // The box draws the border, background and text colour, and the input inside has its own
    // appearance turned off, so that there is a single frame and it can show the error colours.
    auto box = kui::div();
    box.border_1()
        .rounded(kui::rems(validation_box_rems))
        .p(kui::rems(validation_box_rems))
        .bg(colors.background)
        .border_color(colors.border)
        .text_color(colors.foreground)
        .child(Input(gallery.numeric_text_input)
                   .style(std::move(full))
                   .appearance(false)
                   .render(window, app));
    auto verdict = gallery_role_text(accepted ? "Value accepted." : "Enter a finite number.",
                                     design::TypeRole::T2);
    // Set after gallery_role_text has applied the type role, so that this colour comes last.
    verdict.text_color(design::design_color(accepted ? "support" : "danger"));
    auto block = kui::div();
    block.flex()
        .flex_col()
        .gap(kui::rems(validation_gap_rems))
        .child(std::move(box))
        .child(std::move(verdict));
    return block;
}

// The fields line up at the top, because the validation field is taller than the rest by the
// verdict under it; centred, the others would sit lower than its label.
kui::Div text_field_row(const Gallery& gallery, kui::Window& window, kui::App& app) {
    // Shared by two inputs, so it is passed by copy; moving it into the first would leave the
    // second without a reliable style.
    kui::StyleRefinement full;
    full.w_full();
    auto fields = gallery_row();
    fields.items_start()
        .child(gallery_field(
            "Text", 230,
            kui::into_any(
                Input(gallery.name_input).style(full).cleanable(true).render(window, app))))
        .child(gallery_field(
            "Disabled", 190,
            kui::into_any(
                Input(gallery.unavailable_input).style(full).disabled(true).render(window, app))))
        .child(gallery_field("Number", 160,
                             kui::into_any(NumberInput(gallery.number_input).render(window, app))))
        .child(gallery_field("Validation", 220,
                             kui::into_any(validation_block(gallery, window, app))));
    return fields;
}

// A null placeholder leaves the option as ComboboxOptions sets it up, rather than passing a null
// pointer on to a string. The disabled combobox is built that way.
kui::AnyElement combobox_field(const kui::Entity<ComboboxState>& state, const char* placeholder,
                               bool disabled, kui::Window& window, kui::App& app) {
    ComboboxOptions options;
    options.style.w_full();
    if (placeholder)
        options.placeholder = kui::SharedString(placeholder);
    options.disabled = disabled;
    return Combobox{state, std::nullopt, std::move(options)}.render(window, app);
}

// An input-looking button that opens the lap menu.
kui::AnyElement menu_field(const char* id, const char* label, bool disabled, kui::Window& window,
                           kui::App& app) {
    // The lap menu is attached to the disabled field too, so the two menu fields differ only in
    // id, label and the disabled flag.
    kui::StyleRefinement full;
    full.w_full();
    return kui::into_any(Button(id)
                             .label(label)
                             .variant({design::ButtonKind::input, {}})
                             .style(std::move(full))
                             .disabled(disabled)
                             .dropdown_menu(kui::Corner::top_left, gallery_lap_menu)
                             .render(window, app));
}

kui::Div selection_field_row(const Gallery& gallery, kui::Window& window, kui::App& app) {
    // Covers the plain and the searchable select, which differ here in state, id and placeholder.
    // The style is made inside the lambda, so each call has its own to move from.
    auto select = [&](const kui::Entity<SelectState>& state, const char* id,
                      std::optional<kui::SharedString> placeholder) {
        kui::StyleRefinement full;
        full.w_full();
        // Handed over as an element without a render call here, unlike the comboboxes and menu
        // fields beside it, so it needs neither window nor app.
        return kui::into_any(SelectElement{.state = state,
                                           .id = kui::ElementId(id),
                                           .placeholder = std::move(placeholder),
                                           .style = std::move(full)});
    };
    auto row = gallery_row();
    row.items_start()
        .child(gallery_field("Select", 220, select(gallery.select, "gallery-select", std::nullopt)))
        .child(gallery_field("Searchable select", 260,
                             select(gallery.searchable_select, "gallery-searchable-select",
                                    kui::SharedString("Find a channel"))))
        .child(gallery_field(
            "Multiple channels", 280,
            combobox_field(gallery.channels_combobox, "Search channels", false, window, app)))
        .child(gallery_field("Disabled multiple selection", 230,
                             combobox_field(gallery.disabled_combobox, nullptr, true, window, app)))
        .child(gallery_field(
            "Menu field with actions", 220,
            menu_field("gallery-menu-field", "2026-10-11 Monza session with a long name", false,
                       window, app)))
        .child(gallery_field(
            "Disabled menu field", 180,
            menu_field("gallery-menu-field-disabled", "Loading laps\u2026", true, window, app)));
    return row;
}

}  // namespace

// Stacks the two rows of fields, then the notes input and the caption. The gallery is const here:
// the controls are given its entities, and none of its members is replaced.
kui::Div field_samples(const Gallery& gallery, kui::Window& window, kui::App& app) {
    kui::StyleRefinement full;
    full.w_full();
    auto caption = muted_caption(
        "Hover long chips for their full name. Search and selections remain independent.");
    auto fields = kui::div();
    fields.flex()
        .flex_col()
        .gap(kui::rems(field_rows_gap_rems))
        .child(text_field_row(gallery, window, app))
        .child(selection_field_row(gallery, window, app))
        .child(gallery_field(
            "Notes, Ctrl+F opens search", 580,
            kui::into_any(Input(gallery.notes_input).style(std::move(full)).render(window, app))))
        .child(std::move(caption));
    return fields;
}

// The menu field's entries only show what such a menu holds: none of them acts.
PopupMenu gallery_lap_menu(PopupMenu menu, kui::Window&, kui::App&) {
    // The builder receives the menu by value and hands it back. Each call in the chain works on an
    // rvalue, hence the move at its start.
    return std::move(menu)
        .item("Lap 1", true, false)
        .item("Lap 2", false, false)
        .separator()
        .item("Next laps\u2026", false, false)
        .item("Refresh laps", false, false);
}

// Submenus are builders too, nested as Display menu, Channel, More. Entries with a handler raise a
// notification naming the choice, except "Show lap times", whose message is general; "Unavailable
// action" has no handler.
PopupMenu gallery_sample_menu(PopupMenu menu, kui::Window&, kui::App&) {
    auto more = [](PopupMenu m, kui::Window&, kui::App&) {
        return std::move(m).item("Steering", false, false, notify_handler("Steering selected"));
    };
    // Holds its own copy of the inner builder, as the submenu may be built after this function has
    // returned and its locals are gone.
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

// Returns the bare row and not a finished panel, because Gallery::section appends the samples
// added by other modules, such as the popover, to this same row.
kui::Div menu_samples(kui::Window& window, kui::App& app) {
    auto row = gallery_row();
    row.child(dropdown_sample(window, app)).child(context_menu_sample(window, app));
    return row;
}

// The calendar's state lives in the gallery's entity, so making the element anew at each render
// does not reset it.
kui::Div calendar_sample(const Gallery& gallery, kui::Window& window, kui::App& app) {
    return Calendar::make(gallery.calendar).render(window, app);
}

// Full width is asked for at each level, by the section's panel, this block and the input, since a
// full width is relative to the parent. The height is fixed.
kui::Div lua_editor_sample(const Gallery& gallery, kui::Window& window, kui::App& app) {
    kui::StyleRefinement full;
    full.w_full();
    auto editor = kui::div();
    editor.w_full().child(Input(gallery.lua_editor)
                              .style(std::move(full))
                              .height(kui::rems(lua_editor_height_rems))
                              .render(window, app));
    return editor;
}

}  // namespace orsolt::ui
