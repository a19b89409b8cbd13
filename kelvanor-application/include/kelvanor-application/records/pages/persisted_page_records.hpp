#pragma once

// The saved form of one analysis page, as workspaces, page files and the page
// commands carry it: its identity and name, the three column widths, the rows
// of its main stack, the older list of plot rows, its script setting
// overrides and the side column under the videos. Unknown keys are skipped;
// `rows`, `plots` and `settings` are written only when they hold something and
// `column` only when the column holds a row.

#include <cstdint>
#include <string>
#include <vector>

#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-application/records/workspace_document/page_layout_records.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"

namespace kelvanor::application::records::pages {

namespace wd = ::kelvanor::application::records::workspace_document;

struct PersistedTelemetryPage {
    Uuid id = Uuid::random_v4();
    bool show_sectors = true;
    wd::PageEventConfig events{};
    std::string name{};
    wd::TelemetryPageLayout layout{};
    std::vector<wd::PersistedTelemetryRow> rows{};
    // Pages saved before widget rows existed list their plot rows here.
    std::vector<wd::PersistedTelemetryPlot> plots{};
    ::kelvanor::telemetry::scripting::ScriptSettings settings{};
    wd::PersistedPageColumn column{};
    static const RecordSpec<PersistedTelemetryPage>& spec();
};

// The pages of a saved workspace and which of them is shown; unknown keys skipped.
struct WorkspaceLayout {
    std::vector<PersistedTelemetryPage> pages{};
    std::uint64_t active_page = 0;
    static const RecordSpec<WorkspaceLayout>& spec();
};

// A page file: a bare JSON array holding exactly one page.
using PageFile = kinds::FixedArray<Record<PersistedTelemetryPage>, 1>;

}  // namespace kelvanor::application::records::pages
