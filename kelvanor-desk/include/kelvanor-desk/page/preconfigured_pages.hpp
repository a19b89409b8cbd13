#pragma once
// The built-in documents: the "Basic Telemetry" page a new workspace starts with, the
// "Brake + Throttle" plot row and three widgets ("G-Forces", "Time-Gain Map", "Best sectors").
// They are read with the saved page readers at every use, so everything made from them has
// identities of its own. A document that does not read is a bug and stops the program.

#include "kelvanor-application/records/pages/persisted_page_records.hpp"

namespace kelvanor::desk {

namespace saved_docs = application::records::workspace_document;

// The preset widgets of the add-row menu, by index.
inline constexpr int g_forces_preset = 0;
inline constexpr int time_gain_map_preset = 1;
inline constexpr int best_sectors_preset = 2;

application::records::pages::PersistedTelemetryPage basic_telemetry_page_record();
saved_docs::PersistedTelemetryRow brake_throttle_row_record();
saved_docs::PersistedTelemetryWidget preconfigured_widget(int preset);

}  // namespace kelvanor::desk
