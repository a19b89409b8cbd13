/*
 * Records on a loaded outing the receipt it was downloaded with, marks it as a cloud outing and
 * then syncs the outing sources.
 */
#include "kelvanor-desk/files_panel/download_origin.hpp"

#include <spdlog/spdlog.h>

#include "kelvanor-desk/bridge/outing_sources.hpp"

namespace kelvanor::desk {

void keep_download_origin(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                          const application::DownloadReceipt& receipt) {
    // Converted before the outing is touched, so a failure leaves its fields as they were.
    auto written = application::records::downloads::receipt_to_json(receipt.receipt);
    if (!written) {
        spdlog::warn("A downloaded outing keeps no origin: {}", written.error().message);
        return;
    }
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.download = std::move(*written);
        state.cloud_outing = true;
        cx.notify();
    });
    sync_outing_sources(app);
}

}  // namespace kelvanor::desk
