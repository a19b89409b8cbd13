#pragma once

// The UUID members of a request, read as every record reads UUID text: any of its four
// spellings, and a value that does not read is invalid_arguments with the reader's message.

#include <expected>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::worker {

std::expected<application::Uuid, application::ApplicationError> read_source_id(
    const application::Json& value);

// The same, where null names no identity.
std::expected<std::optional<application::Uuid>, application::ApplicationError> read_optional_uuid(
    const application::Json& value);

}  // namespace kelvanor::worker
