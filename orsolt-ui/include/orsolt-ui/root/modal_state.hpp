#pragma once
// What a window's Root tells the application after every change of its dialogs or sheet, through
// an optional app-wide observer. Without the observer nothing is reported.

#include "ui-framework/app.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orsolt::ui {

struct ModalState {
    std::optional<std::uint64_t> top_dialog_id;  // none when no dialog is open
    std::size_t dialog_count = 0;
    bool sheet_open = false;
    friend bool operator==(const ModalState&, const ModalState&) = default;
};

// Runs inside the Root's update; it must not update the same Root again.
using ModalStateCallback = std::function<void(kui::WindowHandle, const ModalState&, kui::App&)>;

struct ModalStateObserver {
    std::shared_ptr<const ModalStateCallback> callback;
};

}  // namespace orsolt::ui
