#pragma once
// A UUID read from any of the text forms records accept: the 32 digits, the hyphenated form,
// either of them in braces, or the hyphenated form after the prefix "urn:uuid:". A fault
// is told against the whole text as written: a position is the offending byte's offset from the
// text's first byte, counting from 0, and a length is the whole text's.

#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

std::expected<Uuid, std::string> parse_uuid_text(std::string_view text);

}  // namespace kelvanor::application
