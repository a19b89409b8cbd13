#pragma once

// The arguments of reading a published area's state (playback and the other
// areas read the same way): whether a publication older than the current
// state is accepted. Unknown keys are refused.

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::state {

struct AreaInspect {
    bool allow_older = false;
    static const RecordSpec<AreaInspect>& spec();
};

}  // namespace kelvanor::application::records::state
