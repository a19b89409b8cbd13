#pragma once
// The two stages of publishing one area's state to the assistant side. The prepare stage runs on
// the UI thread: it stamps the capture time and copies (or shares) the area's state into an
// owned job. The finish stage runs on the application service's thread: it writes the JSON,
// checks it against the size limit and yields the update that the publication store keeps.
//
// A value over the limit, or a writer that fails, is published as the unavailable value
// {"status": "unavailable", "error": {"code", "message"}}, never with a native value. A job
// without a writer publishes null.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "kelvanor-application/publication/publication.hpp"

namespace kelvanor::desk {

// The most compact JSON text one publication may produce (exactly this many bytes pass).
inline constexpr std::uint64_t publication_byte_limit = 2'097'152;
inline constexpr const char* publication_too_large_message =
    "Result exceeds the response limit; paginate or narrow the request.";

struct PreparedPublication {
    std::string feature;
    // The pump stamps the job before it runs the recipe; a job made elsewhere is stamped when it
    // is made.
    application::CaptureStamp stamp = application::CaptureStamp::now();
    // Writes the owned snapshot; an error text becomes an internal error. Absent: null.
    std::move_only_function<std::expected<application::Json, std::string>()> write{};
    // The native value published beside the document, made from its own copy of the state.
    std::move_only_function<application::Payload()> native{};
};

// Off the UI thread; never fails.
application::PublicationUpdate finish_publication(
    PreparedPublication job, std::uint64_t byte_limit = publication_byte_limit);

application::Json unavailable_publication(const application::ApplicationError& error);

}  // namespace kelvanor::desk
