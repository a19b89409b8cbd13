#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace kelvanor::telemetry {

// Key recognisers of the script-input and track-choice records read from JSON.
// Each compares the key byte for byte (case matters) with the record's fields
// and yields the field's position in the record.

// InputKind::Number: default, min, max, canonical_unit. Other keys: nothing
// (the reader skips their values).
std::optional<std::size_t> number_input_field(std::string key);

// InputKind::Channel: unit, optional, automatic, choices, choices_truncated.
// Other keys: nothing (skipped).
std::optional<std::size_t> channel_input_field(std::string key);

// Choice::Definition: only track. Any other key is refused with the reader's
// unknown-field message, which names the key (invalid UTF-8 shown with
// replacement characters) and the one expected key.
std::expected<std::size_t, std::string> choice_definition_field(std::string key);

}  // namespace kelvanor::telemetry
