#pragma once

// The worker's "inspect_file": one local telemetry file read, hashed and
// parsed within 32 MiB and a 10-second slice (load_inspected_file), answered
// with its import choices and the identity of the exact bytes inspected
// (canonical path, SHA-256 revision, size). A later native import names the
// same revision.

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::worker {

// The handler: the arguments {path, expected_revision, offset, limit} checked
// as the desktop program checks them, the file loaded, and the page of its
// import report with path, file_revision, file_bytes, telemetry_loaded
// and remembered_choices_applied set on it.
application::Outcome inspect_import_file(application::Json arguments);

}  // namespace kelvanor::worker
