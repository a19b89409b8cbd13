#pragma once
// What the lap table's metric name editor shows for an empty name. (A saved metric's point
// radius is bounded where its widget is saved.)

#include <string>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {

// What an empty metric name shows: the label of the metric's channel, "Channel" without one.
std::string metric_name_placeholder(
    const application::records::plot::PersistedTelemetryPlotChannel& channel);

}  // namespace kelvanor::desk
