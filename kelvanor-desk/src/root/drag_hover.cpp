// The root view's memory of files dragged over the window. The platform reports drag movements
// but no reliable leaving of the window, so the paths are forgotten 100 ms after the last
// movement inside it.

#include <algorithm>
#include <chrono>

#include "kelvanor-desk-model/util/log_error.hpp"
#include "kelvanor-desk/root/opened_file_kind.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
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

// The extension after the file name's last dot, compared byte for byte.
bool has_extension(const std::filesystem::path& path, std::string_view a, std::string_view b) {
    const std::string extension = path.extension().string();
    return extension.size() > 1 && (extension.substr(1) == a || extension.substr(1) == b);
}

// The files column lights up for every file it would load, Pi Toolbox exports of any extension
// included.
Root::DropHighlights highlights_of(const Root::DragHoverPaths& paths) {
    Root::DropHighlights highlights;
    for (const auto& path : paths) {
        highlights.telemetry =
            highlights.telemetry || opened_file_kind(path) == OpenedFileKind::Telemetry;
        highlights.layout_or_page = highlights.layout_or_page || has_extension(path, "klo", "kpg");
        highlights.track_or_workspace =
            highlights.track_or_workspace || has_extension(path, "ktrck", "kws");
    }
    return highlights;
}

}  // namespace

kui::Div drop_highlight(bool shown, kui::App& app) {
    auto highlight = kui::div();
    highlight.absolute().inset(kui::px(0));
    if (shown)
        highlight.bg(orsolt::ui::theme_drop_fill(orsolt::ui::Theme::global(app)));
    return highlight;
}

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
    DragHoverPaths dragged;
    dragged.reserve(paths.size());
    for (const std::string& path : paths)
        dragged.emplace_back(path);
    // A telemetry file is recognised by its first bytes: looked at once per drag, not per move.
    if (!drag_hover_paths_ || !std::ranges::equal(*drag_hover_paths_, dragged))
        drop_highlights_ = highlights_of(dragged);
    drag_hover_paths_ = std::move(dragged);
    hover_clear_task_ = cx.app().foreground().spawn(
        [weak = cx.weak_entity(), handle = window.handle(), &app = cx.app()] {
            return clear_drag_hover_later(weak, handle, app);
        });
}

}  // namespace kelvanor::desk::root
