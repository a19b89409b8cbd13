#pragma once
// The readers that structural commands run over lists of items of the published page
// configuration (or of a page being imported) before they change anything. Each walks its list in
// order and is all-or-nothing: the first item that fails stops the walk and only its error comes
// back. A missing member, or an item that is not an object, reads as null.

#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kelvanor-desk/page/structural/page_model_edits.hpp"

namespace kelvanor::desk::structural {

inline constexpr std::string_view invalid_row_height_text =
    "The page contains an invalid row height.";
inline constexpr std::string_view invalid_layout_fractions_text =
    "Layout fractions must be finite, positive, within the native minimum and at most 100.";

// "widget"."width" as a 32-bit float; a conflict where it is not a number.
std::expected<std::vector<float>, ApplicationError> collect_widget_widths(
    std::span<const Json> items);

// "row"."height", which must be a finite number above 0.
std::expected<std::vector<float>, ApplicationError> collect_valid_row_heights(
    std::span<const Json> items);

// Every "widget"."width" must be a number in (0, 100].
std::expected<void, ApplicationError> check_layout_fractions(std::span<const Json> items);

}  // namespace kelvanor::desk::structural
