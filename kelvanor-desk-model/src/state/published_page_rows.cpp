/*
 * Searches published page rows, held as JSON, for a widget by id and for a further row of widgets,
 * and turns a missing revision into an argument error. Malformed rows and entries are skipped, so
 * one bad row does not hide a later match.
 */
#include "kelvanor-desk-model/state/published_page_rows.hpp"

namespace kelvanor::desk {

using application::Json;

// Returns the row's position and the widget's index in it: for a widget that is second in the
// second row, the result is {1, 1} and rows_visited grows by 2. The count is added to, not reset,
// and includes skipped rows.
std::optional<std::pair<std::size_t, std::size_t>> find_widget_position(
    const Json& rows, const application::Uuid& widget, std::size_t& rows_visited) {
    if (!rows.is_array())
        return std::nullopt;
    const std::string wanted = widget.to_string();
    for (std::size_t position = 0; position < rows.size(); ++position) {
        ++rows_visited;
        const Json& row = rows[position];
        if (!row.is_object() || !row.contains("row") || !row["row"].is_object())
            continue;
        const Json& body = row["row"];
        if (!body.contains("widgets") || !body["widgets"].is_array())
            continue;
        const Json& widgets = body["widgets"];
        for (std::size_t index = 0; index < widgets.size(); ++index) {
            const Json& entry = widgets[index];
            if (!entry.is_object() || !entry.contains("widget") || !entry["widget"].is_object())
                continue;
            const Json& id = entry["widget"].contains("id") ? entry["widget"]["id"] : Json();
            if (id.is_string() && id.get<std::string>() == wanted)
                return std::pair{position, index};
        }
    }
    return std::nullopt;
}

bool has_other_widget_row(const Json& rows, std::size_t ignored) {
    if (!rows.is_array())
        return false;
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const Json& row = rows[position];
        if (position != ignored && row.is_object() && row.contains("type") &&
            row["type"] == "widgets")
            return true;
    }
    return false;
}

std::expected<std::uint64_t, application::ApplicationError> require_expected_revision(
    std::optional<std::uint64_t> revision) {
    // Tests presence, not value, so revision 0 is accepted.
    if (revision)
        return *revision;
    return std::unexpected(application::ApplicationError::make(
        application::ErrorCode::invalid_arguments, missing_expected_revision_text));
}

}  // namespace kelvanor::desk
