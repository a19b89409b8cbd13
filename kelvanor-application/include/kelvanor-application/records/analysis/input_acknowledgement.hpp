#pragma once

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/analysis/analysis_records.hpp"

namespace kelvanor::application::records::analysis {

// Reads the worker's reply to one page of input and checks that it
// acknowledges the source and the page boundary that were sent; a reply that
// does not read, and a mismatch, are worker failures; the first carries
// the reader's message.
std::expected<InputAck, ApplicationError> check_input_ack(Json reply, const Uuid& source,
                                                          std::uint64_t through);

}  // namespace kelvanor::application::records::analysis
