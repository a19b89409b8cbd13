/*
 * Passes work to the UI until withdraw() clears the pointer; the shared mutex keeps a post from
 * overlapping the withdrawal.
 */
#include "kelvanor-desk/video/ui_wake.hpp"

namespace kelvanor::desk {

void UiWake::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (ui_ != nullptr)
        ui_->post(std::move(work));
}

void UiWake::withdraw() {
    std::lock_guard lock(mutex_);
    ui_ = nullptr;
}

}  // namespace kelvanor::desk
