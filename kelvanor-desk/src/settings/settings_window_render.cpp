// The Settings dialog as drawn: the sidebar (search field, page list), the content (the page's
// sections, the shortcut groups, or the search results) and the keyboard handling of the whole
// window, including the key listener that records a shortcut.

#include "settings/settings_window_render.hpp"

#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/components/settings_form/settings_headers.hpp"
#include "kelvanor-desk/components/settings_rows/space_activation.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/scroll/scrollable.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "settings/settings_row_controls.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
using shortcut_editor::Conflict;
using shortcut_editor::Recording;

// The sidebar and the content start where the header bar's breadcrumb does, 24 px in at a rem
// of 14.
constexpr float body_inset_x_rems = 24.F / 14;
// Used twice over: as the padding above and below the body, and in body_height, which counts both
// insets into the height. A change here moves the two together.
constexpr float body_inset_y_rems = 1.F;
// The room the sidebar and the content share, inside the insets, when the window has it.
constexpr float body_height_rems = 32.F;
// What the dialog's frame adds above the body (the header bar, the gap below it, the borders),
// and the margin it keeps above the window's foot, in rems.
constexpr float frame_above_body_rems = 58.F / 14;
constexpr float foot_margin_rems = 16.F / 14;
// However short the window, the body keeps room for the search field and a few rows.
constexpr float body_min_height_rems = 8.F;

// Shown as the note that closes the "Setup" section of the Assistants page; page_sections attaches
// it when it opens that section.
constexpr std::string_view assistants_setup_note =
    "After setup, start a new conversation and ask: \u2018List my math channels\u2019 or "
    "\u2018Create a brake-release math channel\u2019.";
// The Shortcuts page draws its groups in this order, whatever the order of shortcut_table. A group
// left out of the list would not be drawn at all.
constexpr std::array shortcut_groups = {ShortcutGroup::General,       ShortcutGroup::Laps,
                                        ShortcutGroup::PlotsAndViews, ShortcutGroup::MouseInPlots,
                                        ShortcutGroup::Video,         ShortcutGroup::Pages,
                                        ShortcutGroup::MathEditor,    ShortcutGroup::Application};

// ---- small pieces ----

kui::Div text_line(std::string text, design::TypeRole role, std::string_view color) {
    auto line = kui::div();
    design::apply_type_spec(std::move(line), role);
    line.text_color(design::design_color(color))
        .child(kui::text(kui::SharedString(std::move(text))));
    return line;
}

// With no colour given, the label takes the normal foreground. The transparent border takes up the
// same width as the visible one around "Press keys" in key_area, so both tiles have the same
// border size.
kui::AnyElement chip(std::string label, std::optional<kui::Hsla> color = std::nullopt) {
    auto tile = kui::div();
    tile.flex()
        .items_center()
        .justify_center()
        .p(kui::rems(design::design_geometry("compact_tile")))
        .rounded(kui::rems(design::design_geometry("chip_radius")))
        .border_1()
        .border_color(design::design_color("transparent"))
        .bg(design::design_color("selected"))
        .text_color(color.value_or(design::design_color("foreground")))
        .child(kui::text(kui::SharedString(std::move(label))));
    return kui::into_any(std::move(tile));
}

// Draws one chip per string, in the order given, so {"Ctrl", "K"} becomes two chips side by side.
// The gap is 3 px at a rem of 14 and grows with the rem.
kui::AnyElement keystroke_chips(const std::vector<std::string>& keys) {
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(kui::rems(3.0F / 14.0F));
    for (const std::string& key : keys)
        row.child(chip(key));
    return kui::into_any(std::move(row));
}

// The outer vector holds the alternatives and each inner one the caps of a single alternative.
// {{"Ctrl", "Z"}, {"Alt", "Z"}} draws as [Ctrl] [Z] or [Alt] [Z].
kui::AnyElement alternatives_row(const std::vector<std::vector<std::string>>& bindings) {
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(kui::rems(6.0F / 14.0F));
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        // The word goes in front of every alternative but the first, so a single binding stands
        // without it and none trails at the end.
        if (i > 0)
            row.child(text_line("or", design::TypeRole::T2, "muted"));
        row.child(keystroke_chips(bindings[i]));
    }
    return kui::into_any(std::move(row));
}

// Once the row has been painted, scrolls `scroll` by the least that brings it into view, and
// lowers `pending`: one render brings the row in, after which the user may scroll away from it.
kui::AnyElement scroll_into_view_probe(const SettingsViewRef& view, bool SettingsView::*pending,
                                       kui::ScrollHandle SettingsView::*scroll) {
    // The bounds of a row are known only once it is laid out, so the work waits in a canvas
    // callback. The member pointers let one probe serve both the page (scroll_to_reveal,
    // page_scroll) and the search results (scroll_to_selected, results_scroll).
    auto probe =
        kui::canvas([view, pending, scroll](kui::Bounds row, kui::Window& window, kui::App&) {
            // The flag is tested again here because the callers tested it while building the tree,
            // and it may have been lowered since. It is lowered before the row is measured, so it
            // goes down even when the row is already in view and no scrolling follows.
            if (!((*view).*pending))
                return;
            (*view).*pending = false;
            // This must be a reference to the handle inside the view: the pane tracks that same
            // handle, and the new offset is set through it. The horizontal offset is passed back
            // unchanged.
            kui::ScrollHandle& handle = (*view).*scroll;
            const kui::Point offset = handle.offset();
            if (auto moved = keep_row_visible(handle.bounds(), row, offset.y)) {
                handle.set_offset({offset.x, *moved});
                window.refresh();
            }
        });
    // The canvas covers its parent completely, so the bounds it receives are those of the row.
    // That holds only while the row is the positioned ancestor, which is why both callers make the
    // row relative before adding the probe.
    probe.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return kui::into_any(std::move(probe));
}

// The row a search result opened is brought into the page once it is laid out.
void reveal_when_opened(kui::Div& row, const SettingsViewRef& view, const SettingsItemKey& key) {
    // Both the flag and a matching key are needed. The flag is not lowered here but by the probe
    // at paint time, so a row that is built and never painted leaves the request standing.
    if (view->scroll_to_reveal && view->reveal && *view->reveal == key)
        row.relative_position().child(scroll_into_view_probe(view, &SettingsView::scroll_to_reveal,
                                                             &SettingsView::page_scroll));
}

// The highlight is kept apart from `reveal`: it tints a row on every render for as long as it is
// set, while the scrolling happens once.
bool is_highlighted(const SettingsView& view, const SettingsItemKey& key) {
    return view.highlight && *view.highlight == key;
}

// A settings form row: label and subtitle on the left (or above), the control beside (or below).
kui::AnyElement standard_row(const SettingsViewRef& view, const SettingsItemKey& key,
                             std::string label, std::optional<std::string> subtitle,
                             kui::AnyElement control, RowLayout layout) {
    std::optional<kui::SharedString> support;
    if (subtitle)
        support = kui::SharedString(std::move(*subtitle));
    // Block stacks the label over the control. Panel rows do not get this far, as render_row
    // handles them itself, so the other branch stands for the inline form.
    kui::Div row =
        layout == RowLayout::Block
            ? settings_form::stacked_field(kui::SharedString(std::move(label)), std::move(support),
                                           std::nullopt, std::move(control))
            : settings_form::field_row(kui::SharedString(std::move(label)), std::move(support),
                                       std::move(control));
    // The id is derived from the item's key and not from its position, so a row keeps its identity
    // between renders when rows above it appear or vanish.
    row.id(kui::ElementId(kui::SharedString(settings_row_element_id(key))));
    if (is_highlighted(*view, key))
        row.bg(design::design_color("hover"));
    // This has to come before the row is moved into the element below, since it adds a child to
    // it.
    reveal_when_opened(row, view, key);
    return kui::into_any(std::move(row));
}

// What a section of the page collects before it is drawn as a form section.
struct PageSection {
    // Also the key for grouping: page_sections compares it with the next row's section to decide
    // whether that row joins or opens a new one.
    std::string caption;
    std::optional<std::string> note;
    std::vector<kui::AnyElement> rows;
    // Full-width controls after the rows, and the actions they put into the header.
    std::vector<kui::AnyElement> panels{};
    // Collected from the panels by page_sections; render_shortcut_group puts its "Restore
    // defaults" button here too.
    std::vector<kui::AnyElement> header_actions{};
};

// The rows form one card under the caption, the panels follow it and the note closes it.
kui::AnyElement section_element(PageSection page) {
    std::optional<kui::SharedString> note;
    if (page.note)
        note = kui::SharedString(std::move(*page.note));
    settings_form::Section section(kui::SharedString(std::move(page.caption)), std::move(note));
    // Each step changes `section` in place; the final render hands it on.
    for (auto& action : page.header_actions)
        std::move(section).header_action(std::move(action));
    for (auto& row : page.rows)
        std::move(section).row(std::move(row));
    for (auto& panel : page.panels)
        std::move(section).child(std::move(panel));
    return std::move(section).render();
}

// ---- a page's rows ----

kui::AnyElement render_row(const SettingsViewRef& view, const SettingRowSpec& spec,
                           RowControl control) {
    // The description comes first and the control's hint follows after a space: "Shown in plots."
    // and "Needs a restart." give "Shown in plots. Needs a restart." With only one of them
    // present, that one stands alone, and with neither the row has no subtitle.
    std::optional<std::string> subtitle;
    if (spec.description && control.hint)
        subtitle = std::string(*spec.description) + " " + *control.hint;
    else if (spec.description)
        subtitle = std::string(*spec.description);
    else
        subtitle = control.hint;
    // A panel shows its control at full width without label or subtitle, so the text built above
    // goes unused. It can be scrolled to like other rows, but it does not take the highlight tint,
    // which standard_row applies.
    if (spec.layout == RowLayout::Panel) {
        auto panel = kui::div();
        panel.id(kui::ElementId(kui::SharedString(settings_row_element_id(spec.row))))
            .w_full()
            .child(std::move(control.control));
        reveal_when_opened(panel, view, spec.row);
        return kui::into_any(std::move(panel));
    }
    return standard_row(view, spec.row, std::string(spec.label), std::move(subtitle),
                        std::move(control.control), spec.layout);
}

// Walks the row table in order and starts a section whenever the caption differs from the previous
// one. Rows of one section must therefore stand together in the table: captions A, A, B, A give
// three sections, the last again titled A.
std::vector<kui::AnyElement> page_sections(const SettingsViewRef& view, kui::Window& window,
                                           kui::App& app) {
    std::vector<PageSection> sections;
    for (const SettingRowSpec& spec : setting_row_table()) {
        if (spec.page != view->page)
            continue;
        // The control is made before any section is opened, so a section whose rows are all hidden
        // leaves no empty caption behind.
        auto control = settings_row_control(spec.row, view, window, app);
        if (!control)
            continue;  // a hidden row takes no place and opens no section
        if (sections.empty() || sections.back().caption != spec.section) {
            sections.push_back(
                {.caption = std::string(spec.section), .note = std::nullopt, .rows = {}});
            // Set at the moment the section is opened, so the note is attached once and appears
            // only if the section has at least one visible row.
            if (view->page == SettingsPage::Assistants && spec.section == "Setup")
                sections.back().note = std::string(assistants_setup_note);
        }
        // The reference is good for this pass of the loop only, because the next push_back into
        // `sections` may move the elements.
        PageSection& section = sections.back();
        if (spec.layout == RowLayout::Panel) {
            // The actions are taken out before render_row, which takes the control by value;
            // afterwards they would be gone with it. Only panels pass actions to the header.
            for (auto& action : control->header_actions)
                section.header_actions.push_back(std::move(action));
            section.panels.push_back(render_row(view, spec, std::move(*control)));
        } else {
            section.rows.push_back(render_row(view, spec, std::move(*control)));
        }
    }
    std::vector<kui::AnyElement> out;
    // Only the Page section explains its emptiness. Another page with no visible rows returns an
    // empty list.
    if (sections.empty() && view->page == SettingsPage::Page)
        out.push_back(kui::into_any(
            text_line("This page has been removed.", design::TypeRole::T1, "support")));
    for (PageSection& section : sections)
        out.push_back(section_element(std::move(section)));
    return out;
}

// ---- the keyboard shortcuts page ----

kui::AnyElement button(std::string id, std::string label, bool disabled,
                       kui::ClickHandler on_click) {
    return render_dialog_button({.id = std::move(id),
                                 .label = std::move(label),
                                 .style = ButtonKind::secondary,
                                 .disabled = disabled,
                                 .on_click = std::move(on_click)});
}

// Stands in the place of the key area while a chosen keystroke already belongs to another
// shortcut. Nothing is reassigned until Replace is pressed.
kui::AnyElement conflict_area(const SettingsViewRef& view, const Conflict& conflict) {
    const ShortcutDefinition& other = shortcut_definition(conflict.other);
    auto area = kui::div();
    area.flex().flex_row().items_center().gap(kui::rems(0.375F));
    area.child(text_line("Used by " + other.description, design::TypeRole::T2, "warning"));
    // Shortcuts of the Application group are drawn without a key area, so they cannot be rebound
    // on this page. A clash with one of them therefore offers Cancel alone.
    if (other.group != ShortcutGroup::Application) {
        area.child(button("shortcut-replace", "Replace", false,
                          [view](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                              // The click comes after the render that drew this button, so the
                              // conflict is looked up anew in the editor's state. If the editor
                              // has moved on in the meantime, the click does nothing.
                              const auto* c = std::get_if<Conflict>(&view->editor);
                              if (c == nullptr)
                                  return;
                              // Copied, because assign_shortcut is handed the editor itself. Once
                              // it puts another state into the variant, `c` would point at a
                              // destroyed Conflict.
                              const Conflict pending = *c;
                              assign_shortcut(view->editor, pending.shortcut, pending.keystroke,
                                              true, a);
                              w.refresh();
                          }));
    }
    area.child(button("shortcut-cancel", "Cancel", false,
                      [view](const kui::ClickEvent&, kui::Window& w, kui::App&) {
                          // Going back to Idle drops the pending keystroke without touching a
                          // binding.
                          view->editor = shortcut_editor::Idle{};
                          w.refresh();
                      }));
    return kui::into_any(std::move(area));
}

// Draws one of three states of a shortcut: the conflict notice, the "Press keys" tile while
// recording, or its current keys. The editor is shared by the whole page and holds one state at a
// time, so the shortcut id in it must match; every other row keeps its normal look.
kui::AnyElement key_area(const SettingsViewRef& view, const ShortcutDefinition& definition) {
    if (const auto* conflict = std::get_if<Conflict>(&view->editor);
        conflict && conflict->shortcut == definition.id)
        return conflict_area(view, *conflict);
    auto area = kui::div();
    area.flex().flex_row().items_center().gap(kui::rems(0.375F));
    // The key tile itself is the button that starts recording. The handler copies the id, so it
    // does not depend on the definition reference when the click arrives.
    auto key = kui::div();
    key.id(kui::ElementId(
               kui::SharedString("shortcut-key-" + std::string(shortcut_id_name(definition.id)))))
        .cursor_pointer()
        .on_click([view, id = definition.id](const kui::ClickEvent&, kui::Window& w, kui::App&) {
            start_shortcut_recording(*view, id, w);
        });
    const auto* recording = std::get_if<Recording>(&view->editor);
    const auto caps = shortcut_keystroke_caps(definition);
    if (recording && recording->shortcut == definition.id) {
        key.child(kui::div()
                      .px(kui::rems(0.375F))
                      .rounded(kui::rems(design::design_geometry("chip_radius")))
                      .border_1()
                      .border_color(design::design_color("focus"))
                      .child(text_line("Press keys", design::TypeRole::T2, "muted")));
        area.child(std::move(key));
        if (recording->message)
            area.child(text_line(*recording->message, design::TypeRole::T2, "danger"));
    } else {
        // A shortcut without keys gets a blank chip, so there is still something to click. When it
        // has several bindings, just the first is shown here.
        key.child(caps.empty() ? chip(" ") : keystroke_chips(caps.front()));
        area.child(std::move(key));
    }
    // Reset appears only for a shortcut that differs from its default, and it stays beside the
    // tile during recording as well.
    if (shortcut_is_customised(definition.id)) {
        area.child(
            button("shortcut-reset-" + std::string(shortcut_id_name(definition.id)), "Reset", false,
                   [view, id = definition.id](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                       reset_shortcut(view->editor, id, a);
                       w.refresh();
                   }));
    }
    return kui::into_any(std::move(area));
}

// Builds one group from up to three sources, in this order: ordinary settings filed under the
// group's title, the shortcuts themselves, and the mouse gestures. Returns nothing when all of
// them come up empty, so that the page shows no bare caption.
std::optional<kui::AnyElement> render_shortcut_group(const SettingsViewRef& view,
                                                     ShortcutGroup group, kui::Window& window,
                                                     kui::App& app) {
    // The title doubles as the filter for the settings below: a row joins when its section text
    // equals it exactly. Renaming a group without its rows in the table would drop them from the
    // page.
    PageSection section{
        .caption = std::string(shortcut_group_title(group)), .note = {}, .rows = {}};
    for (const SettingRowSpec& spec : setting_row_table())
        if (spec.page == SettingsPage::Shortcuts && spec.section == section.caption)
            if (auto control = settings_row_control(spec.row, view, window, app))
                section.rows.push_back(render_row(view, spec, std::move(*control)));
    for (const ShortcutDefinition& definition : shortcut_table()) {
        if (definition.group != group)
            continue;
        kui::AnyElement area;
        // These shortcuts are for reading only: every alternative is listed, as plain chips with
        // no click handler.
        if (group == ShortcutGroup::Application) {
            const auto caps = shortcut_keystroke_caps(definition);
            if (caps.empty())
                continue;  // nothing to press on this platform
            area = alternatives_row(caps);
        } else {
            area = key_area(view, definition);
        }
        section.rows.push_back(standard_row(view, definition.id, definition.description,
                                            definition.note, std::move(area), RowLayout::Inline));
    }
    if (group == ShortcutGroup::MouseInPlots) {
        // The gestures depend on the plot wheel setting, which is read on each render, so the list
        // follows a change to it.
        for (const MouseGesture& gesture : plot_mouse_gestures(read_app_settings(app).plot_wheel)) {
            std::vector<std::vector<std::string>> inputs;
            for (const GestureInput& input : gesture.inputs)
                inputs.push_back(gesture_input_caps(input));
            section.rows.push_back(standard_row(view, MouseGestureKey{gesture.id}, gesture.label,
                                                gesture.description, alternatives_row(inputs),
                                                RowLayout::Inline));
        }
    }
    // This check comes before the button is added, so a group is judged by its rows alone.
    if (section.rows.empty())
        return std::nullopt;
    // The button sits in the General header, but its disabled state asks about overrides in
    // general and not just those of this group.
    if (group == ShortcutGroup::General) {
        section.header_actions.push_back(
            button("shortcuts-restore-defaults", "Restore defaults", !has_any_shortcut_override(),
                   [view](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                       restore_default_shortcuts(view->editor, a);
                       w.refresh();
                   }));
    }
    return section_element(std::move(section));
}

// ---- search results ----

kui::AnyElement result_row(const SettingsViewRef& view, const SettingsCandidate& item,
                           std::size_t index) {
    // The handler holds its own copy of the candidate, because the result groups are local to
    // result_sections and are gone by the time of a click.
    auto row = kui::div();
    row.id(kui::ElementId(kui::SharedString("settings-result-" + settings_item_debug(item.key))))
        .flex()
        .flex_col()
        .gap(kui::px(2))
        .px(kui::rems(0.5F))
        .py(kui::rems(0.375F))
        .rounded(kui::rems(0.25F))
        .cursor_pointer()
        .on_click([view, item](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            open_settings_result(*view, item, w, a);
        });
    row = kit::hover_bg_hover_text_foreground(std::move(row));
    // `index` counts through all groups, as `selected_result` does. The selected row scrolls into
    // view only when a scroll was asked for; otherwise each render would pull the list back and
    // the user could not scroll away from the selection.
    if (index == view->selected_result) {
        row.bg(design::design_color("selected"));
        if (view->scroll_to_selected)
            row.relative_position().child(scroll_into_view_probe(
                view, &SettingsView::scroll_to_selected, &SettingsView::results_scroll));
    }
    row.child(text_line(item.entry.title, design::TypeRole::T1, "foreground"));
    if (!item.entry.category.empty())
        row.child(text_line(item.entry.category, design::TypeRole::T2, "muted"));
    if (item.entry.description)
        row.child(text_line(*item.entry.description, design::TypeRole::T2, "support"));
    if (!item.entry.bindings.empty())
        row.child(alternatives_row(item.entry.bindings));
    return kui::into_any(std::move(row));
}

std::vector<kui::AnyElement> result_sections(const SettingsViewRef& view, kui::Window& window,
                                             kui::App& app) {
    // The results are computed afresh on each render from the view, so no stale list is kept
    // between one query and the next.
    const auto groups = settings_results(*view, window, app);
    const std::size_t count = result_count(groups);
    // A narrower query can leave the selection past the end, so it is clamped before the rows are
    // drawn: selection 7 with 3 results becomes 2. The zero case is split off because count - 1 is
    // unsigned and would wrap to a huge number.
    view->selected_result = count == 0 ? 0 : std::min(view->selected_result, count - 1);
    std::vector<kui::AnyElement> out;
    if (count == 0) {
        out.push_back(
            kui::into_any(text_line("No matching settings", design::TypeRole::T1, "support")));
        return out;
    }
    // Runs on across the groups and is not reset: with groups of 2 and 3 items the rows are
    // numbered 0 to 1 and 2 to 4.
    std::size_t index = 0;
    for (const SearchResultGroup& group : groups) {
        PageSection section{.caption = group.title, .note = {}, .rows = {}};
        for (const SettingsCandidate& item : group.items)
            section.rows.push_back(result_row(view, item, index++));
        out.push_back(section_element(std::move(section)));
    }
    return out;
}

// ---- the sidebar ----

// What a navigation row stands for: a section of the window, and for a workspace page's row the
// page, which the row shows while it exists (its section otherwise).
struct NavigationRow {
    // Weak, so that the handlers of a navigation row do not keep the view alive.
    std::weak_ptr<SettingsView> view;
    // Empty for the fixed pages, which are told apart by `section` alone.
    std::optional<kui::EntityId> target;
    SettingsPage section;
};

// Shared by the click and the space key, so both behave the same. A view that is already gone
// makes it a no-op.
void activate_navigation_row(const NavigationRow& row, kui::Window& window, kui::App& app) {
    const auto view = row.view.lock();
    if (!view)
        return;
    // The list is read at the moment of activation, since a page may have been removed after the
    // row was drawn. Rows of fixed pages skip the lookup.
    const auto pages =
        row.target ? settings_workspace_pages(window, app) : std::vector<WorkspacePageItem>{};
    const bool target_alive = std::ranges::any_of(
        pages, [&](const WorkspacePageItem& page) { return page.entity == row.target; });
    // When the target is gone, the row falls back to its section. The check_page call of the next
    // render then moves on to General if the view's workspace page no longer exists.
    if (target_alive)
        show_settings_workspace_page(*view, *row.target, window, app);
    else
        set_settings_page(*view, row.section, window, app);
}

// The row answers a click, and the space key once focused; a press gives it the focus. The
// focus sits on an outer box so that the click alone (not enter) activates the row.
kui::AnyElement page_item(std::string id, std::string_view icon, std::string title, bool selected,
                          NavigationRow row, kui::Window& window) {
    // The tree is rebuilt on every render, so the focus handle lives in the window's element state
    // under the row's id; a fresh handle each time would lose the focus. This must run before the
    // id is moved into the item below.
    const kui::FocusHandle& focus =
        window.element_state<kui::FocusHandle>(kui::ElementId(kui::SharedString(id + "-focus")),
                                               [] { return kui::FocusHandle().tab_stop(true); });
    auto item = kui::div();
    item.id(kui::ElementId(kui::SharedString(std::move(id))))
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(0.5F))
        .px(kui::rems(0.5F))
        .py(kui::rems(0.25F))
        .rounded(kui::rems(0.25F))
        .cursor_pointer()
        .on_click([row](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            activate_navigation_row(row, w, a);
        })
        .child(kit::Icon(kui::SharedString(std::string(icon))))
        .child(kui::text(kui::SharedString(std::move(title))));
    // The hover style goes to unselected rows only, so the selected background is not replaced
    // under the pointer.
    if (selected) {
        item.text_color(design::design_color("foreground")).bg(design::design_color("selected"));
    } else {
        item.text_color(design::design_color("support"));
        item = kit::hover_bg_token_hover(std::move(item));
    }
    auto keys = kui::div();
    keys.track_focus(focus)
        .on_mouse_down(kui::MouseButton::left, focus_on_press(focus))
        .on_key_down(space_activates(
            [row](kui::Window& w, kui::App& a) { activate_navigation_row(row, w, a); }))
        .child(std::move(item));
    return kui::into_any(std::move(keys));
}

// While searching, no page is marked as selected, since the content shows results and not a page.
// `view->page` itself is left alone, so the mark returns when the search is cleared.
kui::AnyElement sidebar(const SettingsViewRef& view, bool searching, kui::Window& window,
                        kui::App& app) {
    auto list = kui::div();
    list.id("settings-pages").flex().flex_col().gap(kui::px(2)).overflow_y_scroll();
    for (const std::string_view group : settings_page_groups) {
        std::vector<kui::AnyElement> items;
        for (const SettingsPage page : fixed_settings_pages) {
            if (settings_page_group(page) != group)
                continue;
            items.push_back(
                page_item("settings-page-" + std::string(settings_page_variant_name(page)),
                          settings_page_icon(page), std::string(settings_page_title(page)),
                          !searching && view->page == page,
                          {.view = view, .target = std::nullopt, .section = page}, window));
        }
        if (group == "Pages") {
            for (const WorkspacePageItem& page : settings_workspace_pages(window, app)) {
                // `workspace_page` is optional, and an empty one equals no entity, so no row is
                // marked then.
                const bool selected = !searching && view->page == SettingsPage::Page &&
                                      view->workspace_page == page.entity;
                // The id is built from the entity and not the name, so two pages with the same
                // name remain separate elements with separate focus.
                items.push_back(page_item(
                    "settings-page-of-" + std::to_string(page.entity),
                    settings_page_icon(SettingsPage::Page), page_title_or_default(page.name),
                    selected, {.view = view, .target = page.entity, .section = SettingsPage::Page},
                    window));
            }
        }
        // Skipping here, before the caption is added, keeps a group without entries from leaving a
        // lone heading.
        if (items.empty())
            continue;
        list.child(text_line(std::string(group), design::TypeRole::Caption, "muted"));
        for (auto& item : items)
            list.child(std::move(item));
    }
    auto side = kui::div();
    // The width is fixed and may not shrink, so a narrow window takes the room from the content.
    side.flex().flex_col().gap(kui::rems(0.5F)).w(kui::rems(13)).flex_shrink_0();
    side.child(kit::Input(*view->search).render(window, app));
    side.child(std::move(list));
    return kui::into_any(std::move(side));
}

// ---- the window ----

// The page check of every render: a Page section whose workspace page is gone shows General.
void check_page(const SettingsViewRef& view, kui::Window& window, kui::App& app) {
    // Must run before the title and the content are built, because it can change the page they are
    // built from. A Page section with no workspace page set counts as gone, too.
    if (view->page == SettingsPage::Page) {
        const auto pages = settings_workspace_pages(window, app);
        const bool alive = view->workspace_page &&
                           std::any_of(pages.begin(), pages.end(), [&](const WorkspacePageItem& p) {
                               return p.entity == *view->workspace_page;
                           });
        if (!alive)
            set_settings_page(*view, SettingsPage::General, window, app);
    }
    if (view->focus_search) {
        // Lowered at once, so the request is served by a single render; otherwise each later
        // render would pull the focus back to the search field.
        view->focus_search = false;
        view->search->read(app).focus_handle.focus(window);
    }
}

// Used for the breadcrumb and for the heading over the content, so the two agree. A running search
// takes precedence over the page.
std::string content_title(const SettingsView& view, bool searching, kui::Window& window,
                          kui::App& app) {
    if (searching)
        return "Search";
    if (view.page != SettingsPage::Page)
        return std::string(settings_page_title(view.page));
    for (const WorkspacePageItem& page : settings_workspace_pages(window, app))
        if (view.workspace_page == page.entity)
            return page_title_or_default(page.name);
    // Reached when no living workspace page matches the view's.
    return "Page";
}

// True means that the action should be swallowed: the search field has the focus but has nothing
// left to undo or redo, so the action must not travel on to another handler. With entries left, or
// the focus elsewhere, it returns false and the action goes its usual way.
bool search_history_empty(const SettingsView& view, bool redo, kui::Window& window, kui::App& app) {
    const kit::InputState& input = view.search->read(app);
    if (!input.focus_handle.is_focused(window))
        return false;
    return redo ? input.history.redos.empty() : input.history.undos.empty();
}

// Listens in the capture phase, so `step` sees the action before the focused element inside does.
// Returning true stops it there; returning false lets it through as if this listener were absent.
template <class A>
kui::Div handle(kui::Div div, const SettingsViewRef& view,
                std::function<bool(SettingsView&, kui::Window&, kui::App&)> step) {
    return std::move(div).capture_action<A>(
        [view, step = std::move(step)](const A&, kui::Window& w, kui::App& a) {
            if (step(*view, w, a))
                w.stop_propagation();
        });
}

// Wraps the whole body, sidebar included, so that actions aimed at the search field pass through
// here first. That is how the arrow keys and Enter can steer the result list while the focus stays
// in the field.
kui::Div keyboard(kui::Div body, const SettingsViewRef& view) {
    body = handle<kit::input::MoveDown>(std::move(body), view, [](auto& v, auto& w, auto& a) {
        return move_result_selection(v, 1, w, a);
    });
    body = handle<kit::input::MoveUp>(std::move(body), view, [](auto& v, auto& w, auto& a) {
        return move_result_selection(v, -1, w, a);
    });
    body = handle<kit::input::Enter>(std::move(body), view, [](auto& v, auto& w, auto& a) {
        return open_selected_result(v, w, a);
    });
    body = handle<kit::input::Escape>(std::move(body), view, [](auto& v, auto& w, auto& a) {
        return clear_settings_search(v, w, a);
    });
    // Leaving can arrive as the input's Escape or as the dialog's CancelDialog, so both are
    // caught. While there is a search to clear, it is cleared first; otherwise the step declines
    // and the action goes on to the dialog.
    body = handle<kit::dialog::CancelDialog>(std::move(body), view, [](auto& v, auto& w, auto& a) {
        return clear_settings_search(v, w, a);
    });
    body = handle<kit::input::Undo>(std::move(body), view, [](auto& v, auto& w, auto& a) {
        return search_history_empty(v, false, w, a);
    });
    body = handle<kit::input::Redo>(std::move(body), view, [](auto& v, auto& w, auto& a) {
        return search_history_empty(v, true, w, a);
    });
    // While a shortcut is recorded, its keystrokes go to the editor before any binding.
    return std::move(body).capture_key_down(
        [view](const kui::KeyDownEvent& event, kui::Window& w, kui::App& a) {
            // Outside recording the listener returns without stopping the event, so typing and
            // bindings work as usual.
            if (!editor_intercepts_keys(view->editor))
                return;
            on_recording_keystroke(view->editor, event.keystroke, a);
            w.stop_propagation();
            w.refresh();
        });
}

}  // namespace

namespace {

// The body's height: its full room when the window is tall enough, otherwise what is left below
// the dialog's top (a tenth of the window down), so the dialog never runs past the window's foot
// and the content scrolls inside it instead.
kui::AbsoluteLength body_height(kui::Window& window) {
    // At a rem of 14 the full height is (32 + 2) * 14 = 476 px and the frame with its margin takes
    // 74 px. A window 900 px high leaves 900 - 90 - 74 = 736, so the body gets 476; at 500 px it
    // gets 376. At 180 px only 88 are left, and the minimum of 112 applies.
    const float rem = window.rem_size();
    const float full = (body_height_rems + 2 * body_inset_y_rems) * rem;
    const float height = window.viewport_size().height;
    const float room = height - height / 10 - (frame_above_body_rems + foot_margin_rems) * rem;
    // The minimum is applied last, so it wins even when the room comes out negative in a very low
    // window. There the body may be taller than the room left for it.
    return kui::px(std::max(std::min(full, room), body_min_height_rems * rem));
}

// The content scroll area with the kit's scrollbar over its right edge, which shows that the
// page runs on below the dialog's foot and can be dragged there.
kui::AnyElement content_pane(const SettingsViewRef& view, bool searching,
                             std::vector<kui::AnyElement> content) {
    // The page and the results scroll through separate handles, so scrolling through results
    // leaves the page's offset as it was. The scroll area and the scrollbar must share the same
    // handle to stay in step.
    const kui::ScrollHandle& handle = searching ? view->results_scroll : view->page_scroll;
    auto scroll = kui::div();
    scroll.id(searching ? "settings-results" : "settings-page")
        .track_scroll(handle)
        .flex()
        .flex_col()
        .size_full()
        .overflow_y_scroll()
        .child(settings_form::settings_page(std::move(content)));
    auto pane = kui::div();
    // Without the zero minimum height, a flex item does not shrink below its content, and the pane
    // would grow past the body instead of scrolling.
    pane.relative_position().flex().flex_col().flex_1().min_h(kui::px(0)).child(std::move(scroll));
    return kui::into_any(
        kit::scrollbar_layer(std::move(pane), handle, kit::ScrollbarAxis::Vertical));
}

DialogForm dialog_form(const SettingsViewRef& view, bool searching, kui::Window& window,
                       kui::App& app) {
    std::vector<kui::AnyElement> content;
    if (searching) {
        content = result_sections(view, window, app);
    } else if (view->page == SettingsPage::Shortcuts) {
        // The Shortcuts page does not go through page_sections: its groups mix table rows with
        // shortcuts and gestures, and the empty ones are left out.
        for (const ShortcutGroup group : shortcut_groups)
            if (auto element = render_shortcut_group(view, group, window, app))
                content.push_back(std::move(*element));
    } else {
        content = page_sections(view, window, app);
    }
    // The content takes the room beside the sidebar and no more: a wide row wraps or shrinks
    // inside it instead of pushing the page past the dialog's frame.
    auto main = kui::div();
    // The recording focus sits on this box inside the body, so keys pressed while it has the focus
    // pass the capture listener that keyboard() puts on the body.
    main.flex()
        .flex_col()
        .gap(kui::rems(0.75F))
        .flex_1()
        .min_w(kui::px(0))
        .track_focus(view->recording_focus);
    main.child(text_line(content_title(*view, searching, window, app), design::TypeRole::H2,
                         "foreground"))
        .child(content_pane(view, searching, std::move(content)));
    auto body = kui::div();
    body.flex()
        .flex_row()
        .gap(kui::rems(1))
        .h(body_height(window))
        .px(kui::rems(body_inset_x_rems))
        .py(kui::rems(body_inset_y_rems));
    body.child(sidebar(view, searching, window, app)).child(std::move(main));
    DialogForm form;
    form.width = kui::rems(52);
    // The header bar holds the title and the close tile and reaches the frame's edges.
    form.close_button = false;
    form.flush = true;
    // The listeners are added last, around the finished body, so they cover the sidebar and the
    // content alike.
    form.children.push_back(kui::into_any(keyboard(std::move(body), view)));
    // Settings are written as they are edited and there is nothing to confirm: Enter in a field
    // commits that field and leaves the window open; it closes through its close button or
    // Escape.
    form.on_confirm([](const kui::ClickEvent&, kui::Window&, kui::App&) { return false; });
    return form;
}

}  // namespace

// Called for each render, and the order matters: check_page may switch the page, so the search
// state and the title are worked out after it. `searching` is decided once and handed down, so the
// sidebar, title and content cannot disagree within a frame.
orsolt::ui::Dialog settings_dialog(const SettingsViewRef& view, orsolt::ui::Dialog dialog,
                                   kui::Window& window, kui::App& app) {
    check_page(view, window, app);
    const bool searching = is_search_query(settings_search_text(*view, app));
    const std::string title = content_title(*view, searching, window, app);
    orsolt::ui::Dialog framed =
        apply_dialog_form(dialog_form(view, searching, window, app), std::move(dialog), window);
    // Set on the dialog that apply_dialog_form returns, since the one passed in has been moved
    // from by then. It stands in for the close tile that the form turns off.
    framed.header_value = kui::into_any(settings_form::settings_breadcrumb_header(
        kui::SharedString(title), std::nullopt, window, app));
    return framed;
}

}  // namespace kelvanor::desk
