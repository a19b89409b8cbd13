// A small window for judging the framework by eye: boxes with borders, radii and a shadow, text
// in both fonts, a tinted icon and hover looks. `kui_demo --png frame.png` writes one frame and
// exits instead of opening a window.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "ui-framework/ui.hpp"

using namespace kui;

namespace {

class DemoAssets final : public AssetSource {
  public:
    std::optional<std::vector<std::uint8_t>> load(std::string_view path) const override {
        if (path != "icons/star.svg")
            return std::nullopt;
        static const char star[] =
            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill='black' "
            "d='M12 2l3 7h7l-5.5 4.5 2 7.5-6.5-4.5-6.5 4.5 2-7.5L2 9h7z'/></svg>";
        return std::vector<std::uint8_t>(star, star + std::strlen(star));
    }
    std::vector<std::string> list(std::string_view) const override { return {"icons/star.svg"}; }
};

struct Demo {
    int clicks = 0;

    Div card(SharedString title, Hsla accent) {
        return div()
            .flex()
            .flex_col()
            .gap(px(6))
            .p(px(12))
            .w(px(220))
            .rounded(px(8))
            .border_1()
            .border_color(rgb(0xd0d4dc))
            .bg(white())
            .shadow({BoxShadow{rgba(0x0000001a), {0, 2}, 6, 0}})
            .hover([accent](StyleRefinement s) { return s.border_color(accent).bg(rgb(0xf5f8ff)); })
            .cursor_pointer()
            .child(div()
                       .flex()
                       .items_center()
                       .gap(px(6))
                       .text_color(accent)
                       .child(svg().path("icons/star.svg").size(px(16)))
                       .child(div().font_weight(600).child(title)))
            .child(div()
                       .text_size(px(13))
                       .text_color(rgb(0x555b66))
                       .child("Lap 12 was 0.412 s faster than the reference through sector two."));
    }

    AnyElement render(Window&, Context<Demo>&) {
        return into_any(
            div()
                .size_full()
                .flex()
                .flex_col()
                .gap(px(16))
                .p(px(24))
                .bg(rgb(0xeef0f4))
                .child(div().text_size(px(22)).font_weight(700).child("Kelvanor UI"))
                .child(div()
                           .flex()
                           .flex_row()
                           .flex_wrap()
                           .gap(px(16))
                           .child(card("Speed", rgb(0x2f6fed)))
                           .child(card("Throttle", rgb(0x1f9d55)))
                           .child(card("Brake", rgb(0xd64545))))
                .child(div()
                           .font_family("Noto Sans Mono")
                           .text_size(px(13))
                           .child("t=83.120 s  v=241.7 km/h"))
                .child(canvas([](Bounds b, Window& w, App&) {
                           std::vector<Point> pts;
                           for (int i = 0; i <= 200; ++i) {
                               float x = b.left() + b.size.width * static_cast<float>(i) / 200;
                               float y = b.center().y + std::sin(static_cast<float>(i) / 14) *
                                                            b.size.height * 0.4f;
                               pts.push_back({x, y});
                           }
                           w.fill(b, white());
                           StrokeStyle stroke;
                           stroke.width = 1.5f;
                           w.paint_stroke(Path::polyline(pts), rgb(0x2f6fed), stroke);
                       })
                           .w_full()
                           .h(px(120))));
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* png = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--png") == 0)
            png = argv[i + 1];
    App app(AppOptions{.headless = png != nullptr});
    app.set_asset_source(std::make_shared<DemoAssets>());
    WindowOptions options;
    options.title = "Kelvanor UI demo";
    options.size = {760, 460};
    auto window = app.open_window(
        options, [](Window&, App& app) { return to_any_view(app.new_entity_with(Demo{})); });
    if (!window) {
        std::fprintf(stderr, "%s\n", window.error().message.c_str());
        return 1;
    }
    if (png) {
        auto saved =
            app.update_window(*window, [&](Window& w, App& a) { return w.save_png(png, a); });
        if (!saved || !*saved) {
            std::fprintf(stderr, "could not write %s\n", png);
            return 1;
        }
        return 0;
    }
    app.run();
    return 0;
}
