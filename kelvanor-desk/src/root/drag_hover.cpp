// The root view's memory of files dragged over the window. The platform reports drag movements
// but no reliable leaving of the window, so the paths are forgotten 100 ms after the last
// movement inside it.

#include <chrono>

#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/util/log_error.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {
namespace {

constexpr auto drag_hover_delay = std::chrono::milliseconds(100);

kui::Task<void> clear_drag_hover_later(kui::WeakEntity<Root> root, kui::WindowHandle window,
                                       kui::App& app) {
    co_await app.foreground().timer(drag_hover_delay);
    auto cleared = app.update_window(window, [&](kui::Window& w, kui::App& a) {
        return a.update(root, [&](Root& view, kui::Context<Root>& cx) {
            view.on_drag_move({}, {-1.0F, -1.0F}, w, cx);
        });
    });
    if (!cleared || !*cleared)
        log_error_text("The root view was released before the dragged files were forgotten.");
}

}  // namespace

void Root::on_drag_move(const std::vector<std::string>& paths, kui::Point position,
                        kui::Window& window, kui::Context<Root>& cx) {
    const kui::Size content = window.viewport_size();
    const bool inside = position.x >= 0.0F && position.x < content.width && position.y >= 0.0F &&
                        position.y < content.height;
    window.refresh();
    if (!inside) {
        drag_hover_paths_.reset();  // a pending clear stays pending
        return;
    }
    drag_hover_paths_.emplace(paths.begin(), paths.end());
    hover_clear_task_ = cx.app().foreground().spawn(
        [weak = cx.weak_entity(), handle = window.handle(), &app = cx.app()] {
            return clear_drag_hover_later(weak, handle, app);
        });
}

}  // namespace kelvanor::desk::root
