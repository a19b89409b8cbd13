#pragma once

#include "kelvanor-application/records/navigation/navigation_records.hpp"

namespace kelvanor::application::records::navigation {

// A recorded navigation step in the other direction, for undo.
ViewChange exchanged(const ViewChange& change);

}  // namespace kelvanor::application::records::navigation
