// orsolt_kit_demo: a window drawn with the kit's theme: a panel with a heading and a form row, a
// notification stack and a dialog. `orsolt_kit_demo --png out.png` writes one frame instead.

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/ui.hpp"

#include <cstdio>
#include <cstring>

using namespace orsolt::ui;
namespace design = orsolt::ui::design;

namespace {

// Opens one window whose view is a Root wrapped around a Panel, then either runs the event loop or
// saves a picture and exits. Panel rebuilds its whole element tree on each render and holds no
// state. The notification is not part of Panel: main pushes it into the window's Root, and render
// draws it by letting Root append its layers to the view. The order in main matters: kit setup,
// window, notification, then the picture or the loop.
struct Panel {
    kui::AnyElement render(kui::Window& window, kui::Context<Panel>& cx) {
        auto panel = kui::div();
        // Lengths are in rems, so the panel scales with the window's rem size: 360 / 14 is about
        // 25.7 rem, which is 360 pixels at a 14-pixel rem and about 411 at 16.
        panel.flex()
            .flex_col()
            .gap(kui::rems(design::design_geometry("field_gap")))
            .m(kui::rems(design::design_geometry("outer_inset")))
            .p(kui::rems(design::design_geometry("form_padding")))
            .w(kui::rems(360.f / 14))
            .bg(design::design_color("panel"))
            .rounded(kui::rems(design::design_geometry("radius")))
            .text_color(design::design_color("foreground"));
        panel.child(
            design::apply_type_spec(kui::div().child(kui::text("Session")), design::TypeRole::H2));
        auto row = kui::div();
        row.flex().flex_row().justify_between().items_center();
        row.child(design::apply_type_spec(
            kui::div().text_color(design::design_color("support")).child(kui::text("Driver")),
            design::TypeRole::T1));
        row.child(kui::div()
                      .px(kui::rems(design::design_geometry("input_padding")))
                      .h(kui::rems(design::design_geometry("control")))
                      .w(kui::rems(160.f / 14))
                      .bg(design::design_color("input_fill"))
                      .rounded(kui::rems(design::design_geometry("radius"))));
        panel.child(std::move(row));
        // The window's view appends the root's layers as its last children.
        auto view = kui::div();
        view.relative_position().size_full().flex().flex_col().items_start().child(
            std::move(panel));
        // Changes the view in place, so it must come after the panel is added and before the view
        // is moved out.
        Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* png = nullptr;
    // Stopping at i + 1 < argc keeps argv[i + 1] a real argument. A lone --png gives argc 2, the
    // loop never runs, and a normal window opens. With several --png pairs the last path wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--png") == 0)
            png = argv[i + 1];
    kui::App app(kui::AppOptions{.headless = png != nullptr});
    init(app);
    kui::WindowOptions options;
    options.title = "Orsolt kit";
    options.size = {760, 420};
    auto window = app.open_window(options, [](kui::Window& w, kui::App& a) {
        return kui::to_any_view(Root::make(kui::to_any_view(a.new_entity_with(Panel{})), w, a));
    });
    // Returning here is what makes each later *window valid.
    if (!window) {
        std::fprintf(stderr, "%s\n", window.error().message.c_str());
        return 1;
    }
    (void)app.update_window(*window, [](kui::Window& w, kui::App& a) {
        Root::update(w, a, [](Root& root, kui::Window& win, kui::Context<Root>& cx) {
            root.push_notification(Notification::make()
                                       .with_kind(NotificationKind::Success)
                                       .with_title("Track saved")
                                       .with_message("All sectors were kept."),
                                   win, cx);
        });
    });
    if (png) {
        // The result has two layers: whether the window could be updated, and inside it what
        // save_png reported. The outer one is tested first, since *saved may be read only when it
        // holds a value.
        auto saved = app.update_window(
            *window, [&](kui::Window& w, kui::App& a) { return w.save_png(png, a); });
        if (!saved || !*saved) {
            std::fprintf(stderr, "could not write %s\n", png);
            return 1;
        }
        return 0;
    }
    app.run();
    return 0;
}
