#pragma once
// The application bridge's count of UI state changes: every effective change of the global
// script settings or of a page's effective settings moves the counter on by one and sets the
// change flag. The bridge installs this global when it starts; before that nothing is counted.

#include <atomic>
#include <cstdint>
#include <memory>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct UiStateChanges {
    // Shared by reference and changed atomically, so another thread may read them.
    std::shared_ptr<std::atomic<std::uint64_t>> counter =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<bool>> changed = std::make_shared<std::atomic<bool>>(false);
};

// Counts one change and sets the change flag; nothing before the bridge has installed the count.
void mark_ui_state_changed(kui::App& app);

}  // namespace kelvanor::desk
