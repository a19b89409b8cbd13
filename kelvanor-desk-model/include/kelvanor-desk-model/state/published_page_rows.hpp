#pragma once
// Lookups over a page's published rows (its layout JSON: rows with a "type" and a "row" whose
// "widgets" entries each carry a "widget" object with its "id"), used when widgets move between
// rows; and the fallbacks that turn a value a neighbouring area did not get into its error.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {

// (row position, index within the row's widgets) of the first entry with the widget's id; each
// row visited advances `rows_visited`, rows without a widgets array included.
std::optional<std::pair<std::size_t, std::size_t>> find_widget_position(
    const application::Json& rows, const application::Uuid& widget, std::size_t& rows_visited);
// Whether a row other than `ignored` is a widgets row.
bool has_other_widget_row(const application::Json& rows, std::size_t ignored);

inline constexpr const char* missing_expected_revision_text = "Mutations require expected_revision";
inline constexpr const char* upload_part_unconfirmed_text =
    "The upload service did not confirm the uploaded part.";
inline constexpr const char* managed_track_directory_text =
    "The managed track directory is invalid.";
inline constexpr const char* team_required_text = "A team is required.";
inline constexpr const char* live_answer_invalid_text =
    "The live connection returned an invalid answer";

std::expected<std::uint64_t, application::ApplicationError> require_expected_revision(
    std::optional<std::uint64_t> revision);
// The value, or the caller's text as the error.
template <class T>
std::expected<T, std::string> value_or_text(std::optional<T> value, const char* text) {
    if (value)
        return std::move(*value);
    return std::unexpected(std::string(text));
}

}  // namespace kelvanor::desk
