/*
 * Polls on the pool until the UI step admission accepts assistant work, then calls the callback
 * once. Each refused look books the next one a period later, so no thread is held in between.
 */
#include "kelvanor-desk-model/state/publication_admission_wait.hpp"

#include "kelvanor-desk-model/state/ui_step_admission.hpp"

namespace kelvanor::desk {
namespace {

void look_at(kui::BackgroundExecutor& pool, std::shared_ptr<application::Responsiveness> tracker,
             std::function<void()> admitted) {
    // The wait also ends when the assistant itself is no longer admitted, so the callback does not
    // mean permission: the pump it restarts has to check admission again.
    if (!tracker->assistant_admitted() || ui_step_admitted(*tracker, StepWork::assistant)) {
        admitted();
        return;
    }
    pool.run_after(publication_admission_period,
                   [&pool, tracker = std::move(tracker), admitted = std::move(admitted)] {
                       look_at(pool, tracker, admitted);
                   });
}

}  // namespace

void wait_for_publication_admission(kui::BackgroundExecutor& pool,
                                    std::shared_ptr<application::Responsiveness> tracker,
                                    std::function<void()> admitted) {
    // The pump has just looked itself: the first look of the wait is one period later.
    pool.run_after(publication_admission_period,
                   [&pool, tracker = std::move(tracker), admitted = std::move(admitted)] {
                       look_at(pool, tracker, admitted);
                   });
}

}  // namespace kelvanor::desk
