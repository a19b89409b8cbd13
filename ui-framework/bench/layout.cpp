// Layout of a 2,000-element tree: a table-like view of 100 rows, each a row container with
// nine cells of a fixed, a growing and a measured (text-like) kind.

#include <benchmark/benchmark.h>

#include <vector>

#include "support/test_app.hpp"
#include "ui-framework/layout.hpp"
#include "ui-framework/ui.hpp"

using namespace kui;

namespace {

Size measure_label(SizeOf<std::optional<Pixels>> known, SizeOf<AvailableSpace> available) {
    float width = known.width ? *known.width : 64.f;
    if (available.width.is_definite())
        width = std::min(width, available.width.value);
    return {width, 16};
}

LayoutId build_tree(LayoutEngine& engine, int rows) {
    Style cell = refined(Style{}, StyleRefinement().w(px(80)).p(px(2)).items_center());
    Style grow = refined(Style{}, StyleRefinement().flex_1().min_w(px(0)));
    Style label;
    Style row = refined(Style{}, StyleRefinement().flex_row().gap(px(4)).h(px(22)).px(px(6)));
    Style table = refined(Style{}, StyleRefinement().flex_col().size_full());
    std::vector<LayoutId> row_ids;
    for (int r = 0; r < rows; ++r) {
        std::vector<LayoutId> cells;
        for (int c = 0; c < 9; ++c) {
            LayoutId text = engine.request_measured_layout(label, measure_label, 16);
            cells.push_back(
                engine.request_layout(c % 3 == 1 ? grow : cell, std::span(&text, 1), 16));
        }
        row_ids.push_back(engine.request_layout(row, cells, 16));
    }
    return engine.request_layout(table, row_ids, 16);
}

void BM_LayoutEngine2000Nodes(benchmark::State& state) {
    LayoutEngine engine;
    for (auto _ : state) {
        engine.clear();
        LayoutId root = build_tree(engine, 105);  // 105 rows x 19 nodes + 1 = 1,996 nodes
        engine.compute_layout(root,
                              {AvailableSpace::definite(1920), AvailableSpace::definite(1080)});
        benchmark::DoNotOptimize(engine.layout_bounds(root));
    }
}
BENCHMARK(BM_LayoutEngine2000Nodes)->Unit(benchmark::kMillisecond);

// The same shape built as elements with text, through a window's request_layout and layout.
struct Table {
    AnyElement render(Window&, Context<Table>&) {
        Div table = div().flex_col().size_full();
        for (int r = 0; r < 105; ++r) {
            Div row = div().flex_row().gap(px(4)).h(px(22)).px(px(6));
            for (int c = 0; c < 9; ++c) {
                Div cell = c % 3 == 1 ? div().flex_1().min_w(px(0))
                                      : div().w(px(80)).p(px(2)).items_center();
                row.child(std::move(cell).child("12.345"));
            }
            table.child(std::move(row));
        }
        return into_any(std::move(table));
    }
};

void BM_ElementTreeLayout2000(benchmark::State& state) {
    TestApp t;
    WindowOptions options;
    options.size = {1920, 1080};
    auto h = t.app().open_window(
        options, [](Window&, App& app) { return to_any_view(app.new_entity_with(Table{})); });
    Window& w = *t.app().find_window(*h);
    t.draw(*h);  // warms the text caches, as every frame after the first finds them warm
    for (auto _ : state) {
        t.draw(*h);
        benchmark::DoNotOptimize(w.scene().size());
    }
}
BENCHMARK(BM_ElementTreeLayout2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
