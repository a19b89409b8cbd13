/*
 * Declares the arguments for inspecting areas, a single defaulted flag that decides whether an
 * older publication is acceptable.
 */
#include "kelvanor-application/records/state/older_state_reads.hpp"

namespace kelvanor::application::records::state {

// The published name is "Inspect", and the `areas` part of the identity separates it from the
// other Inspect records.
const RecordSpec<AreaInspect>& AreaInspect::spec() {
    static const auto spec = declare_record<AreaInspect>(
        {.name = "Inspect", .identity = "kelvanor_application::areas::Inspect"},
        {application::field<&AreaInspect::allow_older, kinds::Bool>(
            "allow_older", {.defaulted = true,
                            .description = "accept a publication older than the current state"})});
    return spec;
}

}  // namespace kelvanor::application::records::state
