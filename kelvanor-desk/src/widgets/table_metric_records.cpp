/*
 * Gives a plot channel's own label as its placeholder name, or a fixed word without one.
 */
#include "kelvanor-desk/widgets/table_metric_records.hpp"

namespace kelvanor::desk {

std::string metric_name_placeholder(
    const application::records::plot::PersistedTelemetryPlotChannel& channel) {
    return channel.channel ? channel.channel->label() : "Channel";
}

}  // namespace kelvanor::desk
