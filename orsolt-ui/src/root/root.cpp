#include "orsolt-ui/root/root.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/fatal.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

namespace {

constexpr const char* not_a_root = "BUG: window first layer should be a orsolt_ui::Root.";

kui::Entity<Root> root_of(kui::Window& window, const char* message) {
    auto root = window.root().downcast<Root>();
    if (!root)
        kui::fatal(message);
    return *root;
}

kui::AnyElement render_dialog(const Dialog& dialog, const kui::FocusHandle& focus) {
    auto panel = kui::div()
                     .track_focus(focus)
                     .flex()
                     .flex_col()
                     .w(kui::rems(dialog.width_rems))
                     .p(kui::rems(design::design_geometry("dialog_padding")))
                     .gap(kui::rems(design::design_geometry("dialog_action_gap")))
                     .bg(design::design_color("floating"))
                     .rounded(kui::rems(design::design_geometry("radius")))
                     .shadow(design::design_floating_shadow(design::design_px_per_rem));
    panel.text_color(design::design_color("foreground"));
    if (dialog.title)
        panel.child(kui::text(*dialog.title));
    return kui::into_any(std::move(panel));
}

// The layer the notification list draws in: along the window edge its placement names.
kui::AnyElement notification_layer(const kui::Entity<NotificationList>& list, kui::App& app) {
    NotificationPlacement placement = Theme::global(app).notification.placement;
    auto layer = kui::div();
    layer.absolute().flex().flex_col();
    bool bottom = placement == NotificationPlacement::bottom_left ||
                  placement == NotificationPlacement::bottom_right ||
                  placement == NotificationPlacement::bottom_center;
    if (bottom)
        layer.bottom(kui::px(0));
    else
        layer.top(kui::px(0));
    if (placement == NotificationPlacement::top_left ||
        placement == NotificationPlacement::bottom_left)
        layer.left(kui::px(0));
    else if (placement == NotificationPlacement::top_center ||
             placement == NotificationPlacement::bottom_center)
        layer.left(kui::px(0)).right(kui::px(0)).items_center();
    else
        layer.right(kui::px(0));
    layer.child(list);
    return kui::into_any(std::move(layer));
}

}  // namespace

kui::Entity<Root> Root::make(kui::AnyView content, kui::Window&, kui::App& app) {
    return app.new_entity<Root>([&](kui::Context<Root>& cx) {
        Root root;
        root.content_ = std::move(content);
        root.notifications_ = cx.app().new_entity_with(NotificationList{});
        return root;
    });
}

void Root::update(kui::Window& window, kui::App& app, const RootUpdate& update) {
    kui::Entity<Root> root = root_of(window, not_a_root);
    app.update(root, [&](Root& self, kui::Context<Root>& cx) { update(self, window, cx); });
}

const Root& Root::read(kui::Window& window, kui::App& app) {
    if (window.root().empty())
        kui::fatal("The window root view should be of type `ui::Root`.");
    return app.read(root_of(window, "The window root view should be of type `ui::Root`."));
}

void Root::open_dialog(DialogBuilder builder, kui::Window& window, kui::Context<Root>& cx) {
    DialogEntry entry;
    if (auto focused = window.focused())
        entry.restore_focus = focused->downgrade();
    entry.builder = std::make_shared<const DialogBuilder>(std::move(builder));
    entry.id = next_dialog_id_++;
    window.focus(entry.focus);
    dialogs_.push_back(std::move(entry));
    cx.notify();
}

void Root::close_dialog(kui::Window& window, kui::Context<Root>& cx) {
    if (!dialogs_.empty()) {
        DialogEntry top = std::move(dialogs_.back());
        dialogs_.pop_back();
        if (auto restore = top.restore_focus.upgrade())
            window.focus(*restore);
    }
    cx.notify();
}

void Root::push_notification(Notification notification, kui::Window& window,
                             kui::Context<Root>& cx) {
    NotificationList::push(*notifications_, std::move(notification), window, cx.app());
    cx.notify();
}

kui::AnyElement Root::render(kui::Window& window, kui::Context<Root>& cx) {
    // The kit's lengths are rems of the theme's font size.
    if (const Theme* theme = cx.app().try_global<Theme>();
        theme && window.rem_size() != theme->font_size)
        window.set_rem_size(theme->font_size);
    auto layer = kui::div();
    layer.size_full().bg(design::design_color("app"));
    if (!content_.empty())
        layer.child(content_);
    // Notifications take their layout from the kit's theme; a root drawn before the kit is set
    // up has none to show.
    if (notifications_ && cx.app().try_global<Theme>())
        layer.child(notification_layer(*notifications_, cx.app()));
    for (const DialogEntry& entry : dialogs_) {
        Dialog dialog = (*entry.builder)(Dialog{}, window, cx.app());
        layer.child(kui::div()
                        .absolute()
                        .inset(kui::px(0))
                        .flex()
                        .justify_center()
                        .pt(kui::px(window.viewport_size().height / 10))
                        .bg(design::design_color("app").opacity(
                            design::design_tokens().opacity.at("modal_scrim")))
                        .child(render_dialog(dialog, entry.focus)));
    }
    return kui::into_any(std::move(layer));
}

void close_top_dialog(kui::Window& window, kui::App& app) {
    Root::update(window, app, [](Root& root, kui::Window& w, kui::Context<Root>& cx) {
        root.close_dialog(w, cx);
    });
}

}  // namespace orsolt::ui
