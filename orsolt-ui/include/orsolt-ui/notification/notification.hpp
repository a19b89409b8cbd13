#pragma once
// Notifications: small cards a window's root stacks over its content. A notification is built by
// value and given to the root, whose list makes an entity of it; an equal key replaces an older
// card, and auto-hiding cards dismiss themselves after five seconds.

#include "orsolt-ui/icon/icon.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/input_events.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/subscription.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace orsolt::ui {

enum class NotificationKind { Info = 0, Success = 1, Warning = 2, Error = 3 };

// A kind of notification of the application, optionally told apart by an element id.
struct NotificationKey {
    std::type_index type = std::type_index(typeid(void));
    std::optional<std::string> element_id;
    friend bool operator==(const NotificationKey&, const NotificationKey&) = default;
};

struct NotificationKeyHash {
    std::size_t operator()(const NotificationKey& key) const;
};

// Emitted by a notification entity when it has left its list.
struct NotificationDismissed {};

inline constexpr std::chrono::seconds notification_auto_hide_delay{5};
inline constexpr std::chrono::milliseconds notification_slide_out{150};
// A dismissed card leaves its list 0.15 s after the dismissal, taken as a 32-bit float:
// 150,000,006 ns, a few nanoseconds after the slide-out has drawn its last frame.
inline constexpr std::chrono::nanoseconds notification_removal_delay =
    std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(0.15f));

struct Notification;
// Builds a part of the card (custom content, the action button) at every draw.
using NotificationPartBuilder =
    std::function<kui::AnyElement(const Notification&, kui::Window&, kui::App&)>;
using NotificationClick = std::function<void(const kui::ClickEvent&, kui::Window&, kui::App&)>;

struct Notification {
    NotificationKey key;
    std::optional<NotificationKind> kind;
    std::optional<Icon> icon;  // drawn when no kind is set
    std::optional<kui::SharedString> title;
    std::optional<kui::SharedString> message;
    std::shared_ptr<const NotificationPartBuilder> content_builder;
    std::shared_ptr<const NotificationPartBuilder> action_builder;
    std::shared_ptr<const NotificationClick> click_callback;
    std::shared_ptr<const std::function<void(kui::App&)>> dismiss_callback;
    kui::StyleRefinement style;  // over the card's own look
    bool auto_hide = true;
    bool closing = false;

    // A notification with a fresh random key of its own.
    static Notification make();
    Notification with_kind(NotificationKind k) &&;
    Notification with_title(kui::SharedString text) &&;
    Notification with_message(kui::SharedString text) &&;
    Notification with_key(std::type_index type,
                          std::optional<std::string> element_id = std::nullopt) &&;
    Notification with_auto_hide(bool on) &&;
    Notification with_icon(Icon i) &&;
    // An action button clears auto-hide: the person is meant to act on it.
    Notification with_action(NotificationPartBuilder build) &&;
    Notification with_content(NotificationPartBuilder build) &&;
    // A click on the card dismisses it, then calls `callback`.
    Notification on_click(NotificationClick callback) &&;
    Notification with_style(kui::StyleRefinement refinement) &&;
    Notification on_dismiss(std::function<void(kui::App&)> callback) &&;

    // The card: kind icon, title, message, custom content, action button and a close button
    // that shows while the pointer is over the card.
    kui::AnyElement render(kui::Window& window, kui::Context<Notification>& cx);

    // Starts the slide-out; 0.15 s later the card leaves its list and its dismiss callback runs.
    // A notification that is already closing ignores this.
    static void dismiss(const kui::Entity<Notification>& notification, kui::Window& window,
                        kui::App& app);
};

// The kit's icon for a kind, and the design colour it is drawn in.
kui::SharedString notification_kind_icon(NotificationKind kind);
kui::Hsla notification_kind_color(NotificationKind kind);

class NotificationList {
  public:
    static void push(const kui::Entity<NotificationList>& list, Notification notification,
                     kui::Window& window, kui::App& app);
    // Dismisses every listed notification, oldest first; each leaves when its slide-out ends.
    static void clear(const kui::Entity<NotificationList>& list, kui::Window& window,
                      kui::App& app);
    const std::deque<kui::Entity<Notification>>& notifications() const { return notifications_; }
    // Whether the pointer is over the list; nothing reads it to pause auto-hide.
    bool hovered = false;

    // The stack of the newest notifications, padded from the window's edges by the theme's
    // margins and stacked from the top or the bottom by its placement.
    kui::AnyElement render(kui::Window& window, kui::Context<NotificationList>& cx);

  private:
    void remove_key(const NotificationKey& key);

    std::deque<kui::Entity<Notification>> notifications_;
    std::unordered_map<NotificationKey, kui::Subscription, NotificationKeyHash> subscriptions_;
};

}  // namespace orsolt::ui
