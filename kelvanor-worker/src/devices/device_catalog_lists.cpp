#include "kelvanor-worker/devices/device_catalog_lists.hpp"

namespace kelvanor::worker::devices {

using application::ApplicationError;
using application::Json;

std::expected<std::vector<Json>, ApplicationError> collect_device_outings_with_links(
    const std::vector<Recording>& records, const DownloadLink& link) {
    std::vector<Json> outings;
    outings.reserve(records.size());
    for (const Recording& record : records) {
        // Every member of a recording has its JSON form, so its value is never refused here.
        Json value = to_json(record);
        auto text = link(record);
        if (!text) {
            return std::unexpected(std::move(text.error()));
        }
        value["download_link"] = *text ? Json(**text) : Json(nullptr);
        outings.push_back(std::move(value));
    }
    return outings;
}

}  // namespace kelvanor::worker::devices
