#include "shell/main_window_view.hpp"

#include "kelvanor-desk/shell/main_window.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/window_chrome/title_bar.hpp"
#include "orsolt-ui/window_chrome/window_border.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

struct MainWindowView {
    kui::AnyElement render(kui::Window& window, kui::Context<MainWindowView>& cx) {
        namespace design = orsolt::ui::design;
        auto empty_body = kui::div();
        empty_body.id("main-window-body")
            .flex()
            .flex_col()
            .flex_grow()
            .items_center()
            .justify_center()
            .bg(design::design_color("app"))
            .text_color(design::design_color("muted"))
            .child(kui::text(kui::SharedString(no_outing_loaded_text)));
        auto column = kui::div();
        column.flex()
            .flex_col()
            .size_full()
            .text_color(design::design_color("foreground"))
            .child(orsolt::ui::TitleBar().title(kui::SharedString(main_window_title)))
            .child(std::move(empty_body));
        auto window_view = kui::div();
        window_view.relative_position().size_full().child(
            orsolt::ui::WindowBorder().child(std::move(column)));
        orsolt::ui::Root::append_layers(window_view, window, cx.app());
        return kui::into_any(std::move(window_view));
    }
};

}  // namespace

kui::AnyView make_main_window_root(kui::Window& window, kui::App& app) {
    auto view = app.new_entity<MainWindowView>(
        [](kui::Context<MainWindowView>&) { return MainWindowView{}; });
    return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(view), window, app));
}

}  // namespace kelvanor::desk
