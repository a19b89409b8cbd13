#pragma once
// Saved widgets following the script library: each library aggregation script a value, table or
// stint widget uses takes the library's current version, keeping its settings (a script gone
// from the library is kept as saved). The views apply it when the library changes; the workspace
// history applies the same to every state it holds of that widget, so that the program's own
// following is no step and no Undo or Redo brings back a script the library replaced.

#include <optional>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

// Each is none when no script of the widget changed.
std::optional<application::records::widgets::PersistedValueWidget> value_widget_following_library(
    const application::records::widgets::PersistedValueWidget& saved, const kui::App& app);
std::optional<application::records::widgets::PersistedTableWidget> table_widget_following_library(
    const application::records::widgets::PersistedTableWidget& saved, const kui::App& app);
std::optional<application::records::widgets::PersistedStintWidget> stint_widget_following_library(
    const application::records::widgets::PersistedStintWidget& saved, const kui::App& app);

// The widget `widget` followed the library in its view: every state the workspace history holds
// of it follows too.
void widget_follows_library_in_history(const application::Uuid& widget, kui::App& app);

}  // namespace kelvanor::desk
