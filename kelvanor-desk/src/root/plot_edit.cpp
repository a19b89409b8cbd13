#include "kelvanor-desk/root/plot_edit.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ErrorCode;
namespace wd = application::records::workspace_document;

ApplicationError malformed(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

Json optional_id(const std::optional<Uuid>& id) {
    return id ? Json(id->to_string()) : Json(nullptr);
}

Json fractions_json(const std::vector<float>& fractions) {
    Json list = Json::array();
    for (float fraction : fractions)
        list.push_back(static_cast<double>(fraction));
    return list;
}

std::expected<std::vector<float>, ApplicationError> decode_fractions(const Json& value) {
    if (!value.is_array())
        return std::unexpected(malformed("A plot edit needs its row fractions."));
    std::vector<float> fractions;
    for (const Json& entry : value) {
        if (!entry.is_number() || !std::isfinite(entry.get<double>()))
            return std::unexpected(malformed("A plot edit needs its row fractions."));
        fractions.push_back(static_cast<float>(entry.get<double>()));
    }
    return fractions;
}

const Json& at(const Json& object, std::string_view key) {
    static const Json missing;
    auto found = object.find(std::string(key));
    return found == object.end() ? missing : *found;
}

Uuid row_id(const wd::PersistedTelemetryRow& row) {
    return std::visit([](const auto& content) { return content.id; }, row.value);
}

float& row_height(wd::PersistedTelemetryRow& row) {
    return std::visit([](auto& content) -> float& { return content.height; }, row.value);
}

// Heights are compared as the saved form rounds them; a page whose rows moved by more is another
// page than the one the edit was made for.
bool same_heights(std::vector<wd::PersistedTelemetryRow>& rows, const std::vector<float>& heights) {
    if (rows.size() != heights.size())
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (std::abs(row_height(rows[i]) - heights[i]) > 1e-5F)
            return false;
    }
    return true;
}

}  // namespace

PlotEdit inverse(const PlotEdit& edit) {
    PlotEdit inverted = edit;
    inverted.insert = !edit.insert;
    std::swap(inverted.before_fractions, inverted.after_fractions);
    std::swap(inverted.before_expanded, inverted.after_expanded);
    return inverted;
}

Json plot_edit_json(const PlotEdit& edit) {
    Json record = Json::object();
    record["page"] = edit.page.to_string();
    record["plot"] = application::write_value<application::Record<SavedPlot>>(edit.plot);
    record["index"] = edit.index;
    record["insert"] = edit.insert;
    record["before_fractions"] = fractions_json(edit.before_fractions);
    record["after_fractions"] = fractions_json(edit.after_fractions);
    record["before_expanded"] = optional_id(edit.before_expanded);
    record["after_expanded"] = optional_id(edit.after_expanded);
    return record;
}

std::expected<PlotEdit, ApplicationError> decode_plot_edit(const Json& value) {
    if (!value.is_object())
        return std::unexpected(malformed("A plot edit is a JSON object."));
    PlotEdit edit;
    auto page = structural::decode_uuid(at(value, "page"));
    auto plot = application::read_value<application::Record<SavedPlot>>(at(value, "plot"));
    auto before = decode_fractions(at(value, "before_fractions"));
    auto after = decode_fractions(at(value, "after_fractions"));
    auto before_expanded = structural::decode_optional_uuid(at(value, "before_expanded"));
    auto after_expanded = structural::decode_optional_uuid(at(value, "after_expanded"));
    if (!page || !before_expanded || !after_expanded)
        return std::unexpected(malformed("A plot edit names its page and rows by identity."));
    if (!plot)
        return std::unexpected(malformed(plot.error()));
    if (!before)
        return std::unexpected(before.error());
    if (!after)
        return std::unexpected(after.error());
    const Json& index = at(value, "index");
    const Json& insert = at(value, "insert");
    if (!index.is_number_unsigned() || !insert.is_boolean())
        return std::unexpected(malformed("A plot edit needs its row index and direction."));
    edit.page = *page;
    edit.plot = std::move(*plot);
    edit.index = index.get<std::size_t>();
    edit.insert = insert.get<bool>();
    edit.before_fractions = std::move(*before);
    edit.after_fractions = std::move(*after);
    edit.before_expanded = *before_expanded;
    edit.after_expanded = *after_expanded;
    return edit;
}

std::expected<PersistedTelemetryPage, ApplicationError> apply_plot_edit(
    const PersistedTelemetryPage& page, const PlotEdit& edit) {
    PersistedTelemetryPage after = page;
    if (after.rows.empty()) {
        for (const auto& plot : after.plots)
            after.rows.push_back(wd::PersistedTelemetryRow{plot});
        after.plots.clear();
    }
    auto& rows = after.rows;
    if (page.id != edit.page || !same_heights(rows, edit.before_fractions))
        return std::unexpected(structural::page_configuration_changed_error());
    if (edit.insert) {
        const bool present = std::any_of(
            rows.begin(), rows.end(), [&](const auto& row) { return row_id(row) == edit.plot.id; });
        if (present || edit.index > rows.size() || rows.size() >= max_page_rows)
            return std::unexpected(structural::page_configuration_changed_error());
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(edit.index),
                    wd::PersistedTelemetryRow{edit.plot});
    } else {
        if (edit.index >= rows.size() || row_id(rows[edit.index]) != edit.plot.id)
            return std::unexpected(structural::page_configuration_changed_error());
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(edit.index));
    }
    if (rows.size() != edit.after_fractions.size())
        return std::unexpected(structural::page_configuration_changed_error());
    for (std::size_t i = 0; i < rows.size(); ++i)
        row_height(rows[i]) = edit.after_fractions[i];
    return after;
}

}  // namespace kelvanor::desk::root
