#pragma once
// An outing imported from a completed download keeps where it came from: the receipt the import
// was checked against is written into the outing, and the outing is published to the assistant
// side again carrying it (its `download`), so the catalog and every answer about the outing name
// the device outing or cloud resource it was downloaded from.

#include "kelvanor-application/devices/download_receipts.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// UI thread. A receipt whose destination cannot be written as text is logged and the outing stays
// local data.
void keep_download_origin(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                          const application::DownloadReceipt& receipt);

}  // namespace kelvanor::desk
