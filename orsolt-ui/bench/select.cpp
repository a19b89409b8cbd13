// A searchable select over 100,000 items in a real (offscreen) window: opening its popup (the
// click's update and the frame that shows the popup), one keystroke of its search (the filter
// over every item and the frame that shows the result), and one frame of the open popup after
// the highlight moved.

#include <benchmark/benchmark.h>

#include "orsolt-ui/init.hpp"
#include "orsolt-ui/select/select_element.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

#include <string>
#include <vector>

namespace {

using namespace orsolt::ui;

constexpr std::size_t item_count = 100'000;

std::vector<kui::SharedString> channel_names() {
    const char* stems[] = {"Speed",      "Throttle",  "Brake Pressure", "Steering Angle", "Gear",
                           "Engine RPM", "Lateral G", "Tyre Temp FL",   "Ride Height",    "Fuel"};
    std::vector<kui::SharedString> names;
    names.reserve(item_count);
    for (std::size_t i = 0; i < item_count; ++i)
        names.emplace_back(std::string(stems[i % 10]) + " " + std::to_string(i));
    return names;
}

struct Host {
    std::optional<kui::Entity<SelectState>> select;
    kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
        return kui::into_any(
            kui::div()
                .size_full()
                .p(kui::px(10))
                .child(kui::div().w(kui::px(260)).child(SelectElement{*select, "bench-select"})));
    }
};

struct SelectBench {
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    kui::WindowHandle handle;
    std::optional<kui::Entity<Host>> host;

    SelectBench() {
        init(t.app());
        kui::WindowOptions options;
        options.size = {360, 480};
        handle = *t.app().open_window(options, [&](kui::Window& w, kui::App& a) {
            auto select = a.new_entity<SelectState>([&](kui::Context<SelectState>& cx) {
                SelectState s = SelectState::make(channel_names(), IndexPath{.row = 5}, w, cx);
                s.searchable = true;
                return s;
            });
            host = a.new_entity_with(Host{select});
            return kui::to_any_view(*host);
        });
        t.draw(handle);
    }
    kui::Entity<SelectState> select() { return *t.app().read(*host).select; }
    void toggle() {
        (void)t.app().update_window(handle, [&](kui::Window& w, kui::App& a) {
            a.update(select(), [&](SelectState& s, kui::Context<SelectState>& cx) {
                (void)s.toggle_open(w, cx);
            });
        });
        t.run_until_parked();
        t.draw(handle);
    }
    void set_query(const std::string& text) {
        auto input = t.app().read(t.app().read(select()).list).query_input;
        t.app().update(input, [&](InputState& q, kui::Context<InputState>& cx) {
            // Typed over the query, as a person searching does.
            q.select_all(cx);
            q.replace_text_in_range(std::nullopt, text, t.window(handle), cx);
        });
        t.run_until_parked();
    }
};

// Each iteration opens the popup and draws it; closing it again is not timed.
void BM_SelectOpen(benchmark::State& state) {
    SelectBench b;
    for (auto _ : state) {
        b.toggle();
        state.PauseTiming();
        b.toggle();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(item_count);
}
BENCHMARK(BM_SelectOpen)->Unit(benchmark::kMillisecond);

// Typing "brake 12" one character at a time into the open popup's search, then clearing it.
void BM_SelectFilterKeystroke(benchmark::State& state) {
    SelectBench b;
    b.toggle();
    const std::string query = "brake 12";
    std::size_t step = 0;
    for (auto _ : state) {
        std::size_t n = step++ % (query.size() + 1);
        b.set_query(query.substr(0, n));
        b.t.draw(b.handle);
    }
}
BENCHMARK(BM_SelectFilterKeystroke)->Unit(benchmark::kMillisecond);

// One frame of the open popup after the highlight moved down a row.
void BM_SelectFrame(benchmark::State& state) {
    SelectBench b;
    b.toggle();
    for (auto _ : state)
        b.t.simulate_keystroke(b.handle, "down");
}
BENCHMARK(BM_SelectFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
