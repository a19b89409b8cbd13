// Input on a 1920x1080 window: a pointer move over a 2,000-element tree (hit test, hover update,
// dispatch to listeners), a keystroke reaching an action through six nested key contexts, and a
// frame of a million-row uniform list while it scrolls.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/test_app.hpp"
#include "ui-framework/ui.hpp"

using namespace kui;

namespace {

// View entity for the benchmark windows. It forwards render to a stored closure, so a benchmark
// describes its tree as a lambda. Those lambdas capture locals of the benchmark by reference, so
// the locals must still be alive whenever the window draws.
struct Root {
    std::function<AnyElement(Window&, App&)> build;
    AnyElement render(Window& window, Context<Root>& cx) { return build(window, cx); }
};

// The inner lambda captures the parameter by reference and moves it out, so it can produce a
// usable Root once, and only before this function returns.
WindowHandle open(TestApp& t, std::function<AnyElement(Window&, App&)> build) {
    return t.open_window<Root>({1920, 1080},
                               [&](Window&, Context<Root>&) { return Root{std::move(build)}; });
}

// 100 rows of 19 cells, every cell with a hover look and a mouse-move listener.
AnyElement pointer_tree(int& moves) {
    // One table, 100 rows and 100 x 19 = 1,900 cells make 2,001 elements. The cells span 1,900 px
    // of the 1,920 px window and the rows 1,000 px of its 1,080 px, so the whole tree fits.
    Div table = div().flex_col().size_full();
    for (int r = 0; r < 100; ++r) {
        Div row =
            div().flex().h(px(10)).hover([](StyleRefinement s) { return s.bg(rgb(0xeeeeee)); });
        for (int c = 0; c < 19; ++c)
            row.child(
                div()
                    .w(px(100))
                    .h_full()
                    .hover([](StyleRefinement s) { return s.bg(rgb(0xdddddd)); })
                    .on_mouse_move([&moves](const MouseMoveEvent&, Window&, App&) { ++moves; }));
        table.child(std::move(row));
    }
    return into_any(std::move(table));
}

void BM_PointerMoveOver2000Elements(benchmark::State& state) {
    TestApp t;
    int moves = 0;
    WindowHandle h = open(t, [&](Window&, App&) { return pointer_tree(moves); });
    // Drawn ahead of the loop, so the timing leaves out the first build of the tree.
    t.draw(h);
    Window& w = t.window(h);
    float x = 0;
    for (auto _ : state) {
        // x runs 37, 74, up to 1813 and then back to 0, which stays inside the 1,900 px of cells.
        // With cells 100 px wide, a new one is entered every two or three moves. At y = 505 the
        // pointer stays in row 50, which covers 500 to 510.
        x = x > 1800 ? 0 : x + 37;
        w.dispatch_mouse_move({{x, 505}, std::nullopt, {}});
    }
    benchmark::DoNotOptimize(moves);
    // Worked out from the tree's shape, one row plus 19 cells for each of 100 rows, and not
    // counted from the window. Change it together with pointer_tree.
    state.counters["hitboxes"] = 100 * 20;
}
BENCHMARK(BM_PointerMoveOver2000Elements);

struct Go : ActionOf<Go> {
    static constexpr std::string_view action_name = "bench::Go";
};
// Fills the key map only: no element here listens for it.
struct Other : ActionOf<Other> {
    static constexpr std::string_view action_name = "bench::Other";
};

void BM_KeystrokeThroughSixContexts(benchmark::State& state) {
    TestApp t;
    FocusHandle focus;
    int handled = 0;
    std::vector<KeyBinding> bindings;
    // Bindings for other keys and contexts, as a kit registers them.
    for (int i = 0; i < 200; ++i)
        bindings.push_back(key_binding(std::string(1, static_cast<char>('a' + i % 26)), Other{},
                                       "Ctx" + std::to_string(i % 9)));
    // Ctx1 and Ctx4 are both ancestors of the focused element and both bindings produce Go, so the
    // listener on Ctx2 is the target whichever of them wins. The filler for i = 6 binds a plain
    // "g" in Ctx6, which differs by its modifier.
    bindings.push_back(key_binding("secondary-g", Go{}, "Ctx1"));
    bindings.push_back(key_binding("secondary-g", Go{}, "Ctx4"));
    t.app().bind_keys(std::move(bindings));
    WindowHandle h = open(t, [&](Window&, App&) {
        Div inner = div().key_context("Ctx6").track_focus(focus).size(px(10));
        // Wraps from the inside out: Ctx6 goes into Ctx5 and so on, which leaves Ctx1 as the root.
        // Focus sits on Ctx6, so a key press has all six contexts on its path.
        for (int depth = 5; depth >= 1; --depth) {
            Div outer = div().key_context(SharedString("Ctx" + std::to_string(depth)));
            if (depth == 2)
                outer.on_action<Go>([&](const Go&, Window&, App&) { ++handled; });
            outer.child(std::move(inner));
            inner = std::move(outer);
        }
        return into_any(std::move(inner));
    });
    focus.focus(t.window(h));
    t.draw(h);
    Window& w = t.window(h);
    KeyDownEvent event{*Keystroke::parse("secondary-g"), false};
    for (auto _ : state)
        w.dispatch_keystroke(event);
    // Fails the run when the keystroke missed the listener, since the loop would then have timed a
    // lookup that leads nowhere.
    if (handled == 0)
        state.SkipWithError("the action never arrived");
}
BENCHMARK(BM_KeystrokeThroughSixContexts);

void BM_MillionRowListFrameWhileScrolling(benchmark::State& state) {
    TestApp t;
    UniformListScrollHandle scroll;
    std::size_t built = 0;
    WindowHandle h = open(t, [&](Window&, App&) {
        return into_any(div().size_full().child(
            uniform_list("rows", 1'000'000,
                         [&](std::size_t start, std::size_t end, Window&, App&) {
                             // Returns one element for each index in [start, end). At 24 px a row,
                             // 1080 / 24 = 45 rows fill the window, however long the list is.
                             std::vector<AnyElement> rows;
                             for (std::size_t i = start; i < end; ++i)
                                 rows.push_back(
                                     into_any(div()
                                                  .id(ElementId("row", i))
                                                  .flex()
                                                  .w_full()
                                                  .h(px(24))
                                                  .px(px(8))
                                                  .hover([](StyleRefinement s) {
                                                      return s.bg(rgb(0xf0f0f0));
                                                  })
                                                  .child("Lap " + std::to_string(i + 1))));
                             built += end - start;
                             return rows;
                         })
                .track_scroll(scroll)
                .size_full()));
    });
    t.draw(h);
    Window& w = t.window(h);
    float offset = 0;
    for (auto _ : state) {
        // A step of 37 px is no multiple of the 24 px row, so frames mostly begin partway through
        // a row and one or two new rows come into view each time.
        offset -= 37;
        // The rows are 1,000,000 x 24 = 24,000,000 px high. Starting over past 23,000,000 keeps
        // the view filled with rows.
        if (-offset > 23'000'000)
            offset = 0;
        // The offset is set on the handle directly, not by a wheel event, so refresh asks for the
        // new frame before draw.
        scroll.base().set_offset({0, offset});
        w.refresh();
        t.draw(h);
    }
    state.counters["rows_per_frame"] =
        benchmark::Counter(static_cast<double>(built), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MillionRowListFrameWhileScrolling);

}  // namespace

BENCHMARK_MAIN();
