/*
 * Builds the services an application runs on, keeps its windows by handle id, and drives their
 * drawing and the event loop. Opening and drawing windows happen inside update scopes, so effects
 * queued meanwhile wait for the outermost scope to end. Global actions are looked up by the
 * action's type. Construction and teardown follow a fixed order, because the executors are built
 * on one another and on the clock.
 */
#include "ui-framework/app.hpp"
#include "ui-framework/entity_revisions.hpp"

#include "ui-framework/key_binding.hpp"

#include "platform/event_loop.hpp"
#include "platform/qt_app.hpp"
#include "render/svg_renderer.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

namespace kui {

App::App(AppOptions options) : options_(options) {
    // Without this global, notify counts nothing and every entity revision reads as 0.
    set_global(detail::EntityRevisions{});
    detail::ensure_qt_application(options_.headless);
    if (options_.manual_clock) {
        auto clock = std::make_unique<TestClock>();
        // The raw pointer is taken before ownership moves to clock_, and is good for as long as
        // clock_ holds this clock.
        test_clock_ = clock.get();
        clock_ = std::move(clock);
    } else {
        clock_ = std::make_unique<SystemClock>();
    }
    foreground_ = std::make_unique<ForegroundExecutor>(*clock_);
    // A clock that moves only when told to fires the pool's timers as it moves.
    background_ = std::make_unique<BackgroundExecutor>(
        *foreground_, options_.background_threads,
        options_.manual_clock ? BackgroundTimers::when_asked : BackgroundTimers::own_thread);
    text_system_ = std::make_unique<TextSystem>();
    text_system_->add_builtin_fonts();
    svg_renderer_ = std::make_unique<SvgRenderer>();
    actions_ = std::make_unique<ActionRegistry>();
    keymap_ = std::make_unique<Keymap>();
}

App::~App() {
    *alive_ = false;
    // Expires the weak pointers held by subscriptions, so that one dropped during the teardown
    // below only marks its record inactive and leaves the handler maps alone.
    alive_.reset();
    windows_.clear();
    event_loop_.reset();
    // Goes before the foreground executor, which it was given by reference.
    background_.reset();
    // Work still queued may hold entities or tasks; it is dropped with the executor.
    foreground_.reset();
    globals_.clear();
}

void App::set_asset_source(std::shared_ptr<AssetSource> source) {
    assets_ = std::move(source);
    svg_renderer_->set_source(assets_.get());
}

std::expected<WindowHandle, UiError> App::open_window(
    const WindowOptions& options, std::function<AnyView(Window&, App&)> build_root) {
    if (options.size.width <= 0 || options.size.height <= 0)
        return std::unexpected(UiError{"a window needs a positive size"});
    WindowHandle handle{next_window_id_++};
    auto window = std::make_unique<Window>(*this, handle, options);
    Window& w = *window;
    // Registered before the root is built, so that build_root can already find the window by its
    // handle.
    windows_.emplace(handle.id, std::move(window));
    UpdateScope scope(*this);
    w.set_root(build_root(w, *this));
    return handle;
}

void App::close_window(WindowHandle handle) {
    auto it = windows_.find(handle.id);
    if (it == windows_.end())
        return;
    it->second->run_close_handlers();
    // Erased by id and not through the iterator, as a close handler may have changed the map.
    windows_.erase(handle.id);
}

std::vector<WindowHandle> App::windows() const {
    std::vector<WindowHandle> out;
    for (const auto& [id, w] : windows_)
        out.push_back({id});
    return out;
}

Window* App::find_window(WindowHandle handle) {
    auto it = windows_.find(handle.id);
    return it == windows_.end() ? nullptr : it->second.get();
}

bool App::has_active_drag() const {
    for (const auto& [id, w] : windows_)
        if (w->has_active_drag())
            return true;
    return false;
}

void App::refresh_windows() {
    for (auto& [id, w] : windows_)
        w->refresh();
}

void App::draw_windows() {
    // Walks a copy of the handles and looks each one up again, since drawing may open or close
    // windows; one opened meanwhile waits for the next call.
    for (WindowHandle h : windows()) {
        Window* w = find_window(h);
        if (w && w->needs_draw()) {
            UpdateScope scope(*this);
            w->draw(*this);
        }
    }
}

void App::bind_keys(std::vector<KeyBinding> bindings) {
    keymap_->add(std::move(bindings));
}

void App::on_global_action(std::type_index type, GlobalActionHandler handler) {
    global_actions_[type] = std::move(handler);
}

bool App::dispatch_global_action(const Action& action, Window& window) {
    auto found = global_actions_.find(action.type_id());
    if (found == global_actions_.end())
        return false;
    GlobalActionHandler handler = found->second;  // the handler may replace itself
    handler(action, window, *this);
    return true;
}

void App::run() {
    if (!event_loop_)
        event_loop_ = std::make_unique<detail::EventLoop>(*this);
    event_loop_->run();
}

void App::quit() {
    // Set before waking the loop, so that the flag is up when it wakes. Before run() there is no
    // loop yet, and only the flag is left behind.
    quit_requested_ = true;
    if (event_loop_)
        event_loop_->wake();
}

}  // namespace kui
