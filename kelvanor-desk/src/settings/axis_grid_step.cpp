#include "kelvanor-desk/settings/axis_grid_step.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;

bool is_auto(std::string_view text) {
    constexpr std::string_view word = "auto";
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

// The whole text as a decimal number with one optional sign; the words for infinity and
// not-a-number read as numbers too.
std::optional<double> read_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes a '-' of its own: after the sign above, that would be a second one.
    if (text.empty() || text.front() == '-')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size())
        return std::nullopt;
    // A number too large or too small for a double is still a number, though never a usable
    // step: it stands as zero here, which the caller refuses as not positive.
    if (error == std::errc::result_out_of_range)
        value = 0;
    else if (error != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

std::expected<std::optional<double>, ApplicationError> parse_grid_step(std::string_view text) {
    // A step pasted from elsewhere may carry a no-break or other wide space around it.
    const std::string_view step = telemetry::utf8::trim_white_space(text);
    if (step.empty() || is_auto(step))
        return std::nullopt;
    const auto value = read_number(step);
    if (!value)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, grid_step_not_a_number_text));
    if (!std::isfinite(*value) || *value <= 0)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, grid_step_not_positive_text));
    return *value;
}

}  // namespace kelvanor::desk
