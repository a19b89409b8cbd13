#pragma once
// The video panel's part in every staged change of the lap selection: the clips of the planned
// selection are gathered privately, one per step, and swapped in just before the selection
// changes, so the panel never builds the clips of many laps in the commit's turn. A panel that
// is popped out or playing fails the change with a conflict, and a planned selection of more
// than 16 laps or more than four clips fails it as over the limit: nothing is applied then.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

void add_video_selection_part(kui::App& app);

}  // namespace kelvanor::desk
