/*
 * Turns a failed capture into the error a caller receives, and lets the steps of a capture ask
 * whether they may run, whether their view still stands, and have their time recorded. Step kinds
 * are plain integers shared by query and record, so a kind must keep the same meaning in both
 * switches. Without a tracker, timings are dropped and permission depends on the kind alone.
 */
#include "kelvanor-application/capture/capture_ticket.hpp"

namespace kelvanor::application {
namespace {

constexpr std::uint64_t retry_after_ms = 250;

}  // namespace

ApplicationError capture_failure(const CaptureError& error) {
    // Of the cases here, only the timeout passes a retry delay. The failed kind leaves the switch
    // so that the final return can append the error's own message.
    switch (error.kind) {
        case CaptureErrorKind::timed_out:
            return ApplicationError::retry_later(ErrorCode::busy,
                                                 "A fresh frame could not be captured in time. "
                                                 "Wait for a natural redraw before retrying.",
                                                 retry_after_ms);
        case CaptureErrorKind::changed:
            return ApplicationError::make(ErrorCode::conflict,
                                          "The requested view changed before capture. Inspect "
                                          "the current context and retry.");
        case CaptureErrorKind::cancelled:
            return ApplicationError::make(ErrorCode::cancelled, "Frame capture was cancelled.");
        case CaptureErrorKind::unsupported:
            return ApplicationError::make(ErrorCode::unavailable,
                                          "This renderer does not support asynchronous capture.");
        case CaptureErrorKind::failed:
            break;
    }
    return ApplicationError::make(ErrorCode::unavailable, "Frame capture failed: " + error.message);
}

bool CaptureGuard::query(int kind) const {
    // With no tracker, kind 0 (admission) is refused while the step kinds pass.
    if (!tracker_)
        return kind != 0;
    switch (kind) {
        case 0:
            return tracker_->assistant_admitted();
        case 1:
        case 2:
        case 3:
            return tracker_->assistant_step_allowed_unpaced();
        // Kind 4, the unmap step in record, lands here and follows the background allowance
        // instead of the assistant's.
        default:
            return tracker_->background_step_allowed_unpaced();
    }
}

bool CaptureGuard::is_current() const {
    // One differing entry makes the guard stale; an empty admitted list counts as current.
    for (std::size_t i = 0; i < admitted_.size(); ++i)
        if (live_(i) != admitted_[i])
            return false;
    return true;
}

void CaptureGuard::record(int kind, std::chrono::nanoseconds duration) const {
    if (!tracker_)
        return;
    switch (kind) {
        case 1:
            tracker_->record_ui_step(UiStepPhase::capture_setup, duration);
            break;
        case 2:
            tracker_->record_ui_step(UiStepPhase::capture_submit, duration);
            break;
        case 3:
            tracker_->record_ui_step(UiStepPhase::capture_readiness, duration);
            break;
        case 4:
            tracker_->record_ui_step(UiStepPhase::capture_unmap, duration);
            break;
        default:
            break;
    }
}

}  // namespace kelvanor::application
