#pragma once
// The dialog a marker of several events opens on a click: titled "{n} events", a column
// header and one event row per event, so the user picks the one to go to.

#include <vector>

#include "kelvanor-desk/events/event_row.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

// The cluster's rows in row order, each event once.
std::vector<EventRow> cluster_dialog_rows(std::vector<EventRow> rows);
// Opens the dialog over the window's root for the cluster's rows.
void open_cluster_events_dialog(std::vector<EventRow> rows, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
