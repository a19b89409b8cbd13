#pragma once
// The page's action and the hooks through which it opens the add dialogs that other parts of the
// program build.

#include <functional>
#include <optional>
#include <string_view>

#include "ui-framework/action.hpp"
#include "ui-framework/entity.hpp"

namespace kui {
class Window;
class App;
}  // namespace kui

namespace kelvanor::desk {

struct TelemetryPage;

struct AddPlot : kui::ActionOf<AddPlot> {
    static constexpr std::string_view action_name = "AddPlot";
};

// Ends the renaming of a page's name in its tab.
struct CancelEdit : kui::ActionOf<CancelEdit> {
    static constexpr std::string_view action_name = "CancelEdit";
};

void register_page_actions(kui::App& app);

// The add-row menu's "Widget row" entries, in menu order.
enum class AddItemKind : std::uint8_t {
    Value,
    Events,
    Table,
    Histogram,
    Scatter,
    TrackMap,
    StintTrace,
    LapTrend
};

// What an add dialog is opened for: a plot row (no item kind) or a widget of a kind, placed at
// the anchor (none: the main stack).
struct AddDialogRequest {
    std::optional<AddItemKind> kind;
    kui::WeakEntity<TelemetryPage> page;
    std::optional<kui::EntityId> anchor;
};

// Installed by the dialogs; without it the add entries that need a dialog do nothing. `open`
// answers whether a dialog opened for the request; a dialog clears the page's
// `add_dialog_open` when it is cancelled or confirmed.
struct PageAddDialogs {
    std::function<bool(const AddDialogRequest&, kui::Window&, kui::App&)> open;
};

}  // namespace kelvanor::desk
