#include "kelvanor-desk-model/state/publication_scheduler.hpp"

#include <algorithm>
#include <chrono>

#include "kelvanor-desk-model/state/publication_admission_wait.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/ui_step_admission.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// A prepared job the service could not take is released on a pool thread: its snapshot may be
// large, and the UI thread has no time to spend on what it will never publish.
void drop_unsent_publication(kui::BackgroundExecutor& pool, PreparedPublication job) {
    pool.run(
        [held = std::make_shared<PreparedPublication>(std::move(job))]() mutable { held.reset(); });
}

}  // namespace

std::shared_ptr<PublicationScheduler> PublicationScheduler::create(
    kui::App& app, std::shared_ptr<PublicationJobs> jobs,
    std::shared_ptr<application::Responsiveness> tracker, kui::WindowHandle main_window) {
    std::shared_ptr<PublicationScheduler> scheduler(new PublicationScheduler());
    scheduler->app_ = &app;
    scheduler->jobs_ = std::move(jobs);
    scheduler->tracker_ = std::move(tracker);
    scheduler->main_window_ = main_window;
    return scheduler;
}

void PublicationScheduler::add_recipe(std::string_view area, PublicationRecipe recipe) {
    recipes_.insert_or_assign(std::string(area), std::move(recipe));
}

bool PublicationScheduler::has_recipe(std::string_view area) const {
    return recipes_.contains(area);
}

bool PublicationScheduler::is_pending(std::string_view area) const {
    return std::find(pending_.begin(), pending_.end(), area) != pending_.end();
}

void PublicationScheduler::schedule(std::string_view area) {
    if (!has_recipe(area))
        return;
    if (!is_pending(area))
        pending_.emplace_back(area);
    wake();
}

void PublicationScheduler::wake() {
    app_->foreground().post([weak = weak_from_this()] {
        auto scheduler = weak.lock();
        if (scheduler && !scheduler->driving_) {
            scheduler->driving_ = true;
            scheduler->drive();
        }
    });
}

void PublicationScheduler::drive() {
    const PumpResult result = run_pump();
    if (result == PumpResult::idle) {
        driving_ = false;
        return;
    }
    auto next = [weak = weak_from_this()] {
        if (auto scheduler = weak.lock())
            scheduler->drive();
    };
    // The next turn waits for the UI's admission on a pool thread, never waking the UI thread
    // while it is refused.
    wait_for_publication_admission(
        app_->background(), tracker_,
        [foreground = &app_->foreground(), next = std::move(next)] { foreground->post(next); });
}

PublicationScheduler::PumpResult PublicationScheduler::run_pump() {
    if (pending_.empty() || !tracker_->assistant_admitted())
        return PumpResult::idle;
    if (jobs_->is_closed() || jobs_->size() >= publication_job_capacity)
        return PumpResult::idle;  // the service wakes the pump when it takes a job
    if (!ui_step_allowed(*app_, *tracker_, StepWork::assistant))
        return PumpResult::later;
    const auto started = std::chrono::steady_clock::now();
    const std::string area = std::move(pending_.front());
    pending_.pop_front();
    // Stamped before the area is read, so that a reader's freshness includes the read.
    const application::CaptureStamp stamp = application::CaptureStamp::now();
    PreparedPublication job = recipes_.at(area)(*app_);
    job.stamp = stamp;
    // A job that finds the queue filled or closed in between is dropped; the area publishes
    // again at its next change.
    if (jobs_->try_push(job) != application::PushResult::pushed)
        drop_unsent_publication(app_->background(), std::move(job));
    (void)app_->update_window(main_window_, [](kui::Window& window, kui::App&) {
        window.refresh();
    });  // a closed window needs no frame
    tracker_->record_step_cost(application::StepKind::publication,
                               std::chrono::steady_clock::now() - started);
    return pending_.empty() ? PumpResult::idle : PumpResult::later;
}

void PublicationScheduler::install_as_publication_requests(kui::App& app) {
    std::weak_ptr<PublicationScheduler> weak = weak_from_this();
    app.set_global(PublicationRequests{
        .is_pending =
            [weak](std::string_view area) {
                auto scheduler = weak.lock();
                return scheduler && scheduler->is_pending(area);
            },
        .publish =
            [weak](std::string_view area) {
                if (auto scheduler = weak.lock())
                    scheduler->schedule(area);
            },
        .any_pending =
            [weak] {
                auto scheduler = weak.lock();
                return scheduler && scheduler->pending_count() > 0;
            },
    });
}

}  // namespace kelvanor::desk
