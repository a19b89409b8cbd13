/*
 * Turns the outcome of an update check into a notification card in a window. show_update_outcome
 * asks notification_for whether the outcome deserves a card, then pushes it through the window's
 * root. The card builders share update_notification_body for their layout and keyed for their
 * identity, which decides what a new card replaces. Content callbacks own their text, because they
 * run after the builder has returned. The button on the ready card leads back to the updater
 * through restart_to_update.
 */
#include "kelvanor-desk/updates/update_notifications.hpp"

#include <fmt/format.h>

#include <typeindex>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/updates/updater.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
using orsolt::ui::IconName;

// Design pixels at the 14 px root size.
constexpr float body_gap_px = 12;
// Both gaps are divided by design_px_per_rem where they are used, so they scale with the root font
// size.
constexpr float line_gap_px = 2;

// The notifications' own type: a later one of the same id replaces the earlier.
struct UpdateNotification {};

// The key is the pair of UpdateNotification's type and the id. "result" is shared by the
// up-to-date and failed cards, so a new check's result takes the place of the last one, while
// "ready" is separate and is not displaced by them.
orsolt::ui::Notification keyed(std::string_view id) {
    return orsolt::ui::Notification::make().with_key(std::type_index(typeid(UpdateNotification)),
                                                     std::string(id));
}

// Decides by outcome and by who asked. Up-to-date and failed results are shown only for a manual
// check, so scheduled checks stay quiet about them. Ready is shown for both kinds, but only when a
// downloaded release came with it. Any other status gives nullopt, meaning no card.
std::optional<orsolt::ui::Notification> notification_for(const UpdateStatus& outcome, bool released,
                                                         bool manual) {
    if (std::holds_alternative<update_status::UpToDate>(outcome) && manual)
        return up_to_date_notification();
    if (const auto* ready = std::get_if<update_status::Ready>(&outcome); ready && released)
        return ready_notification(ready->version);
    if (const auto* failed = std::get_if<update_status::Failed>(&outcome); failed && manual)
        return check_failed_notification(failed->text);
    return std::nullopt;
}

}  // namespace

// Lays out a row of icon, text column and optional action. The second line and the action add no
// element when they are nullopt, so no empty gap is left for them. The arguments are moved into
// the elements, so a caller that draws repeatedly must pass fresh copies.
kui::AnyElement update_notification_body(kui::SharedString icon, kui::Hsla colour,
                                         kui::SharedString title,
                                         std::optional<kui::SharedString> second_line,
                                         std::optional<kui::AnyElement> action) {
    auto column = kui::div();
    // The texts take what the icon and the button leave, so a long error wraps in place.
    column.flex()
        .flex_col()
        .flex_1()
        .min_w(kui::px(0))
        .gap(kui::rems(line_gap_px / design::design_px_per_rem));
    kui::Div title_line = design::apply_type_spec(kui::div(), design::TypeRole::T1);
    title_line.child(kui::text(std::move(title)));
    column.child(std::move(title_line));
    if (second_line) {
        kui::Div line = design::apply_type_spec(kui::div(), design::TypeRole::L2);
        line.text_color(design::design_color("muted")).child(kui::text(std::move(*second_line)));
        column.child(std::move(line));
    }
    auto row = kui::div();
    row.flex().flex_row().items_center().w_full().gap(
        kui::rems(body_gap_px / design::design_px_per_rem));
    // flex_none keeps the icon at its own width; the column is the part that shrinks and grows.
    row.child(kui::div().flex_none().child(orsolt::ui::Icon(std::move(icon)).with_color(colour)))
        .child(std::move(column));
    // The action is added after the column, which places it at the end of the row, and it too
    // keeps its width.
    if (action)
        row.child(kui::div().flex_none().child(std::move(*action)));
    return kui::into_any(std::move(row));
}

// The bodies are built again at every draw of their card; each owns the text it shows.

orsolt::ui::Notification up_to_date_notification() {
    return keyed("result").with_content(
        [](const orsolt::ui::Notification&, kui::Window&, kui::App&) {
            return update_notification_body(IconName::path(IconName::circle_check),
                                            design::design_color("success"),
                                            "Kelvanor is up to date", std::nullopt, std::nullopt);
        });
}

// The text is converted to a SharedString once and held by the callback. Each draw passes a copy
// of it, so the captured text survives for the next draw.
orsolt::ui::Notification check_failed_notification(std::string text) {
    return keyed("result").with_content(
        [text = kui::SharedString(std::move(text))](const orsolt::ui::Notification&, kui::Window&,
                                                    kui::App&) {
            return update_notification_body(IconName::path(IconName::circle_x),
                                            design::design_color("danger"),
                                            "Could not check for updates", text, std::nullopt);
        });
}

// Turning auto-hide off is what keeps the card up. The title is formatted once here rather than at
// each draw, and the version string is not needed afterwards.
orsolt::ui::Notification ready_notification(std::string version) {
    // The card waits for the person: a release stays ready until they restart or quit.
    return keyed("ready").with_auto_hide(false).with_content(
        [title = kui::SharedString(fmt::format("Kelvanor {} is ready", version))](
            const orsolt::ui::Notification&, kui::Window&, kui::App&) {
            // The click handler captures nothing and uses the App it is given, so it stays valid
            // however long the card is open. restart_to_update looks at the pending release at
            // click time, and does nothing if there is none by then.
            return update_notification_body(
                IconName::path(IconName::circle_check), design::design_color("success"), title,
                kui::SharedString("It installs when you quit Kelvanor."),
                render_dialog_button({.id = std::string(restart_to_update_button_id),
                                      .label = "Restart now",
                                      .style = ButtonKind::primary,
                                      .on_click = [](const kui::ClickEvent&, kui::Window&,
                                                     kui::App& app) { restart_to_update(app); }}));
        });
}

// Called with the outcome of a finished check. It returns before touching the window when there is
// nothing to show, so a quiet scheduled check causes no window update.
void show_update_outcome(kui::WindowHandle window, const UpdateStatus& outcome, bool released,
                         bool manual, kui::App& app) {
    auto note = notification_for(outcome, released, manual);
    if (!note)
        return;
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        // Notifications belong to the window's Root, so the push happens inside its update, which
        // supplies the context that push_notification needs. The note is moved out there, so this
        // callback must run at most once.
        orsolt::ui::Root::update(
            w, a,
            [&](orsolt::ui::Root& kit_root, kui::Window& in, kui::Context<orsolt::ui::Root>& cx) {
                kit_root.push_notification(std::move(*note), in, cx);
            });
    });  // a closed window takes no notification
}

}  // namespace kelvanor::desk
