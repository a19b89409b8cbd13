#pragma once

// The worker's catalog of the outings stored on a device on the local
// network: `list_outings` pages the device's outing list (filtered, sorted by
// start descending then id, with the list's SHA-256 as its revision so that a
// caller pages one state), `inspect_outing` gives one outing with its laps,
// recordings and data-quality lists. Every call first asks the device for its
// status and checks its identity; every answer describes the device and
// carries a "kelvanor://open" download link per outing and recording when the
// request names an export origin. Nothing is kept between requests.

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::worker::devices {

// The request {"operation": "list_outings" | "inspect_outing", "arguments": {...}}.
application::Outcome handle_device_request(application::Json context);

}  // namespace kelvanor::worker::devices
