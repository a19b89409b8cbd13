#pragma once
// Whether a mouse button is held anywhere in the main window, for the workspace history, which
// waits for the pointer to be released before it records a change. The flag follows the
// window's capture-phase mouse listeners, which run before any element handles (and stops) the
// event, so a press or release some element swallows still counts.

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

struct PointerHeld {
    bool held = false;
};

struct PointerHeldEntity {
    kui::Entity<PointerHeld> entity;
};

void install_pointer_held(kui::App& app);
// Writes, and notifies the flag's observers, only when the value changes.
void set_pointer_held(kui::App& app, bool held);

// An invisible element whose paint registers the three window listeners: a press sets the flag,
// a release of any button and a move with no button pressed clear it.
kui::AnyElement pointer_held_tracker();

}  // namespace kelvanor::desk
