#pragma once
// The app: owner of globals, entities, windows and executors. Every change to an entity happens in
// an update; the effects it causes (notifications, events, deferred work) run in order once the
// outermost update has ended, so observers never see an entity in the middle of a change.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "ui-framework/asset_source.hpp"
#include "ui-framework/clock.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/error.hpp"
#include "ui-framework/executor.hpp"
#include "ui-framework/fatal.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window_options.hpp"

namespace kui {

class Window;
class AnyView;
class TextSystem;
class SvgRenderer;
class Action;
class ActionRegistry;
class Keymap;
struct KeyBinding;
struct WindowOptions;
namespace detail {
struct EventLoop;
}

struct WindowHandle {
    std::uint64_t id = 0;
    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

struct AppOptions {
    // Headless apps never open platform windows; frames are drawn only into images.
    bool headless = false;
    // A clock that moves only when advanced (tests).
    bool manual_clock = false;
    unsigned background_threads = 0;
};

std::string type_name_of(const std::type_info& type);

// What the clipboard holds, as text.
struct ClipboardItem {
    std::string text;
    friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

class App {
  public:
    explicit App(AppOptions options = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // ---- globals: one value per type ----
    template <class G>
    void set_global(G value) {
        globals_[std::type_index(typeid(G))] = std::make_shared<G>(std::move(value));
    }
    template <class G>
    bool has_global() const {
        return globals_.contains(std::type_index(typeid(G)));
    }
    template <class G>
    const G* try_global() const {
        auto it = globals_.find(std::type_index(typeid(G)));
        return it == globals_.end() ? nullptr : static_cast<const G*>(it->second.get());
    }
    template <class G>
    const G& global() const {
        if (auto* g = try_global<G>())
            return *g;
        fatal("no global of type " + type_name_of(typeid(G)) + " has been set");
    }
    template <class G>
    G& global_mut() {
        return const_cast<G&>(global<G>());
    }
    template <class G, class F>
    auto update_global(F&& f) {
        auto it = globals_.find(std::type_index(typeid(G)));
        if (it == globals_.end())
            fatal("no global of type " + type_name_of(typeid(G)) + " has been set");
        auto keep = it->second;  // alive even if f replaces the global
        UpdateScope scope(*this);
        return f(*static_cast<G*>(keep.get()), *this);
    }

    // ---- entities ----
    // `build` receives the new entity's context (for subscriptions made at creation) and returns T.
    template <class T, class F>
    Entity<T> new_entity(F&& build);
    template <class T>
    Entity<T> new_entity_with(T value) {
        return new_entity<T>([&](Context<T>&) { return std::move(value); });
    }
    template <class T>
    const T& read(const Entity<T>& e) const {
        return *e.cell()->value;
    }
    // Runs f(T&, Context<T>&) with the entity leased. Updating an entity that is already being
    // updated is a bug and stops the program.
    template <class T, class F>
    auto update(const Entity<T>& e, F&& f);
    template <class T, class F>
    auto update(const WeakEntity<T>& e, F&& f)
        -> std::expected<decltype(f(std::declval<T&>(), std::declval<Context<T>&>())), UiError>;

    void notify(EntityId id);
    template <class E>
    void emit(EntityId emitter, E event) {
        push_emit(emitter, std::type_index(typeid(E)), std::make_shared<const E>(std::move(event)));
    }
    // cb(const Entity<T>& emitter, const E& event, App&)
    template <class E, class T, class F>
    Subscription subscribe(const Entity<T>& emitter, F&& cb);
    // cb(const Entity<T>& observed, App&), after every notify of the entity.
    template <class T, class F>
    Subscription observe(const Entity<T>& observed, F&& cb);
    // Runs once the current update (if any) has ended, after effects queued before it.
    void defer(std::function<void(App&)> work);

    // ---- windows ----
    std::expected<WindowHandle, UiError> open_window(
        const WindowOptions& options, std::function<AnyView(Window&, App&)> build_root);
    template <class F>
    auto update_window(WindowHandle handle, F&& f)
        -> std::expected<decltype(f(std::declval<Window&>(), std::declval<App&>())), UiError> {
        Window* w = find_window(handle);
        if (!w)
            return std::unexpected(UiError{"window not found"});
        UpdateScope scope(*this);
        if constexpr (std::is_void_v<decltype(f(*w, *this))>) {
            f(*w, *this);
            return {};
        } else {
            return f(*w, *this);
        }
    }
    void close_window(WindowHandle handle);
    std::vector<WindowHandle> windows() const;
    Window* find_window(WindowHandle handle);
    // Whether a drag is in progress in any window: a drag held still sends no input events.
    bool has_active_drag() const;
    // Marks every window for a new frame.
    void refresh_windows();
    // Draws every window that asked for a frame.
    void draw_windows();

    // ---- time, assets, text ----
    const Clock& clock() const { return *clock_; }
    ForegroundExecutor& foreground() { return *foreground_; }
    BackgroundExecutor& background() { return *background_; }
    void set_asset_source(std::shared_ptr<AssetSource> source);
    const AssetSource* asset_source() const { return assets_.get(); }
    TextSystem& text_system() { return *text_system_; }
    SvgRenderer& svg_renderer() { return *svg_renderer_; }
    bool headless() const { return options_.headless; }

    // ---- actions and key bindings ----
    ActionRegistry& actions() { return *actions_; }
    const ActionRegistry& actions() const { return *actions_; }
    Keymap& keymap() { return *keymap_; }
    const Keymap& keymap() const { return *keymap_; }
    // An app-wide handler of the action type: it runs when an action dispatched in a window
    // reached no element listening for it. A later handler of the same type replaces the earlier.
    using GlobalActionHandler = std::function<void(const Action&, Window&, App&)>;
    void on_global_action(std::type_index type, GlobalActionHandler handler);
    template <class A, class F>
    void on_global_action(F&& handler) {
        on_global_action(std::type_index(typeid(A)),
                         [h = std::forward<F>(handler)](const Action& a, Window& w, App& app) {
                             h(static_cast<const A&>(a), w, app);
                         });
    }
    // Runs the app-wide handler of the action's type; false without one.
    bool dispatch_global_action(const Action& action, Window& window);
    // Adds one batch of bindings, in order, after those registered before.
    void bind_keys(std::vector<KeyBinding> bindings);

    // ---- the platform ----
    // The connected displays, in the order the platform lists them (a display's id is its place
    // in that list, as WindowOptions::display takes it).
    std::vector<DisplayInfo> displays() const;
    // The display the desktop names its primary one; nothing when there is no display at all.
    std::optional<DisplayInfo> primary_display() const;
    void write_to_clipboard(const ClipboardItem& item);
    // Nothing when the clipboard holds no text.
    std::optional<ClipboardItem> read_from_clipboard() const;
    // Whether the desktop hides scroll bars until they are used (false on Linux, which has no
    // such setting).
    bool should_auto_hide_scrollbars() const;
    // Whether the user asked the desktop for less motion (false on Linux, which has no common
    // setting).
    bool prefers_reduced_motion() const;
    // Opens a web or mail address in the desktop's handler. Only http, https and mailto
    // addresses are opened; anything else is refused, so outside text cannot start programs.
    std::expected<void, UiError> open_url(std::string_view url);

    // Runs the platform event loop until quit() or the last window closes.
    void run();
    void quit();
    // Whether quit() was asked for.
    bool quitting() const { return quit_requested_; }

    // Framework use: a manual clock, when the app was made with one.
    TestClock* test_clock() { return test_clock_; }
    // Framework use: ends an update and flushes effects at the outermost one.
    struct UpdateScope {
        explicit UpdateScope(App& app) : app(app) { ++app.update_depth_; }
        ~UpdateScope() { app.end_update(); }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;
        App& app;
    };

  private:
    struct Observer {
        std::uint64_t id;
        bool active = true;
        std::function<void(App&)> fn;
    };
    struct Subscriber {
        std::uint64_t id;
        bool active = true;
        std::type_index event_type;
        std::function<void(const void*, App&)> fn;
    };
    struct Effect {
        enum class Kind { notify, emit, deferred } kind;
        EntityId entity = 0;
        std::type_index event_type = std::type_index(typeid(void));
        std::shared_ptr<const void> event;
        std::function<void(App&)> work;
    };

    EntityId next_entity_id() { return next_entity_id_++; }
    void push_emit(EntityId emitter, std::type_index type, std::shared_ptr<const void> event);
    Subscription add_observer(EntityId id, std::function<void(App&)> fn);
    Subscription add_subscriber(EntityId id, std::type_index type,
                                std::function<void(const void*, App&)> fn);
    void end_update();
    void flush_effects();
    [[noreturn]] static void reentrant_update(const std::type_info& type);

    AppOptions options_;
    std::unique_ptr<Clock> clock_;
    TestClock* test_clock_ = nullptr;
    std::unique_ptr<ForegroundExecutor> foreground_;
    std::unique_ptr<BackgroundExecutor> background_;
    std::unique_ptr<TextSystem> text_system_;
    std::unique_ptr<SvgRenderer> svg_renderer_;
    std::unique_ptr<detail::EventLoop> event_loop_;
    std::unique_ptr<ActionRegistry> actions_;
    std::unique_ptr<Keymap> keymap_;
    std::unordered_map<std::type_index, GlobalActionHandler> global_actions_;
    std::shared_ptr<AssetSource> assets_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> globals_;
    std::unordered_map<EntityId, std::vector<std::shared_ptr<Observer>>> observers_;
    std::unordered_map<EntityId, std::vector<std::shared_ptr<Subscriber>>> subscribers_;
    std::vector<Effect> effects_;
    std::map<std::uint64_t, std::unique_ptr<Window>> windows_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    EntityId next_entity_id_ = 1;
    std::uint64_t next_handler_id_ = 1;
    std::uint64_t next_window_id_ = 1;
    int update_depth_ = 0;
    bool flushing_ = false;
    bool quit_requested_ = false;

    template <class T>
    friend class Context;
    friend struct detail::EventLoop;
};

}  // namespace kui

#include "ui-framework/context.hpp"
