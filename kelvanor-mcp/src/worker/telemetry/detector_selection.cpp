/*
 * Converts a decoded detector selection into the query type the analysis takes, member by member
 * and without checking values.
 */
#include "detector_selection.hpp"

namespace kelvanor::mcp::worker {

// The selection is taken by value so that its scripts and filter texts can be moved out; a caller
// that still needs its own must pass a copy.
analysis::DetectorQuery to_detector_query(application::records::worker::DetectorSelection selection) {
    analysis::DetectorQuery query{.page = selection.page,
                                  .detector = selection.detector,
                                  .configuration_revision = selection.configuration_revision,
                                  .workspace_snapshot = selection.workspace_snapshot,
                                  .enabled = selection.enabled,
                                  .script = std::move(selection.script),
                                  .script_revision = std::move(selection.script_revision),
                                  .reference = selection.reference,
                                  .start = selection.start,
                                  .end = selection.end,
                                  .offset = selection.offset,
                                  .limit = selection.limit,
                                  .filters = {}};
    for (auto& filter : selection.filters) {
        // The filter's values are given by position, so their order must follow the target's
        // members: a swap of the minimum and maximum could go unnoticed by the compiler.
        query.filters.push_back({std::move(filter.types), std::move(filter.text), filter.min_value,
                                 filter.max_value, std::move(filter.unit)});
    }
    return query;
}

}  // namespace kelvanor::mcp::worker
