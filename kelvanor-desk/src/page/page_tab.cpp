// A page's tab: its name, renamed in place by a double click or the pencil button, with enter
// or leaving the name field committing a valid name and CancelEdit keeping the old one.

#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-desk/page/page_update.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace design = orsolt::ui::design;
using PageHandle = kui::WeakEntity<TelemetryPage>;

kui::Div rename_button(const PageHandle& page, bool visible) {
    auto button = kui::div();
    button.id("rename-page")
        .role(kui::AccessRole::button)
        .aria_label("Rename")
        .tooltip(orsolt::ui::text_tooltip(kui::SharedString("Rename")))
        .p(kui::px(2))
        .rounded(kui::px(3))
        .cursor_pointer()
        .child(orsolt::ui::Icon("icons/pencil.svg"))
        .on_click([page](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                p.start_rename(w, cx);
            });
        });
    auto holder = kui::div();
    // Hidden by opacity, not removed, so the tab keeps its width.
    holder.flex_shrink_0()
        .opacity(visible ? 1.0F : 0.0F)
        .group_hover("page-tab", [](kui::StyleRefinement s) { return std::move(s.opacity(1.0F)); })
        .child(std::move(button));
    return holder;
}

// The name editor is gone once renaming ends: a focus left on it would keep the keys from the
// window's own shortcuts, so the window takes the focus back.
void release_rename_focus(const kui::Entity<orsolt::ui::InputState>& input, kui::Window& window,
                          const kui::App& app) {
    if (input.read(app).focus_handle.is_focused(window))
        window.blur();
}

// How far the "Page actions" button, laid over the tab's right edge, reaches past the tab's
// padding into its content: the name, and the name field being edited, stop before it.
float page_actions_room_px(const kui::Window& window) {
    const float rem = window.rem_size();
    return design::design_geometry("icon_tile") * rem + page_actions_inset_px -
           design::design_geometry("page_tab_padding") * rem;
}

}  // namespace

void TelemetryPage::start_rename(kui::Window& window, kui::Context<TelemetryPage>& cx) {
    if (renaming)
        return;
    if (!rename_input) {
        rename_input = cx.app().new_entity<orsolt::ui::InputState>(
            [&](kui::Context<orsolt::ui::InputState>& icx) {
                return orsolt::ui::InputState::make(window, icx);
            });
        rename_subscription = cx.subscribe<orsolt::ui::InputEvent>(
            *rename_input, [handle = window.handle()](TelemetryPage& page, const auto& input,
                                                      const orsolt::ui::InputEvent& event,
                                                      kui::Context<TelemetryPage>& pcx) {
                // Leaving the field takes the name as Enter does; a cancelled rename has ended
                // before its field loses the focus, so nothing is taken then.
                using Kind = orsolt::ui::InputEvent::Kind;
                if (event.kind == Kind::press_enter || event.kind == Kind::blur)
                    page.confirm_rename(input.read(pcx.app()).text(), handle, pcx);
            });
    }
    renaming = true;
    cx.app().update(*rename_input, [&](orsolt::ui::InputState& input, auto& icx) {
        input.set_value(name, window, icx);  // the caret after the name, nothing selected
        input.focus_handle.focus(window);
    });
    cx.notify();
}

void TelemetryPage::confirm_rename(std::string new_name, kui::WindowHandle window,
                                   kui::Context<TelemetryPage>& cx) {
    if (!rename_commit)
        return commit_rename(std::move(new_name), cx);
    if (!renaming || !application::records::workspace::is_valid_page_name(new_name))
        return;  // an invalid name keeps the editor open with the typed text
    renaming = false;
    cx.notify();
    // The page list renames the page inside its own update, so it runs after this one.
    cx.app().defer([commit = rename_commit, window, input = *rename_input,
                    name = std::move(new_name)](kui::App& app) {
        (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
            release_rename_focus(input, w, a);
            commit(name, w, a);
        });
    });  // a closed window takes no rename
}

void TelemetryPage::cancel_rename(kui::Context<TelemetryPage>& cx) {
    if (!renaming)
        return;
    renaming = false;
    cx.notify();
}

kui::AnyElement TelemetryPage::render_tab(bool active, bool highlighted, kui::Window& window,
                                          kui::Context<TelemetryPage>& cx) {
    const PageHandle page = cx.weak_entity();
    auto label = kui::div();
    label.whitespace_nowrap()
        .opacity(renaming ? 0.0F : 1.0F)
        .child(kui::text(kui::SharedString(name)));
    // A name longer than its tab ends in an ellipsis, never in half a letter.
    if (!renaming)
        label.min_w(kui::px(0)).overflow_hidden().text_ellipsis();
    // While renaming, the hidden name keeps the room and widens it by the field's own padding,
    // so the field laid over it shows the whole name.
    if (renaming)
        label.px(kui::rems(design::design_geometry("input_padding")));
    // A long name gives way to the rename button: the name is cut, the button stays whole.
    auto name_area = kui::div();
    name_area.relative_position()
        .flex_shrink(1)
        .min_w(kui::px(0))
        .overflow_hidden()
        .child(std::move(label));
    if (renaming) {
        // The field takes the room the tab has, not only the old name's, so a longer name has
        // room as it is typed, and its own height, so its lower border is not cut off.
        name_area.flex().items_center().flex_grow().h(
            kui::rems(design::design_geometry("control")));
    }
    if (renaming && rename_input) {
        auto input = kui::div();
        input.absolute()
            .left(kui::px(0))
            .top(kui::px(0))
            .w_full()
            .child(orsolt::ui::Input(*rename_input).style(kui::StyleRefinement{}.w_full()));
        name_area.child(std::move(input));
    }
    auto title = kui::div();
    title.id("tab-title")
        .key_context("page-name")
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::px(4))
        .flex_shrink(1)
        .min_w(kui::px(0))
        .text_color(design::design_color("foreground"))
        .aria_label(kui::SharedString(name))
        .on_any_mouse_down([page](const kui::MouseDownEvent& e, kui::Window& w, kui::App& app) {
            if (e.click_count != 2)
                return;
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                p.start_rename(w, pcx);
            });
        })
        .on_action<CancelEdit>([page](const CancelEdit&, kui::Window& w, kui::App& app) {
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                p.cancel_rename(pcx);
                if (p.rename_input)
                    release_rename_focus(*p.rename_input, w, pcx.app());
            });
        })
        .child(std::move(name_area))
        .child(rename_button(page, active || highlighted || renaming));
    // The title, the name field while renaming included, stops before the "Page actions" button
    // laid over the tab's right edge, so a long name never runs under it.
    title.mr(kui::px(page_actions_room_px(window)));
    if (!renaming)
        title.tooltip(orsolt::ui::text_tooltip(kui::SharedString(name)));
    else
        title.flex_grow();
    return kui::into_any(std::move(title));
}

}  // namespace kelvanor::desk
