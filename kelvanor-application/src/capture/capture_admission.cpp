/*
 * Keeps the admissions table free of dead entries. A hold that ends with its slot unsettled
 * settles it as cancelled, and pruning drops settled entries that carry no job or whose job is no
 * longer active.
 */
#include "kelvanor-application/capture/capture_admission.hpp"

namespace kelvanor::application {

CaptureSlotHold::~CaptureSlotHold() {
    if (slot_->state() != CaptureSlot::settled_state) {
        slot_->settle_failure(ApplicationError::make(ErrorCode::cancelled, capture_abandoned_text));
    }
}

void prune_capture_admissions(CaptureAdmissions& table, const JobActivity& jobs) {
    std::erase_if(table, [&](const auto& entry) {
        const CaptureSlot& slot = *entry.second;
        if (slot.state() != CaptureSlot::settled_state) {
            return false;
        }
        return slot.outcome_kind() != CaptureSlot::job_outcome || !jobs.is_active(slot.job());
    });
}

}  // namespace kelvanor::application
