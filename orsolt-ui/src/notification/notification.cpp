/*
 * Builds notifications, keeps a window's list of them, and carries each from being pushed to being
 * taken off the list. A Notification is assembled by chained setters that consume and return the
 * value; push then moves it into an entity and subscribes the list to its NotificationDismissed
 * event. Leaving takes two steps: dismiss marks the card as closing, and after a delay the event
 * is emitted on which the list drops the card and its subscription. A pushed notification replaces
 * one already listed under an equal key.
 */
#include "orsolt-ui/notification/notification.hpp"

#include "log/kit_log.hpp"
#include "ui-framework/executor.hpp"
#include "ui-framework/window.hpp"

#include <cstdio>
#include <random>

namespace orsolt::ui {

namespace {

constexpr std::string_view notification_log_target = "orsolt_ui::notification";

// The key type of notifications that carry only their generated id.
struct GeneratedNotificationKey {};

// A random version 4 UUID in its hyphenated lower-case text.
std::string random_uuid() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    unsigned char b[16];
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t v = engine();
        for (int k = 0; k < 8; ++k)
            b[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    // Sets the version and variant bits: byte 6 keeps its low four bits under a 4, byte 8 its low
    // six under binary 10, so 0xFF becomes 0x4F and 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    // 32 digits, 4 hyphens and the closing zero.
    char out[37];
    std::snprintf(out, sizeof out,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

}  // namespace

std::size_t NotificationKeyHash::operator()(const NotificationKey& key) const {
    std::size_t h = key.type.hash_code();
    // A key without an element id hashes by its type alone; with one, the text's hash is mixed in,
    // so ids under one type spread out.
    if (key.element_id)
        h ^=
            std::hash<std::string>{}(*key.element_id) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

Notification Notification::make() {
    Notification n;
    // Generated keys share one type, so the random id alone tells them apart and pushing one does
    // not replace another.
    n.key = {std::type_index(typeid(GeneratedNotificationKey)), random_uuid()};
    return n;
}

Notification Notification::with_kind(NotificationKind k) && {
    kind = k;
    return std::move(*this);
}

Notification Notification::with_title(kui::SharedString text) && {
    title = std::move(text);
    return std::move(*this);
}

Notification Notification::with_message(kui::SharedString text) && {
    message = std::move(text);
    return std::move(*this);
}

Notification Notification::with_key(std::type_index type,
                                    std::optional<std::string> element_id) && {
    // Replaces the whole key, the generated id included. Without an element id, notifications of
    // one type share a key, so pushing a second replaces the first.
    key = {type, std::move(element_id)};
    return std::move(*this);
}

Notification Notification::with_auto_hide(bool on) && {
    auto_hide = on;
    return std::move(*this);
}

Notification Notification::with_icon(Icon i) && {
    icon = std::move(i);
    return std::move(*this);
}

Notification Notification::with_action(NotificationPartBuilder build) && {
    action_builder = std::make_shared<const NotificationPartBuilder>(std::move(build));
    // A card with an action stays until it is dismissed. The last call wins: with_auto_hide(true)
    // after this turns the timer back on, while before it has no effect.
    auto_hide = false;
    return std::move(*this);
}

Notification Notification::with_content(NotificationPartBuilder build) && {
    content_builder = std::make_shared<const NotificationPartBuilder>(std::move(build));
    return std::move(*this);
}

Notification Notification::on_click(NotificationClick callback) && {
    click_callback = std::make_shared<const NotificationClick>(std::move(callback));
    return std::move(*this);
}

Notification Notification::with_style(kui::StyleRefinement refinement) && {
    style = std::move(refinement);
    return std::move(*this);
}

Notification Notification::on_dismiss(std::function<void(kui::App&)> callback) && {
    dismiss_callback = std::make_shared<const std::function<void(kui::App&)>>(std::move(callback));
    return std::move(*this);
}

void Notification::dismiss(const kui::Entity<Notification>& notification, kui::Window& window,
                           kui::App& app) {
    bool started = app.update(notification, [](Notification& n, kui::Context<Notification>& cx) {
        // A click, clear and the timer can all dismiss the same card; the flag lets only the first
        // through, so the removal and the dismiss callback are scheduled once.
        if (n.closing)
            return false;
        n.closing = true;
        cx.notify();
        return true;
    });
    if (!started)
        return;
    kui::WindowHandle handle = window.handle();
    kui::App* owner = &app;
    app.foreground().post_after(notification_removal_delay, [owner, handle, notification] {
        // Failures (the window or app going away) are dropped: the card is gone either way.
        (void)owner->update_window(handle, [&](kui::Window&, kui::App& a) {
            a.update(notification, [](Notification&, kui::Context<Notification>& cx) {
                cx.emit(NotificationDismissed{});
            });
        });
        // Runs after the event was emitted, and also when the window update above failed. The
        // local copy holds the function while it runs.
        if (auto callback = owner->read(notification).dismiss_callback)
            (*callback)(*owner);
    });
}

void NotificationList::clear(const kui::Entity<NotificationList>& list, kui::Window& window,
                             kui::App& app) {
    // Walks a copy of the deque. The cards stay listed until their own removal delays pass, and
    // those already closing are left as they are.
    std::deque<kui::Entity<Notification>> snapshot = app.read(list).notifications_;
    for (const kui::Entity<Notification>& notification : snapshot)
        Notification::dismiss(notification, window, app);
    app.update(list, [](NotificationList&, kui::Context<NotificationList>& cx) { cx.notify(); });
}

void NotificationList::remove_key(const NotificationKey& key) {
    std::erase_if(notifications_,
                  [&](const kui::Entity<Notification>& n) { return n.cell()->value->key == key; });
}

void NotificationList::push(const kui::Entity<NotificationList>& list, Notification notification,
                            kui::Window& window, kui::App& app) {
    NotificationKey key = notification.key;
    bool auto_hide = notification.auto_hide;
    kui::Entity<Notification> entity = app.new_entity_with(std::move(notification));
    app.update(list, [&](NotificationList& self, kui::Context<NotificationList>& cx) {
        // Must come before push_back: the new entity carries the same key and would be erased
        // along with the old one.
        self.remove_key(key);
        self.subscriptions_[key] = cx.subscribe<NotificationDismissed>(
            entity, [](NotificationList& me, const kui::Entity<Notification>& from,
                       const NotificationDismissed&, kui::Context<NotificationList>& c) {
                NotificationKey gone = c.app().read(from).key;
                me.remove_key(gone);
                me.subscriptions_.erase(gone);
                c.notify();
            });
        self.notifications_.push_back(entity);
        cx.notify();
    });
    if (!auto_hide)
        return;
    kui::WindowHandle handle = window.handle();
    kui::App* owner = &app;
    // The timer is not cancelled when the card closes earlier; dismiss then finds closing set and
    // does nothing.
    app.foreground().post_after(notification_auto_hide_delay, [owner, handle, entity] {
        auto done = owner->update_window(
            handle, [&](kui::Window& w, kui::App& a) { Notification::dismiss(entity, w, a); });
        if (!done)
            kit_logger(notification_log_target)
                ->error("failed to auto hide notification: {}", done.error().message);
    });
}

}  // namespace orsolt::ui
