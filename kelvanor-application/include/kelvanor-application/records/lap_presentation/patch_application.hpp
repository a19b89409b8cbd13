#pragma once

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"

namespace kelvanor::application::records::lap_presentation {

// The presentation after the patch, given the palette size: a patch must hold
// a value, a colour index must lie in the palette and offsets must be finite;
// fields without value keep the lap's setting.
std::expected<State, ApplicationError> apply_patch(const State& current, const Patch& patch,
                                                   std::uint64_t color_count);

}  // namespace kelvanor::application::records::lap_presentation
