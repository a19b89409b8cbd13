#pragma once
// The stint widget that "Add stint trace" and "Add lap trend" add for a channel: a trace over the
// stint or one value per lap.

#include <string>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"

namespace kelvanor::desk {

// A stint widget showing one channel, as the add dialogs create it: a new identity, width 1.0,
// coloured by outing, and one axis named `axis_name` (the channel's display text) with its values
// shown over a grid and fitted to the data, holding the trace with the lap mean as its value. The
// trace's point radius is kept within [0.5, 8], 1.5 when not finite.
application::records::workspace_document::PersistedTelemetryWidget stint_widget_of_channel(
    std::string name, application::records::widgets::StintShow show,
    application::records::plot::PersistedTelemetryPlotChannel trace, std::string axis_name);

}  // namespace kelvanor::desk
