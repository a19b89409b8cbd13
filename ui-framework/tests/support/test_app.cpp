#include "support/test_app.hpp"
#include "ui-framework/app_hooks.hpp"
#include "ui-framework/keystroke.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace kui {

namespace {

// The text a key press types, as the platform gives it: a printable key types its character
// (upper case with shift, for a letter), space a blank, and nothing with control or super held.
std::optional<std::string> typed_text(const Keystroke& k) {
    if (k.modifiers.control || k.modifiers.platform)
        return std::nullopt;
    if (k.key == "space")
        return " ";
    if (k.key.size() == 1 && std::isprint(static_cast<unsigned char>(k.key[0]))) {
        char c = k.key[0];
        return std::string(1, k.modifiers.shift ? static_cast<char>(std::toupper(c)) : c);
    }
    // One character beyond ASCII (a named key is longer and all ASCII).
    if (static_cast<unsigned char>(k.key[0]) >= 0x80)
        return k.key;
    return std::nullopt;
}

}  // namespace

TestApp::TestApp() : TestApp(TestAppOptions{}) {}

TestApp::TestApp(TestAppOptions options)
    : app_(AppOptions{
          .headless = !options.platform_windows, .manual_clock = true, .background_threads = 2}) {}

void TestApp::run_until_parked() {
    for (;;) {
        // Each pass leaves what it posted or made due to the next one.
        if (run_ui_step(app_))
            continue;
        if (app_.background().in_flight() == 0 && !app_.foreground().has_queued_work())
            break;
        if (!app_.foreground().has_queued_work())
            app_.foreground().wait_for_work(std::chrono::steady_clock::now() +
                                            std::chrono::milliseconds(5));
    }
}

namespace {

// The earlier of the UI thread's and the pool's next timers.
std::optional<Instant> next_deadline(App& app) {
    const auto foreground = app.foreground().next_deadline();
    const auto background = app.background().next_deadline();
    if (!foreground || !background)
        return foreground ? foreground : background;
    return std::min(*foreground, *background);
}

}  // namespace

void TestApp::advance_clock(Duration by) {
    TestClock* clock = app_.test_clock();
    Instant end = clock->now() + by;
    run_until_parked();
    // Step from deadline to deadline so each timer sees the time it asked for.
    for (;;) {
        auto next = next_deadline(app_);
        if (!next || *next > end)
            break;
        if (*next > clock->now())
            clock->advance(*next - clock->now());
        app_.background().run_due_timers();
        run_until_parked();
    }
    if (end > clock->now())
        clock->advance(end - clock->now());
    app_.background().run_due_timers();
    run_until_parked();
}

Window& TestApp::window(WindowHandle handle) {
    Window* w = app_.find_window(handle);
    if (!w)
        fatal("window not found");
    return *w;
}

void TestApp::draw(WindowHandle handle) {
    App::UpdateScope scope(app_);
    window(handle).draw(app_);
}

void TestApp::simulate_mouse_move(WindowHandle handle, Point position) {
    MouseMoveEvent move{position, std::nullopt, {}};
    if (mouse_down_)
        move.pressed_button = MouseButton::left;
    window(handle).dispatch_mouse_move(move);
    draw(handle);
}

void TestApp::simulate_mouse_down(WindowHandle handle, Point position) {
    mouse_down_ = true;
    window(handle).dispatch_mouse_down({MouseButton::left, position, {}, 1});
    draw(handle);
}

bool TestApp::simulate_keystroke(WindowHandle handle, std::string_view keystroke) {
    auto k = Keystroke::parse(keystroke);
    if (!k)
        fatal(k.error().message);
    k->key_char = typed_text(*k);
    // Keys go to what the last frame registered: a window that has not drawn yet draws first,
    // as a platform window does before it takes input.
    if (window(handle).frame_count() == 0)
        draw(handle);
    bool handled = false;
    {
        App::UpdateScope scope(app_);
        handled = window(handle).dispatch_keystroke(KeyDownEvent{std::move(*k), false});
    }
    draw(handle);
    return handled;
}

void TestApp::simulate_mouse_up(WindowHandle handle, Point position) {
    mouse_down_ = false;
    window(handle).dispatch_mouse_up({MouseButton::left, position, {}, 1});
    draw(handle);
}

}  // namespace kui
