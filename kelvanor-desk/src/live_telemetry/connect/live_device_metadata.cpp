/*
 * Turns a live device into the cloud catalog's record type by writing it to JSON and reading it
 * back, so a mismatch between the two shapes becomes an error value.
 */
#include "kelvanor-desk/live_telemetry/connect/live_device_metadata.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk::live {

using application::ApplicationError;
using application::ErrorCode;
using CloudLiveDevice = application::records::cloud_catalog::LiveDevice;

std::expected<CloudLiveDevice, ApplicationError> prepare_live_device_metadata(
    const application::LiveDevice& device) {
    application::Json written = application::to_json(device);
    if (!written.is_object()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, "Cannot prepare live-device metadata."));
    }
    // The JSON is moved into the reader, so `written` must not be used after this.
    auto read = application::read_value<application::Record<CloudLiveDevice>>(std::move(written));
    if (!read) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable,
            "Live-device metadata does not match this version of Kelvanor."));
    }
    return *read;
}

}  // namespace kelvanor::desk::live
