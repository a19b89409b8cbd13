// The cloud browser's figure: the Outings tab listing 2,000 outings while the person types into
// its search (the target is at most 5 ms per key): each key goes to the focused search field and
// the next frame is drawn. The cloud is asked only on Enter, so a key costs the edit and a frame.
// The browser opens on the Current Event tab, so the person first clicks the Outings tab.

#include <benchmark/benchmark.h>

#include <optional>
#include <string_view>

#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/test_app.hpp"
#include "ui-framework/accessibility.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"

namespace {

using namespace kelvanor::desk;
namespace catalog = kelvanor::application::records::cloud_catalog;

constexpr int outing_count = 2000;

catalog::OutingSummary outing(int index) {
    catalog::OutingSummary o;
    o.id = "outing-" + std::to_string(index);
    o.name = "Run " + std::to_string(index);
    o.start_timestamp = "2026-04-12T09:10:00Z";
    o.duration_seconds = 1234.5 + index;
    o.track_name = "Ring West";
    o.total_distance_m = 51234.25;
    o.lap_count = 8;
    o.fastest_lap_ms = 98765 + index;
    o.session = catalog::NamedResourceRef{.id = "s", .name = "Practice 1"};
    return o;
}

struct PanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<PanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

// The centre of the first element the window announces with `role` (and `label`, when given).
std::optional<kui::Point> announced(kui::App& app, kui::WindowHandle handle, kui::AccessRole role,
                                    std::string_view label = {}) {
    std::optional<kui::Point> found;
    (void)app.update_window(handle, [&](kui::Window& w, kui::App&) {
        for (const auto& node : w.access_nodes())
            if (!found && node.info.role == role &&
                (label.empty() || node.info.label.view() == label))
                found = node.bounds.center();
    });
    return found;
}

void click(kui::TestApp& test_app, kui::WindowHandle handle, kui::Point at) {
    test_app.simulate_mouse_down(handle, at);
    test_app.simulate_mouse_up(handle, at);
    test_app.draw(handle);
}

void OutingsTabFilteredAsThePersonTypes(benchmark::State& state) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init(app);
    OrsoltCloud signed_in;
    signed_in.account =
        CloudAccount{.user = {.id = "u", .email = "", .display_name = "Ann", .avatar_url = {}},
                     .teams = {{.id = "org-1", .name = "Team", .logo_url = {}}},
                     .active_team_id = "org-1"};
    auto& rows = signed_in.loaded[static_cast<std::size_t>(CollectionKind::outings)].rows;
    for (int i = 0; i < outing_count; ++i)
        rows.push_back(collection_row(outing(i)));
    auto cloud = app.new_entity_with(std::move(signed_in));
    auto view = app.new_entity_with(PanelView{cloud});
    kui::WindowOptions options;
    options.size = {1180, 800};
    auto handle = *app.open_window(options, [view](kui::Window& w, kui::App& a) {
        return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(view), w, a));
    });
    test_app.run_until_parked();
    test_app.draw(handle);
    const auto outings_tab = announced(app, handle, kui::AccessRole::button, "Outings");
    if (!outings_tab) {
        state.SkipWithError("the browser shows no Outings tab");
        return;
    }
    click(test_app, handle, *outings_tab);
    // The search field takes the keys, as a click on it gives it the focus.
    const auto search = announced(app, handle, kui::AccessRole::text_input);
    if (!search) {
        state.SkipWithError("the Outings tab shows no search field");
        return;
    }
    click(test_app, handle, *search);
    std::size_t key = 0;
    for (auto _ : state) {
        test_app.simulate_keystroke(handle, key++ % 2 == 0 ? "r" : "backspace");
        test_app.draw(handle);
    }
    if (cloud.read(app)
            .collections[static_cast<std::size_t>(CollectionKind::outings)]
            .search.text.size() > 1) {
        state.SkipWithError("the keys did not reach the search field");
    }
    state.counters["outings"] = outing_count;
}
BENCHMARK(OutingsTabFilteredAsThePersonTypes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
