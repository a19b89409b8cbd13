#pragma once
// A page's saved record without its rows: what the page itself holds, its name, sectors, events,
// layout, script settings and the column's video height (kept while the column has rows). Its
// saved form is written from this head and its rows' forms, each kept apart.

#include "kelvanor-application/records/pages/persisted_page_records.hpp"

namespace kelvanor::desk {

struct TelemetryPage;

application::records::pages::PersistedTelemetryPage page_record_without_rows(
    const TelemetryPage& page);

}  // namespace kelvanor::desk
