#pragma once
// The readers that structural commands run over lists of items of the published page
// configuration (or of a page being imported) before they change anything. Each walks its list in
// order and is all-or-nothing: the first item that fails stops the walk and only its error comes
// back. A missing member, or an item that is not an object, reads as null.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk/page/structural/page_model_edits.hpp"

namespace kelvanor::desk::structural {

inline constexpr std::string_view invalid_row_height_text =
    "The page contains an invalid row height.";
inline constexpr std::string_view invalid_layout_fractions_text =
    "Layout fractions must be finite, positive, within the native minimum and at most 100.";

// Each item's "id" as a UUID; the UUID reader's error for the first that is not one.
std::expected<std::vector<Uuid>, ApplicationError> collect_item_ids(std::span<const Json> items);

// Each item's "type" text looked up in the table; a conflict for a type that is not a listed text.
std::expected<std::vector<float>, ApplicationError> collect_type_values(
    std::span<const Json> items, const std::map<std::string, float>& types);

// "row"."height" as a 32-bit float; a conflict where it is not a number.
std::expected<std::vector<float>, ApplicationError> collect_row_heights(
    std::span<const Json> items);

// "widget"."width" as a 32-bit float; a conflict where it is not a number.
std::expected<std::vector<float>, ApplicationError> collect_widget_widths(
    std::span<const Json> items);

// "row"."height", which must be a finite number above 0.
std::expected<std::vector<float>, ApplicationError> collect_valid_row_heights(
    std::span<const Json> items);

// Every "widget"."width" must be a number in (0, 100].
std::expected<void, ApplicationError> check_layout_fractions(std::span<const Json> items);

struct MoveRecord {
    Uuid item{};
    Uuid parent{};
    float fraction = 0.0F;
};

// A copy of each moved item's published object with its new "parent" and "fraction" (null when
// not finite); unavailable while nothing coherent is published or an item is not in it.
std::expected<std::vector<Json>, ApplicationError> rebuild_moved_items(
    std::span<const MoveRecord> moves, const std::map<Uuid, Json>* published_items);

}  // namespace kelvanor::desk::structural
