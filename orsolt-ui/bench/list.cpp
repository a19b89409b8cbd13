// A list of 100,000 rows with its search box: the work of one keystroke (the query changes, the
// rows are filtered, the first row is selected) and of one frame after the selection moved, drawn
// into a real (offscreen) window.

#include <benchmark/benchmark.h>

#include "list/text_list_delegate.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/list/list.hpp"

#include "support/test_app.hpp"

#include <string>
#include <vector>

namespace {

using namespace orsolt::ui;
using TextList = ListState<TextListDelegate>;

constexpr std::size_t row_count = 100'000;

std::vector<std::string> channel_names() {
    const char* stems[] = {"Speed",      "Throttle",  "Brake Pressure", "Steering Angle", "Gear",
                           "Engine RPM", "Lateral G", "Tyre Temp FL",   "Ride Height",    "Fuel"};
    std::vector<std::string> names;
    names.reserve(row_count);
    for (std::size_t i = 0; i < row_count; ++i)
        names.push_back(std::string(stems[i % 10]) + " " + std::to_string(i));
    return names;
}

struct Host {
    std::optional<kui::Entity<TextList>> list;
    kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
        return kui::into_any(kui::div().size_full().child(List<TextListDelegate>(*list)));
    }
};

struct ListBench {
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    kui::WindowHandle handle;
    kui::Entity<TextList> list() { return *t.app().read(*host).list; }
    std::optional<kui::Entity<Host>> host;

    ListBench() {
        init(t.app());
        kui::WindowOptions options;
        options.size = {360, 480};
        handle = *t.app().open_window(options, [&](kui::Window& w, kui::App& a) {
            auto state = TextList::make(TextListDelegate(channel_names()), w, a);
            a.update(state, [](TextList& s, TextList::Cx& cx) { s.set_searchable(true, cx); });
            host = a.new_entity_with(Host{state});
            return kui::to_any_view(*host);
        });
        t.draw(handle);
        t.window(handle).focus(t.app().read(list()).focus_handle);
        t.draw(handle);
    }
    void set_query(const std::string& text) {
        auto input = t.app().read(list()).query_input;
        t.app().update(input, [&](InputState& q, kui::Context<InputState>& cx) {
            // Typed over the query, as a person searching does.
            q.select_all(cx);
            q.replace_text_in_range(std::nullopt, text, t.window(handle), cx);
        });
        t.run_until_parked();
    }
};

// Typing "brake 12" one character at a time, then clearing it: each iteration is one keystroke,
// the filter over all rows and the frame that shows the result.
void BM_ListSearchKeystroke(benchmark::State& state) {
    ListBench b;
    const std::string query = "brake 12";
    std::size_t step = 0;
    for (auto _ : state) {
        std::size_t n = step++ % (query.size() + 1);
        b.set_query(query.substr(0, n));
        b.t.draw(b.handle);
    }
    state.counters["rows"] = static_cast<double>(row_count);
}
BENCHMARK(BM_ListSearchKeystroke)->Unit(benchmark::kMillisecond);

// The filter alone, without the frame.
void BM_ListSearchFilterOnly(benchmark::State& state) {
    ListBench b;
    const std::string query = "brake 12";
    std::size_t step = 0;
    for (auto _ : state) {
        std::size_t n = step++ % (query.size() + 1);
        b.set_query(query.substr(0, n));
    }
}
BENCHMARK(BM_ListSearchFilterOnly)->Unit(benchmark::kMillisecond);

// One frame of the full list after the selection moved down a row.
void BM_ListFrameAfterSelectionMove(benchmark::State& state) {
    ListBench b;
    for (auto _ : state) {
        b.t.simulate_keystroke(b.handle, "down");
    }
}
BENCHMARK(BM_ListFrameAfterSelectionMove)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
