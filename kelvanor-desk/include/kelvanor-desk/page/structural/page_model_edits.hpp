#pragma once
// Edits that structural commands make on the JSON form of a page (its saved record written as
// JSON): taking a row out, giving the rows new heights after a row left or arrived, and listing
// the layout objects (rows, widgets, axes, traces) with their parents and sizes. Commands work on
// copies of the published pages; every malformed part is the one conflict refusal, so a command
// prepared against a page it cannot read is told to inspect the page again.

#include <cstddef>
#include <expected>
#include <variant>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk::structural {

using application::ApplicationError;
using application::Json;
using application::Uuid;
using application::records::pages::PersistedTelemetryPage;

inline constexpr std::size_t page_model_byte_limit = 524'288;
inline constexpr std::size_t max_layout_objects = 128;
inline constexpr float min_row_height = 0.05F;

inline constexpr std::string_view page_changed_text =
    "The page configuration changed. Inspect it before retrying this structural action.";
inline constexpr std::string_view unpublished_text =
    "A coherent page configuration has not been published yet.";
inline constexpr std::string_view row_too_small_text =
    "The move would make a row too small. Resize the destination rows first.";
inline constexpr std::string_view too_many_objects_text =
    "Move requires pages with at most 128 published layout objects.";

ApplicationError page_configuration_changed_error();
ApplicationError page_configuration_unpublished_error();
// The same refusals as a failed result, for returning from a check.
inline std::unexpected<ApplicationError> page_configuration_changed() {
    return std::unexpected(page_configuration_changed_error());
}
inline std::unexpected<ApplicationError> page_configuration_unpublished() {
    return std::unexpected(page_configuration_unpublished_error());
}

// The record as JSON, refused over 524,288 bytes of compact text.
std::expected<Json, ApplicationError> persisted_page_to_json(const PersistedTelemetryPage& page);
std::expected<PersistedTelemetryPage, ApplicationError> decode_persisted_telemetry_page(
    const Json& model);
// SHA-256 of the model's compact JSON text as 64 lower-case hex digits; a model over 512 KiB of
// text is refused. A structural change records it before and after, and its undo and redo find
// the page by it.
std::expected<std::string, ApplicationError> page_configuration_hash(const Json& model);
std::expected<Uuid, ApplicationError> decode_uuid(const Json& value);
std::expected<std::optional<Uuid>, ApplicationError> decode_optional_uuid(const Json& value);

// The model's "rows", made an empty array when absent.
std::expected<Json*, ApplicationError> page_rows_mut(Json& model);

// Takes row `index` out; the others grow to keep the sum of heights.
std::expected<Json, ApplicationError> remove_page_row(Json& model, std::size_t index);

struct RowRemoved {};
struct RowInserted {
    std::size_t index = 0;
    float height = 0.0F;
};
using RowHeightChange = std::variant<RowRemoved, RowInserted>;

// After a row left: overfull heights of a plot-only page are normalised. After a row arrived at
// `index`: it takes `height` and the others make room. Every height must end finite and at
// least 0.05, else nothing changes.
std::expected<void, ApplicationError> rebalance_row_heights(Json& model,
                                                            const RowHeightChange& change);

struct LayoutObject {
    Uuid id;
    Uuid parent;
    float size = 0.0F;
    friend bool operator==(const LayoutObject&, const LayoutObject&) = default;
};

// Rows (parent: the page, size: height), widgets (parent: their row, size: width), axes and
// traces (parent: their plot and axis, size 0) of the main rows; at most 128.
std::expected<std::vector<LayoutObject>, ApplicationError> page_layout_objects(const Json& model);
// The same walk over the side column's rows; a row without "type" is a widget row.
std::expected<std::vector<LayoutObject>, ApplicationError> column_layout_objects(const Json& model);

}  // namespace kelvanor::desk::structural
