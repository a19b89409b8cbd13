#pragma once
// Setting the channel of one slot of a scatter widget: slot 0 is the widget's own (X) channel,
// slot n the channel of its n-th Y axis row.

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

#include <cstddef>
#include <optional>

namespace kelvanor::desk {

using application::records::plot::PersistedTelemetryPlotChannel;
using application::records::widgets::SavedScatterWidget;

// Puts a copy of `record` in the slot (clears it for none) and says whether the widget changed.
// A slot past the rows, or a record naming the channel the slot already names, changes nothing,
// so the widget need not recompute its data.
bool set_scatter_slot_channel(SavedScatterWidget& widget, std::size_t slot,
                              const std::optional<PersistedTelemetryPlotChannel>& record);

}  // namespace kelvanor::desk
