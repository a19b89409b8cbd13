#pragma once
// A window holding one kit text input over a state the test shapes, with the kit started and
// the input bindings registered. The window is a real platform window (offscreen in the tests);
// keys and pointer presses go through the window's own dispatch.

#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui::testing {

struct InputHost {
    std::optional<kui::Entity<InputState>> state;
    std::function<kui::AnyElement(kui::Entity<InputState>)> build;
    kui::AnyElement render(kui::Window&, kui::Context<InputHost>&) { return build(*state); }
};

struct InputWindow {
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = t.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<InputState>> state;
    std::optional<kui::Entity<InputHost>> host;
    // The keys that went on past the input to the host of the default window.
    int keys_past_input = 0;
    // What the default window's input is rendered with.
    bool disabled = false;
    std::uint8_t text_align = 0;
    std::shared_ptr<const InputContextMenuBuilder> context_menu;

    using Shape = std::function<InputState(InputState)>;

    // Opens the window with an input 300 px wide; `shape` adjusts the new state.
    void open(
        Shape shape = [](InputState s) { return s; },
        std::function<kui::AnyElement(kui::Entity<InputState>)> build = nullptr) {
        init(app);
        if (!build)
            build = [this](kui::Entity<InputState> s) {
                // The host is the window's outermost key context, as the kit's root is.
                return kui::into_any(kui::div()
                                         .key_context("Host")
                                         .on_key_down([this](const kui::KeyDownEvent&, kui::Window&,
                                                             kui::App&) { ++keys_past_input; })
                                         .p(kui::px(10))
                                         .child(Input(std::move(s))
                                                    .style(kui::StyleRefinement().w(kui::px(300)))
                                                    .disabled(disabled)
                                                    .text_align(text_align)
                                                    .context_menu(context_menu)));
            };
        handle =
            t.open_window<InputHost>({400, 200}, [&](kui::Window& w, kui::Context<InputHost>&) {
                InputHost h;
                h.state = app.new_entity<InputState>(
                    [&](kui::Context<InputState>& cx) { return shape(InputState::make(w, cx)); });
                h.build = build;
                return h;
            });
        host = *window().root().downcast<InputHost>();
        state = *app.read(*host).state;
        draw();
    }
    kui::Window& window() { return t.window(handle); }
    void draw() { t.draw(handle); }
    const InputState& s() { return app.read(*state); }
    template <class F>
    void update(F&& f) {
        (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
            a.update(*state, [&](InputState& st, kui::Context<InputState>& cx) { f(st, w, cx); });
        });
        draw();
    }
    void focus() {
        s().focus_handle.focus(window());
        draw();
    }
    bool key(const char* keystroke) { return t.simulate_keystroke(handle, keystroke); }
    // Whether the keystroke went on past the input to the views around it.
    bool passes_on(const char* keystroke) {
        const int before = keys_past_input;
        (void)key(keystroke);
        return keys_past_input == before + 1;
    }
    // Text typed through the input method, as the platform sends it.
    void type(std::string_view text) {
        (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
            w.input_handler()->replace_text_in_range(std::nullopt, text, w, a);
        });
        draw();
    }
    void press(kui::MouseDownEvent e) {
        (void)app.update_window(handle, [&](kui::Window& w, kui::App&) {
            w.dispatch_mouse_down(e);
            kui::MouseUpEvent up{.button = e.button,
                                 .position = e.position,
                                 .modifiers = e.modifiers,
                                 .click_count = e.click_count};
            w.dispatch_mouse_up(up);
        });
        t.run_until_parked();
        draw();
    }
    // The window position of the caret before byte `offset` of line 0.
    kui::Point point_at(std::size_t offset) {
        const InputLayoutSummary& l = *s().last_layout;
        return {l.text_origin.x + l.lines.front().shape.x_for_index(offset) + 0.5f,
                l.text_origin.y + l.line_height / 2};
    }
};

}  // namespace orsolt::ui::testing
