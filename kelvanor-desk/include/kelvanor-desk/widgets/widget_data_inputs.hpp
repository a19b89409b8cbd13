#pragma once
// What the widget data reads copy out of the live program on the UI thread for their replies:
// the record input of a lap (its public identity, its display name, its colour slot when it is
// selected and whether it is the reference) and the cursor where "current" values were read.

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/widgets/widget_data_records.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

CursorInput cursor_input(CursorAxis axis, double value);

// The lap as the selection lists it.
LapRecordInput lap_record_input(const kui::App& app, const SelectedLaps& selection,
                                const SelectedLapEntry& entry);
// Any lap: selected or not, as the selection says.
LapRecordInput lap_record_input(const kui::App& app, const SelectedLaps& selection,
                                const LapHandle& lap);

}  // namespace kelvanor::desk
