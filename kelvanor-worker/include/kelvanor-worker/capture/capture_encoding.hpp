#pragma once

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::worker {

// "__encode_capture": reads the raw BGRA frame the desktop program captured,
// row by row while hashing it, keeps the crop as RGBA and saves it as the
// PNG "view" of an export package, with its description under the manifest's
// "image". The frame must be exactly the one the request's SHA-256 names;
// the whole operation has 10 s.
application::Outcome encode_capture_frame(application::Json context);

}  // namespace kelvanor::worker
