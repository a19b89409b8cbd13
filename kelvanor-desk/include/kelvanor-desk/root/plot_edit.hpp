#pragma once
// One plot row inserted into or removed from a page, complete enough to be undone: the page, the
// whole plot, its row position, the digests of the page's configuration before and after, the
// heights of every row before and after, and the page's expanded row before and after. Its
// inverse swaps the two sides and negates the insertion, so undoing an insertion removes exactly
// that plot and undoing a removal brings it back where it stood, with its identities, and only
// on the page exactly as the change left it.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"

namespace kelvanor::desk::root {

using application::ApplicationError;
using application::Json;
using application::Uuid;
using application::records::pages::PersistedTelemetryPage;
using SavedPlot = application::records::workspace_document::PersistedTelemetryPlot;

struct PlotEdit {
    Uuid page{};
    SavedPlot plot{};
    std::size_t index = 0;
    bool insert = true;
    std::string before_hash{};
    std::string after_hash{};
    std::vector<float> before_fractions{};
    std::vector<float> after_fractions{};
    std::optional<Uuid> before_expanded{};
    std::optional<Uuid> after_expanded{};
    // The script library a library channel of the plot was resolved in; every preparation step
    // and the commit refuse once the registry holds another. None without library channels,
    // and for recovery (not part of the recorded form).
    LibraryScripts library{};
    static const application::RecordSpec<PlotEdit>& spec();
};

PlotEdit inverse(const PlotEdit& edit);

// {"page", "plot", "index", "insert", "before_hash", "after_hash", "before_fractions",
// "after_fractions", "before_expanded", "after_expanded"}, in this order; read back by the record
// rules, other keys skipped.
Json plot_edit_json(const PlotEdit& edit);
std::expected<PlotEdit, ApplicationError> decode_plot_edit(Json value);

// The page's saved form after the edit, while the page still stands as the edit found it: the
// same row count and heights, and the plot absent (insertion) or at its position (removal).
// Otherwise the page changed refusal, and nothing is changed.
std::expected<PersistedTelemetryPage, ApplicationError> apply_plot_edit(
    const PersistedTelemetryPage& page, const PlotEdit& edit);

// The page's configuration (its saved record as JSON) after the edit, in the saved record's
// normal form; refused as `apply_plot_edit` refuses, or when the configuration does not read.
std::expected<Json, ApplicationError> apply_plot_edit(const Json& configuration,
                                                      const PlotEdit& edit);

}  // namespace kelvanor::desk::root
