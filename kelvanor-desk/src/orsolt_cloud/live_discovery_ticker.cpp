// The browser's open state and its once-a-second ticker: the Live Devices list is looked for
// again every few seconds while it is shown, and the cloud state is redrawn every second.

#include "kelvanor-desk/orsolt_cloud/live_discovery_ticker.hpp"

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

namespace kelvanor::desk {
namespace {

constexpr auto ticker_interval = std::chrono::seconds(1);
constexpr auto live_discovery_spacing = std::chrono::seconds(5);

}  // namespace

void OrsoltCloud::set_panel_open(bool open, kui::Context<OrsoltCloud>& cx) {
    if (panel_open == open)
        return;
    panel_open = open;
    if (open) {
        rebuild_managed_download_index(cx.app());
        request_current_event_detail(cx);
        ensure_collection_loaded(cx);
        if (tab == CloudTab::live_devices)
            start_live_device_discovery(cx);
    } else {
        ++discovery_generation;  // a search still running finds its result stale
        discovery_running = false;
    }
    cx.notify();
}

bool OrsoltCloud::live_discovery_due(std::chrono::steady_clock::time_point now) const {
    return panel_open && tab == CloudTab::live_devices && !discovery_running &&
           (!discovery_started_at || now - *discovery_started_at >= live_discovery_spacing);
}

void OrsoltCloud::tick_live_discovery(kui::Context<OrsoltCloud>& cx) {
    if (live_discovery_due(std::chrono::steady_clock::now()))
        start_live_device_discovery(cx);
    // Every tick is a change of the cloud state: the open browser's countdowns and ages move
    // on, and those who watch the state (a restore waiting for a download) look again.
    cx.notify();
}

kui::Task<void> live_discovery_ticker(kui::WeakEntity<OrsoltCloud> cloud, kui::App& app) {
    for (;;) {
        co_await app.foreground().timer(ticker_interval);
        const auto ticked =
            app.update(cloud, [](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) {
                state.tick_live_discovery(cx);
            });
        if (!ticked)
            co_return;  // the cloud state is gone
    }
}

}  // namespace kelvanor::desk
