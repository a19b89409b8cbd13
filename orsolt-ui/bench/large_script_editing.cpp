// Editing large scripts in a code editor: a 100,000-line Luau script, where one typed byte must
// reparse only the edited region of the syntax tree, and a script of one 100,000-byte line, typed
// at its end. Each keystroke is timed to the end of the frame drawn after it; the background
// parse it starts is timed apart, and the reparse itself against a parse of the whole script.

#include "orsolt-ui/highlighter/syntax_highlighter.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/input/rope.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/keystroke.hpp"
#include "ui-framework/window.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

using namespace orsolt::ui;

namespace {

constexpr int large_lines = 100'000;
constexpr std::size_t long_line_bytes = 100'000;

std::string many_lines() {
    std::string s;
    s.reserve(large_lines * 56);
    for (int i = 0; i < large_lines; ++i) {
        switch (i % 4) {
            case 0:
                s += "local speed_" + std::to_string(i) + " = channel(\"Speed\")[" +
                     std::to_string(i) + "] * 3.6";
                break;
            case 1:
                s += "if speed_" + std::to_string(i - 1) + " > 120 then count += 1 end";
                break;
            case 2:
                s += "  -- brake point " + std::to_string(i) + ": throttle off, brake on";
                break;
            default:
                s += "emit(lap, math.clamp(speed_" + std::to_string(i - 3) + ", 0, 350))";
        }
        if (i + 1 < large_lines)
            s += '\n';
    }
    return s;
}

// One statement after another on a single line.
std::string one_long_line() {
    std::string s;
    s.reserve(long_line_bytes + 64);
    for (int i = 0; s.size() < long_line_bytes; ++i)
        s += "x" + std::to_string(i % 1000) + " = x + 1; ";
    s.resize(long_line_bytes);
    return s;
}

struct Editor {
    std::optional<kui::Entity<InputState>> state;
    kui::AnyElement render(kui::Window&, kui::Context<Editor>&) {
        return kui::into_any(kui::div().key_context("Host").size_full().child(
            Input(*state).style(kui::StyleRefinement().size_full())));
    }
};

// A code editor in a 1920x1080 window, its script parsed, the cursor at `cursor_at` of it.
struct Fixture {
    kui::TestApp t;
    kui::WindowHandle handle;
    std::optional<kui::Entity<InputState>> state;
    double key_ms = 0, draw_ms = 0, ready_ms = 0;
    Fixture(const std::string& script, std::size_t cursor_at) {
        init(t.app());
        handle = t.open_window<Editor>({1920, 1080}, [&](kui::Window& w, kui::Context<Editor>&) {
            Editor e;
            e.state = t.app().new_entity<InputState>([&](kui::Context<InputState>& cx) {
                return InputState::make(w, cx).code_editor("lua").default_value(script);
            });
            state = e.state;
            return e;
        });
        t.draw(handle);
        t.run_until_parked();
        kui::Window& w = t.window(handle);
        t.app().read(*state).focus_handle.focus(w);
        t.draw(handle);
        (void)t.app().update(*state, [&](InputState& s, kui::Context<InputState>& cx) {
            s.collapse_to(cursor_at, ScrollStep::wrapped, w, cx);
        });
        t.draw(handle);
        t.run_until_parked();
    }
    // A key as the platform sends it, and the frame drawn after it.
    void press(const char* keystroke, std::optional<std::string> typed) {
        auto k = kui::Keystroke::parse(keystroke);
        k->key_char = std::move(typed);
        // The frame's three parts: the key's handling, the drawing, and the tasks run after.
        const auto t0 = std::chrono::steady_clock::now();
        {
            kui::App::UpdateScope scope(t.app());
            t.window(handle).dispatch_keystroke(kui::KeyDownEvent{std::move(*k), false});
        }
        const auto t1 = std::chrono::steady_clock::now();
        t.draw(handle);
        const auto t2 = std::chrono::steady_clock::now();
        t.app().foreground().run_ready();
        const auto t3 = std::chrono::steady_clock::now();
        key_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        draw_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
        ready_ms += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    bool parse_complete() {
        return t.app().read(*state).highlighting->highlighter().parse_complete();
    }
};

// Typing and deleting in turn keeps the script the same. `settle` runs the background parse
// each keystroke starts; it is timed as the benchmark's "background_ms".
void type_keys(benchmark::State& st, Fixture& f) {
    bool type = true;
    double background_ms = 0;
    for (auto _ : st) {
        if (type)
            f.press("x", "x");
        else
            f.press("backspace", std::nullopt);
        type = !type;
        st.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        f.t.run_until_parked();
        background_ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        st.ResumeTiming();
    }
    st.counters["background_ms"] = background_ms / static_cast<double>(st.iterations());
    st.counters["key_ms"] = f.key_ms / static_cast<double>(st.iterations());
    st.counters["draw_ms"] = f.draw_ms / static_cast<double>(st.iterations());
    st.counters["ready_ms"] = f.ready_ms / static_cast<double>(st.iterations());
    st.counters["complete"] = f.parse_complete() ? 1 : 0;
}

void BM_KeystrokeIn100kLines(benchmark::State& st) {
    const std::string script = many_lines();
    const Rope rope(script);
    Fixture f(script, rope.offset_of_row(large_lines / 2) + 10);
    type_keys(st, f);
}
BENCHMARK(BM_KeystrokeIn100kLines)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeAtTheEndOf100kByteLine(benchmark::State& st) {
    const std::string script = one_long_line();
    Fixture f(script, script.size());
    type_keys(st, f);
}
BENCHMARK(BM_KeystrokeAtTheEndOf100kByteLine)->Unit(benchmark::kMicrosecond);

// The parse of the whole 100,000-line script, and the reparse after one byte typed in its
// middle, with the old tree.
void BM_FullParse100kLines(benchmark::State& st) {
    const std::string script = many_lines();
    for (auto _ : st) {
        SyntaxHighlighter h = SyntaxHighlighter::make("lua");
        benchmark::DoNotOptimize(h.update(std::nullopt, script, std::nullopt));
    }
}
BENCHMARK(BM_FullParse100kLines)->Unit(benchmark::kMillisecond);

// One byte typed and taken back in turn at `row`, `column` of the script, each reparsed.
void reparse_one_byte(benchmark::State& st, std::uint32_t row, std::uint32_t column) {
    Rope text(many_lines());
    SyntaxHighlighter h = SyntaxHighlighter::make("lua");
    (void)h.update(std::nullopt, text.to_string(), std::nullopt);
    const auto at = static_cast<std::uint32_t>(text.offset_of_row(row) + column);
    const SyntaxPoint point{row, column};
    bool type = true;
    for (auto _ : st) {
        SyntaxEdit edit{at, at, at, point, point, point};
        if (type) {
            text.insert(at, "x");
            edit.new_end_byte = at + 1;
            edit.new_end_point = {point.row, point.column + 1};
        } else {
            text.remove(at, at + 1);
            edit.old_end_byte = at + 1;
            edit.old_end_point = {point.row, point.column + 1};
        }
        type = !type;
        benchmark::DoNotOptimize(h.update(edit, text, std::nullopt));
    }
    st.counters["complete"] = h.parse_complete() ? 1 : 0;
}

void BM_ReparseAfterOneByte100kLines(benchmark::State& st) {
    reparse_one_byte(st, large_lines / 2, 10);
}
BENCHMARK(BM_ReparseAfterOneByte100kLines)->Unit(benchmark::kMillisecond);

// The edit at the end of the script's last line, where typing usually goes on.
void BM_ReparseAfterOneByteAtTheEnd100kLines(benchmark::State& st) {
    const Rope text(many_lines());
    const auto last = static_cast<std::uint32_t>(text.line_feeds());
    reparse_one_byte(st, last, static_cast<std::uint32_t>(text.len() - text.offset_of_row(last)));
}
BENCHMARK(BM_ReparseAfterOneByteAtTheEnd100kLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
