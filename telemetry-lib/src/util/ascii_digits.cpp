/*
 * Returns the run of '0' to '9' that opens the text, as a view into the caller's storage, possibly
 * empty.
 */
#include "telemetry-lib/util/ascii_digits.hpp"

#include <algorithm>

namespace kelvanor::telemetry {

std::string_view leading_ascii_digits(std::string_view text) {
    const auto end =
        std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
    return text.substr(0, static_cast<std::size_t>(end - text.begin()));
}

}  // namespace kelvanor::telemetry
