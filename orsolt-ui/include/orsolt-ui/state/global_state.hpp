#pragma once
// The kit's one app-wide record: the popups open anywhere in the app at this moment. A popup's
// owner (a select, a combobox, a popover) adds its key when the popup opens and removes it when
// the popup closes; the text input shows no context menu while any popup is open.

#include "ui-framework/app.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/focus.hpp"

#include <unordered_set>

namespace orsolt::ui {

struct GlobalState {
    std::unordered_set<kui::ElementId> open_popups;

    // Before the kit's initialisation there is no record: reaching it then stops the program.
    static const GlobalState& global(const kui::App& app) { return app.global<GlobalState>(); }
    static GlobalState& global_mut(kui::App& app) { return app.global_mut<GlobalState>(); }

    // The key of the popup that `owner` (the control that opens it, not the popup) opens: the
    // same handle always gives the same key, so an owner holds at most one entry.
    static kui::ElementId popup_key(const kui::FocusHandle& owner);

    void open_popup(const kui::FocusHandle& owner) { open_popups.insert(popup_key(owner)); }
    // Closing a popup that is not open is not an error.
    void close_popup(const kui::FocusHandle& owner) { open_popups.erase(popup_key(owner)); }
    bool has_open_popup() const { return !open_popups.empty(); }
    // An owner dropped while its popup is open (its dialog confirmed by the key that opened it)
    // takes the popup out of the record, or every text field would go on seeing one open.
    static void forget_dropped_owner(kui::App& app, const kui::FocusHandle& owner) {
        if (app.has_global<GlobalState>())
            global_mut(app).close_popup(owner);
    }
};

}  // namespace orsolt::ui
