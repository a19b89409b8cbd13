#pragma once
// A test app with the kit installed, and windows that show a gallery, whole or one section of
// it at the top left, with the kit's Root around it as the gallery's own window has.

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace orsolt::ui::testing {

// `content` at the top left of a window's view, with the root's layers over it.
inline kui::AnyElement top_left_with_layers(kui::AnyElement content, kui::Window& window,
                                            kui::App& app) {
    auto root = kui::div();
    root.size_full()
        .relative_position()
        .flex()
        .flex_col()
        .items_start()
        .bg(design::design_color("app"))
        .text_color(design::design_color("foreground"));
    if (!content.empty())
        root.child(std::move(content));
    if (auto sheet = Root::render_sheet_layer(window, app))
        root.child(std::move(*sheet));
    if (auto dialogs = Root::render_dialog_layer(window, app))
        root.child(std::move(*dialogs));
    if (auto notes = Root::render_notification_layer(window, app))
        root.child(std::move(*notes));
    return kui::into_any(std::move(root));
}

// One section of a gallery, drawn alone at the top left of a window, with the root's layers.
struct OneSection {
    kui::Entity<Gallery> gallery;
    GallerySection which;
    kui::AnyElement render(kui::Window& window, kui::Context<OneSection>& cx) {
        kui::AnyElement section = cx.app().update(
            gallery,
            [&](Gallery& g, kui::Context<Gallery>& c) { return g.section(which, window, c); });
        return top_left_with_layers(std::move(section), window, cx.app());
    }
};

// A sample made like a gallery's, drawn on a gallery panel at the top left of a window, with
// the root's layers.
struct OneBlock {
    kui::Entity<Gallery> gallery;
    GallerySampleRenderer sample;
    kui::AnyElement render(kui::Window& window, kui::Context<OneBlock>& cx) {
        kui::AnyElement drawn = cx.app().update(
            gallery, [&](Gallery& g, kui::Context<Gallery>& c) { return sample(g, window, c); });
        kui::Div panel = Gallery::render_section("Sample");
        panel.child(std::move(drawn));
        return top_left_with_layers(kui::into_any(std::move(panel)), window, cx.app());
    }
};

struct GalleryFixture : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    void SetUp() override {
        init(app);
        app.set_asset_source(std::make_shared<KitAssetSource>());
    }
    kui::WindowHandle open_gallery() {
        kui::WindowHandle handle = *open_design_gallery(app);
        test_app.draw(handle);
        return handle;
    }
    // A gallery in a window whose root is the kit's Root, as the gallery's own window has.
    kui::WindowHandle open_in_root(std::optional<kui::Entity<Gallery>>& gallery,
                                   std::optional<GallerySection> only = std::nullopt,
                                   kui::Size size = {900, 600}) {
        kui::WindowOptions options;
        options.size = size;
        kui::WindowHandle handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            gallery = a.new_entity<Gallery>(
                [&](kui::Context<Gallery>& c) { return Gallery::make(w, c); });
            kui::AnyView content =
                only ? kui::to_any_view(a.new_entity_with(OneSection{*gallery, *only}))
                     : kui::to_any_view(*gallery);
            return kui::to_any_view(Root::make(content, w, a));
        });
        test_app.window(handle).set_rem_size(14);
        test_app.draw(handle);
        return handle;
    }
    // The sample `make` builds, on a panel in a window whose root is the kit's Root.
    kui::WindowHandle open_block(const GallerySampleFactory& make, kui::Size size) {
        kui::WindowOptions options;
        options.size = size;
        kui::WindowHandle handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            auto gallery = a.new_entity<Gallery>(
                [&](kui::Context<Gallery>& c) { return Gallery::make(w, c); });
            GallerySampleRenderer sample = make(w, a);
            return kui::to_any_view(Root::make(
                kui::to_any_view(a.new_entity_with(OneBlock{gallery, std::move(sample)})), w, a));
        });
        test_app.window(handle).set_rem_size(14);
        test_app.draw(handle);
        return handle;
    }
    kui::FrameImage shoot_section(GallerySection which, const char* png, kui::Size size) {
        std::optional<kui::Entity<Gallery>> gallery;
        auto handle = test_app.open_window<OneSection>(
            size, [&](kui::Window& w, kui::Context<OneSection>& cx) {
                gallery = cx.app().new_entity<Gallery>(
                    [&](kui::Context<Gallery>& c) { return Gallery::make(w, c); });
                return OneSection{*gallery, which};
            });
        test_app.window(handle).set_rem_size(14);
        return testing::shoot(test_app, handle, png);
    }
    // A press and release at `at`, then the frame that follows.
    void click(kui::WindowHandle handle, kui::Point at) {
        test_app.simulate_mouse_move(handle, at);
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    void key(kui::WindowHandle handle, const char* keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
};

// A point inside the first drawn line of exactly `text`, or none when it is not drawn.
inline std::optional<kui::Point> text_at(kui::Window& window, std::string_view text) {
    for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == text)
            return kui::Point{line->origin.x + 2, line->origin.y + line->line_height / 2};
    return std::nullopt;
}

inline bool near_color(kui::Rgba p, kui::Hsla color, float tolerance = 0.02f) {
    kui::Rgba want = kui::to_rgba(color);
    return std::abs(p.r - want.r) + std::abs(p.g - want.g) + std::abs(p.b - want.b) < tolerance;
}

// The pixels of `color` in the frame, every second row and column.
inline int count_color(const kui::FrameImage& frame, kui::Hsla color) {
    int n = 0;
    for (int y = 0; y < frame.height; y += 2)
        for (int x = 0; x < frame.width; x += 2)
            n += near_color(frame.pixel(x, y), color, 0.01f);
    return n;
}

// The first pixel in reading order that starts a run of at least `run` pixels of `color` along
// its row (a run passes over text edges and lines that merely blend into the colour), or none.
inline std::optional<kui::Point> find_color(const kui::FrameImage& frame, kui::Hsla color,
                                            int run = 6) {
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x + run <= frame.width; ++x) {
            int n = 0;
            while (n < run && near_color(frame.pixel(x + n, y), color))
                ++n;
            if (n == run)
                return kui::Point{static_cast<float>(x), static_cast<float>(y)};
        }
    return std::nullopt;
}

// The last pixel of `color` in reading order, or none.
inline std::optional<kui::Point> find_last_color(const kui::FrameImage& frame, kui::Hsla color) {
    for (int y = frame.height - 1; y >= 0; --y)
        for (int x = frame.width - 1; x >= 0; --x)
            if (near_color(frame.pixel(x, y), color))
                return kui::Point{static_cast<float>(x), static_cast<float>(y)};
    return std::nullopt;
}

// The sum of the red, green and blue values of a square of pixels, to tell two looks apart.
inline double square_sum(const kui::FrameImage& frame, kui::Point top_left, int side) {
    double sum = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            kui::Rgba p =
                frame.pixel(static_cast<int>(top_left.x) + x, static_cast<int>(top_left.y) + y);
            sum += p.r + p.g + p.b;
        }
    return sum;
}

// The length of the run of `color` on row `y` that starts at or after `x`.
inline int run_length(const kui::FrameImage& frame, int x, int y, kui::Hsla color) {
    while (x < frame.width && !near_color(frame.pixel(x, y), color))
        ++x;
    int start = x;
    while (x < frame.width && near_color(frame.pixel(x, y), color))
        ++x;
    return x - start;
}

}  // namespace orsolt::ui::testing
