/*
 * Inserts one plot row into a saved page or removes one, and turns such an edit into its reverse
 * and to and from JSON. An edit carries the row heights it expects before and those it leaves
 * after, so it applies only to a page that still looks as it did when the edit was made. Both
 * forms of apply_plot_edit work on values and return a new page or an error, which lets a caller
 * try an edit without changing anything. The JSON form wraps the typed one between decoding and
 * encoding.
 */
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

// For an edit that cannot be read at all; an edit that reads well but no longer fits its page gets
// the configuration-changed error instead.
ApplicationError malformed(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

Uuid row_id(const wd::PersistedTelemetryRow& row) {
    return std::visit([](const auto& content) { return content.id; }, row.value);
}

// The lambda spells out float& because a plain auto return would copy the height, and
// apply_plot_edit writes new heights through this reference.
float& row_height(wd::PersistedTelemetryRow& row) {
    return std::visit([](auto& content) -> float& { return content.height; }, row.value);
}

// Heights are compared as the saved form rounds them; a page whose rows moved by more is another
// page than the one the edit was made for.
bool same_heights(std::vector<wd::PersistedTelemetryRow>& rows, const std::vector<float>& heights) {
    if (rows.size() != heights.size())
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The tolerance lets 0.333333 match 0.333334, while 0.3333 against 0.3334 is refused.
        if (std::abs(row_height(rows[i]) - heights[i]) > 1e-5F)
            return false;
    }
    return true;
}

}  // namespace

// Page, plot and index stay, since a row inserted at an index is removed at that same index.
// Inserting at 1 with heights {1.0} before and {0.6, 0.4} after becomes removing at 1 with {0.6,
// 0.4} before and {1.0} after. Inverting twice gives the first edit back.
PlotEdit inverse(const PlotEdit& edit) {
    PlotEdit inverted = edit;
    inverted.insert = !edit.insert;
    std::swap(inverted.before_hash, inverted.after_hash);
    std::swap(inverted.before_fractions, inverted.after_fractions);
    std::swap(inverted.before_expanded, inverted.after_expanded);
    return inverted;
}

const application::RecordSpec<PlotEdit>& PlotEdit::spec() {
    using application::field;
    namespace kinds = application::kinds;
    using Fractions = kinds::List<kinds::F32>;
    // Built on the first call and shared from then on. The edit's library, which PlotPreparation
    // checks, is not among these fields and so does not travel in the JSON.
    static const auto spec = application::declare_record<PlotEdit>(
        {.name = "Edit",
         .identity = "kelvanor_desk::plots::Edit",
         .unknown_keys = application::UnknownKeys::skip},
        {field<&PlotEdit::page, kinds::UuidText>("page"),
         field<&PlotEdit::plot, application::Record<SavedPlot>>("plot"),
         field<&PlotEdit::index, kinds::Usize>("index"),
         field<&PlotEdit::insert, kinds::Bool>("insert"),
         field<&PlotEdit::before_hash, kinds::Text>("before_hash"),
         field<&PlotEdit::after_hash, kinds::Text>("after_hash"),
         field<&PlotEdit::before_fractions, Fractions>("before_fractions"),
         field<&PlotEdit::after_fractions, Fractions>("after_fractions"),
         field<&PlotEdit::before_expanded, kinds::Optional<kinds::UuidText>>("before_expanded"),
         field<&PlotEdit::after_expanded, kinds::Optional<kinds::UuidText>>("after_expanded")});
    return spec;
}

Json plot_edit_json(const PlotEdit& edit) {
    return application::write_value<application::Record<PlotEdit>>(edit);
}

std::expected<PlotEdit, ApplicationError> decode_plot_edit(Json value) {
    auto edit = application::read_value<application::Record<PlotEdit>>(std::move(value));
    if (!edit)
        return std::unexpected(malformed(edit.error()));
    // A number beyond single precision reads as an infinite height, which no page holds.
    for (const auto* fractions : {&edit->before_fractions, &edit->after_fractions}) {
        if (!std::all_of(fractions->begin(), fractions->end(),
                         [](float fraction) { return std::isfinite(fraction); }))
            return std::unexpected(malformed("A plot edit needs finite row fractions."));
    }
    return std::move(*edit);
}

// Edits a copy, so a refusal at any step leaves the caller's page as it was. PlotPreparation
// relies on this: it runs the edit once as a trial and again for the commit.
std::expected<PersistedTelemetryPage, ApplicationError> apply_plot_edit(
    const PersistedTelemetryPage& page, const PlotEdit& edit) {
    PersistedTelemetryPage after = page;
    // A page that lists its plots without rows gets one row per plot, in order, so the checks
    // below see a single form. The plain list is then cleared, or each plot would be held twice.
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
        // An index equal to the row count is allowed here and appends; removal needs an index
        // below it.
        if (present || edit.index > rows.size() || rows.size() >= max_page_rows)
            return std::unexpected(structural::page_configuration_changed_error());
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(edit.index),
                    wd::PersistedTelemetryRow{edit.plot});
    } else {
        // The identity is checked along with the position, so a different row now standing at that
        // index is not removed.
        if (edit.index >= rows.size() || row_id(rows[edit.index]) != edit.plot.id)
            return std::unexpected(structural::page_configuration_changed_error());
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(edit.index));
    }
    // Checked after the change: inserting into two rows needs three heights. The loop below
    // indexes after_fractions by row and depends on it.
    if (rows.size() != edit.after_fractions.size())
        return std::unexpected(structural::page_configuration_changed_error());
    // Every row takes its new height, the inserted plot too, whatever height its own record held.
    for (std::size_t i = 0; i < rows.size(); ++i)
        row_height(rows[i]) = edit.after_fractions[i];
    return after;
}

std::expected<Json, ApplicationError> apply_plot_edit(const Json& configuration,
                                                      const PlotEdit& edit) {
    auto page = structural::decode_persisted_telemetry_page(configuration);
    if (!page)
        return std::unexpected(page.error());
    auto after = apply_plot_edit(*page, edit);
    if (!after)
        return std::unexpected(after.error());
    return structural::persisted_page_to_json(*after);
}

}  // namespace kelvanor::desk::root
