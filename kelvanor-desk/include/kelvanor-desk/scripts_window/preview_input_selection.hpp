#pragma once
// What a channel input of the preview reads, and how its override is matched with the choices
// the worker offered. Values match only when they are the same JSON value stored the same way:
// a floating 1.0 is not the integer 1, and a number that is not a number matches nothing.

#include <optional>
#include <string>

#include "kelvanor-desk-model/math_channels/preview_result.hpp"

namespace kelvanor::desk {

bool preview_values_match(const application::Json& a, const application::Json& b);

// The chosen channel's label, "Unavailable selection" for an override no choice matches,
// "Automatic: {}", "Optional" or "Choose channel"; cut to 320 characters.
std::string preview_channel_selection_text(const InputControl& control,
                                           const std::optional<application::Json>& override_value);

}  // namespace kelvanor::desk
