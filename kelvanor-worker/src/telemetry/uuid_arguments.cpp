/*
 * Reads UUIDs from JSON values through the shared record reader, turning its refusal into an
 * invalid_arguments error.
 */
#include "uuid_arguments.hpp"

#include "kelvanor-application/records/value_kinds.hpp"

namespace kelvanor::worker {

using application::ApplicationError;
using application::Json;
using application::Uuid;

std::expected<Uuid, ApplicationError> read_source_id(const Json& value) {
    Uuid id;
    if (auto read = application::kinds::read_uuid_text(value, id); !read) {
        return std::unexpected(ApplicationError::invalid_arguments(read.error()));
    }
    return id;
}

std::expected<std::optional<Uuid>, ApplicationError> read_optional_uuid(const Json& value) {
    // Only null means no identity; an empty string still goes to the reader like any other value.
    if (value.is_null()) {
        return std::nullopt;
    }
    return read_source_id(value);
}

}  // namespace kelvanor::worker
