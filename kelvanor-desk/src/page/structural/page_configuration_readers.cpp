/*
 * Reads widget widths and row heights out of the JSON items of a page layout. The two collectors
 * return the numbers as floats in item order, while the fraction check returns only success or an
 * error. Every function stops at the first bad item, and an empty list succeeds.
 */
#include "kelvanor-desk/page/structural/page_configuration_readers.hpp"

#include <cmath>

namespace kelvanor::desk::structural {
namespace {

using application::ErrorCode;

// Has static lifetime because member returns references to it.
const Json null_json = nullptr;

// A member, or null when the value is not an object or lacks it.
const Json& member(const Json& value, const char* name) {
    // Giving null instead of failing lets lookups be nested: if `row` is missing, asking it for
    // `height` gives null again, which number_of turns into nullopt.
    if (!value.is_object())
        return null_json;
    const auto found = value.find(name);
    return found == value.end() ? null_json : *found;
}

// A JSON number of any of its three forms as a 64-bit float.
std::optional<double> number_of(const Json& value) {
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// Reads every item, stopping at the first failure.
template <class T, class Read>
std::expected<std::vector<T>, ApplicationError> collect(std::span<const Json> items, Read read) {
    std::vector<T> out;
    out.reserve(items.size());
    for (const Json& item : items) {
        auto value = read(item);
        if (!value)
            return std::unexpected(std::move(value.error()));
        out.push_back(std::move(*value));
    }
    return out;
}

// A missing or non-numeric value is reported as a changed page, not as invalid arguments. The
// range is not checked.
std::expected<float, ApplicationError> nested_number(const Json& item, const char* outer,
                                                     const char* inner) {
    const auto value = number_of(member(member(item, outer), inner));
    if (!value)
        return page_configuration_changed();
    return static_cast<float>(*value);
}

}  // namespace

std::expected<std::vector<float>, ApplicationError> collect_widget_widths(
    std::span<const Json> items) {
    return collect<float>(items,
                          [](const Json& item) { return nested_number(item, "widget", "width"); });
}

std::expected<std::vector<float>, ApplicationError> collect_valid_row_heights(
    std::span<const Json> items) {
    return collect<float>(items, [](const Json& item) -> std::expected<float, ApplicationError> {
        const auto height = number_of(member(member(item, "row"), "height"));
        // The comparison is negated so that NaN, for which every comparison is false, is refused
        // along with zero and negatives; infinity needs the separate test.
        if (!height || !(*height > 0.0) || !std::isfinite(*height))
            return std::unexpected(
                ApplicationError::make(ErrorCode::invalid_arguments, invalid_row_height_text));
        return static_cast<float>(*height);
    });
}

std::expected<void, ApplicationError> check_layout_fractions(std::span<const Json> items) {
    for (const Json& item : items) {
        // Each width must be above 0 and at most 100: 100 passes, 0 and 100.5 fail, and so does
        // NaN. Widths are judged one by one, not by their sum.
        const auto width = number_of(member(member(item, "widget"), "width"));
        if (!width || !(*width > 0.0) || !(*width <= 100.0))
            return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                          invalid_layout_fractions_text));
    }
    return {};
}

}  // namespace kelvanor::desk::structural
