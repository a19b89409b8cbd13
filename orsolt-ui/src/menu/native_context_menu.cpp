#include "orsolt-ui/menu/native_context_menu.hpp"

namespace orsolt::ui {

NativeContextMenu NativeContextMenu::action(kui::SharedString label, bool disabled, bool checked,
                                            std::optional<kui::SharedString> icon_path,
                                            std::unique_ptr<kui::Action> action) && {
    entries_.push_back(NativeMenuEntry{.separator = false,
                                       .label = std::move(label),
                                       .disabled = disabled,
                                       .checked = checked,
                                       .icon_path = std::move(icon_path),
                                       .action = std::move(action)});
    return std::move(*this);
}

NativeContextMenu NativeContextMenu::separator() && {
    NativeMenuEntry entry;
    entry.separator = true;
    entries_.push_back(std::move(entry));
    return std::move(*this);
}

void show_native_context_menu(NativeContextMenu menu, kui::Point position, kui::Window& window,
                              kui::App& app) {
    const auto* presenter = app.try_global<NativeMenuPresenter>();
    if (menu.empty() || !presenter || !presenter->show)
        return;
    // A native menu runs its own event loop; it is shown after the current event is handled.
    auto shared = std::make_shared<NativeContextMenu>(std::move(menu));
    kui::WindowHandle handle = window.handle();
    kui::App* owner = &app;
    app.foreground().post([shared, position, handle, owner] {
        (void)owner->update_window(handle, [&](kui::Window& win, kui::App& a) {
            if (const auto* p = a.try_global<NativeMenuPresenter>(); p && p->show)
                p->show(*shared, position, win, a);
        });
    });
}

}  // namespace orsolt::ui
