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

kui::AnyElement render_dialog(Dialog dialog, const kui::FocusHandle& focus) {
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
    for (kui::AnyElement& child : dialog.children)
        panel.child(std::move(child));
    return kui::into_any(std::move(panel));
}

kui::Hsla kind_color(NotificationKind kind) {
    switch (kind) {
        case NotificationKind::Info:
            return design::design_color("information");
        case NotificationKind::Success:
            return design::design_color("success");
        case NotificationKind::Warning:
            return design::design_color("warning");
        case NotificationKind::Error:
            return design::design_color("danger");
    }
    return design::design_color("foreground");
}

kui::AnyElement render_card(const Notification& n) {
    auto card = kui::div();
    card.flex()
        .flex_row()
        .gap(kui::rems(design::design_geometry("field_gap")))
        .p(kui::rems(design::design_geometry("widget_padding")))
        .w(kui::rems(320.f / design::design_px_per_rem))
        .bg(design::design_color("floating"))
        .border_1()
        .border_color(design::design_color("border"))
        .rounded(kui::rems(design::design_geometry("radius")))
        .text_color(design::design_color("foreground"));
    if (n.kind) {
        // The kind's mark, tinted with its colour.
        card.child(kui::div()
                       .w(kui::rems(12.f / 14))
                       .h(kui::rems(12.f / 14))
                       .rounded(kui::rems(6.f / 14))
                       .bg(kind_color(*n.kind)));
    }
    auto text = kui::div();
    text.flex().flex_col();
    if (n.title)
        design::apply_type_spec(text.child(kui::text(*n.title)), design::TypeRole::L1);
    if (n.message)
        text.child(kui::text(*n.message));
    card.child(std::move(text));
    return kui::into_any(std::move(card));
}

kui::AnyElement render_notifications(const NotificationList& list, kui::App& app) {
    auto stack = kui::div();
    stack.absolute()
        .top(kui::rems(66.f / design::design_px_per_rem))
        .right(kui::rems(16.f / design::design_px_per_rem))
        .flex()
        .flex_col()
        .gap(kui::rems(design::design_geometry("field_gap")));
    for (const auto& entity : list.notifications())
        stack.child(render_card(app.read(entity)));
    return kui::into_any(std::move(stack));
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
    if (notifications_)
        layer.child(render_notifications(cx.app().read(*notifications_), cx.app()));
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
                        .child(render_dialog(std::move(dialog), entry.focus)));
    }
    return kui::into_any(std::move(layer));
}

void close_top_dialog(kui::Window& window, kui::App& app) {
    Root::update(window, app, [](Root& root, kui::Window& w, kui::Context<Root>& cx) {
        root.close_dialog(w, cx);
    });
}

}  // namespace orsolt::ui
