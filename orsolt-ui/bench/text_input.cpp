// A code-editor text input holding a 10,000-line Luau script in a 1920x1080 window: one keystroke
// typed into the middle of the script and the frame drawn after it (reparsed and re-highlighted),
// the frame alone, opening the script and drawing its first, highlighted frame, and the parse of
// the whole script that the background finishes after that frame.

#include "orsolt-ui/highlighter/code_highlighting.hpp"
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

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace orsolt::ui;

namespace {

constexpr int script_lines = 10'000;

std::string luau_script() {
    std::string s;
    s.reserve(script_lines * 64);
    for (int i = 0; i < script_lines; ++i) {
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
        if (i + 1 < script_lines)
            s += '\n';
    }
    return s;
}

struct Editor {
    std::optional<kui::Entity<InputState>> state;
    kui::AnyElement render(kui::Window&, kui::Context<Editor>&) {
        return kui::into_any(kui::div().key_context("Host").size_full().child(
            Input(*state).style(kui::StyleRefinement().size_full())));
    }
};

struct Fixture {
    kui::TestApp t;
    kui::WindowHandle handle;
    std::optional<kui::Entity<InputState>> state;
    Fixture() {
        init(t.app());
        handle = t.open_window<Editor>({1920, 1080}, [&](kui::Window& w, kui::Context<Editor>&) {
            Editor e;
            e.state = t.app().new_entity<InputState>([&](kui::Context<InputState>& cx) {
                return InputState::make(w, cx).code_editor("lua").default_value(luau_script());
            });
            state = e.state;
            return e;
        });
        t.draw(handle);
        // The whole script parsed, as it is a moment after opening.
        t.run_until_parked();
        kui::Window& w = t.window(handle);
        t.app().read(*state).focus_handle.focus(w);
        t.draw(handle);
        // The cursor in the middle of the script, scrolled into view.
        (void)t.app().update(*state, [&](InputState& s, kui::Context<InputState>& cx) {
            s.collapse_to(s.line_start(script_lines / 2) + 10, ScrollStep::wrapped, w, cx);
        });
        t.draw(handle);
    }
};

// A key as the platform sends it: the keystroke and the text it types.
void press_key(Fixture& f, const char* keystroke, std::optional<std::string> typed) {
    auto k = kui::Keystroke::parse(keystroke);
    k->key_char = std::move(typed);
    {
        kui::App::UpdateScope scope(f.t.app());
        f.t.window(f.handle).dispatch_keystroke(kui::KeyDownEvent{std::move(*k), false});
    }
    f.t.draw(f.handle);
    // What the event loop runs between frames: finished background parses are installed.
    f.t.app().foreground().run_ready();
}

void BM_KeystrokeAndRepaint(benchmark::State& st) {
    Fixture f;
    bool type = true;
    for (auto _ : st) {
        // Typing and deleting in turn keeps the script the same length.
        if (type)
            press_key(f, "x", "x");
        else
            press_key(f, "backspace", std::nullopt);
        type = !type;
    }
    f.t.run_until_parked();
    st.counters["complete"] =
        f.t.app().read(*f.state).highlighting->highlighter().parse_complete() ? 1 : 0;
    st.counters["lines"] = static_cast<double>(f.t.app().read(*f.state).line_count());
    st.counters["bytes"] = static_cast<double>(f.t.app().read(*f.state).text_len());
    st.counters["cursor"] = static_cast<double>(f.t.app().read(*f.state).cursor());
}
BENCHMARK(BM_KeystrokeAndRepaint)->Unit(benchmark::kMicrosecond);

void BM_RepaintOnly(benchmark::State& st) {
    Fixture f;
    for (auto _ : st) {
        f.t.window(f.handle).refresh();
        f.t.draw(f.handle);
    }
}
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMicrosecond);

// A window showing the script in a code editor, from opening it to its first frame drawn with the
// first lines coloured. The parse of the rest runs on in the background and is waited for outside
// the timing.
void BM_OpenHighlighted(benchmark::State& st) {
    const std::string script = luau_script();
    kui::TestApp t;
    init(t.app());
    bool coloured = false;
    for (auto _ : st) {
        std::optional<kui::Entity<InputState>> state;
        auto handle =
            t.open_window<Editor>({1920, 1080}, [&](kui::Window& w, kui::Context<Editor>&) {
                Editor e;
                e.state = t.app().new_entity<InputState>([&](kui::Context<InputState>& cx) {
                    return InputState::make(w, cx).code_editor("lua").default_value(script);
                });
                state = e.state;
                return e;
            });
        t.draw(handle);
        st.PauseTiming();
        const auto& highlighter = t.app().read(*state).highlighting->highlighter();
        coloured = !highlighter.pieces().empty() &&
                   !highlighter.styles(0, 4000, *registry_highlight_theme()).empty();
        t.run_until_parked();
        {
            kui::App::UpdateScope scope(t.app());
            t.window(handle).remove_window();
        }
        t.run_until_parked();
        st.ResumeTiming();
    }
    st.counters["coloured"] = coloured ? 1 : 0;
    st.counters["bytes"] = static_cast<double>(script.size());
}
BENCHMARK(BM_OpenHighlighted)->Unit(benchmark::kMillisecond);

// The highlighter's share of opening: its queries built, the editor's rope copied, the script
// respelled and its first lines parsed and coloured.
void BM_OpenHighlighter(benchmark::State& st) {
    const Rope script(luau_script());
    const auto theme = registry_highlight_theme();
    for (auto _ : st) {
        CodeHighlighting highlighting("lua");
        highlighting.reset(script);
        auto runs = highlighting.styles(0, 4000, *theme);
        benchmark::DoNotOptimize(runs);
    }
}
BENCHMARK(BM_OpenHighlighter)->Unit(benchmark::kMillisecond);

// The parse of the whole script that a new document finishes in the background.
void BM_FullParse(benchmark::State& st) {
    const std::string script = luau_script();
    const auto theme = registry_highlight_theme();
    for (auto _ : st) {
        auto document = prepare_code_document(BuiltinLanguage::lua, script, std::nullopt);
        auto runs = document->highlighter.styles(0, 4000, *theme);
        benchmark::DoNotOptimize(runs);
    }
    st.counters["bytes"] = static_cast<double>(script.size());
}
BENCHMARK(BM_FullParse)->Unit(benchmark::kMillisecond);

// The text's own share of a keystroke in the middle of the script, for the two ways of holding
// it: one string with an index of line starts shifted after the edit (what the input does), and
// the rope with its chunk totals renewed after the edit. Each types a character, then finds the
// row of the cursor and the start of the row below, as the caret's placement does.
void BM_TextKeystrokeString(benchmark::State& st) {
    std::string text = luau_script();
    std::vector<std::size_t> line_starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            line_starts.push_back(i + 1);
    const std::size_t at = line_starts[script_lines / 2] + 10;
    bool type = true;
    for (auto _ : st) {
        if (type)
            text.insert(at, 1, 'x');
        else
            text.erase(at, 1);
        const std::ptrdiff_t shift = type ? 1 : -1;
        auto after = std::upper_bound(line_starts.begin(), line_starts.end(), at);
        for (auto it = after; it != line_starts.end(); ++it)
            *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + shift);
        const auto row = static_cast<std::size_t>(after - line_starts.begin()) - 1;
        benchmark::DoNotOptimize(line_starts[row + 1]);
        type = !type;
    }
}
BENCHMARK(BM_TextKeystrokeString)->Unit(benchmark::kMicrosecond);

void BM_TextKeystrokeRope(benchmark::State& st) {
    Rope rope(luau_script());
    const std::size_t at = rope.offset_of_row(script_lines / 2) + 10;
    bool type = true;
    for (auto _ : st) {
        if (type)
            rope.insert(at, "x");
        else
            rope.remove(at, at + 1);
        const std::size_t row = rope.row_of_offset(at);
        benchmark::DoNotOptimize(rope.offset_of_row(row + 1));
        type = !type;
    }
}
BENCHMARK(BM_TextKeystrokeRope)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
