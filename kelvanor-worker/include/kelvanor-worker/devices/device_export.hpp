#pragma once

// Copies one outing (or one recording with its data) from a device into a
// new file: the link the device catalog handed out names the device's export
// address, the bytes (gzip decoded, at most 32 MiB) go into the staging file
// the desktop program leased beside the destination, hashed on the way, and
// appear under the destination name only when the body is whole and its
// length is the declared one. An existing file is never replaced and the
// staging name never outlives the export.

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::worker::devices {

// The request {"arguments": {"link", "destination"}, "staging_path"}.
application::Outcome export_device_outing(application::Json context);

}  // namespace kelvanor::worker::devices
