#pragma once
// When the published areas are taken again. A change in an area only schedules its
// publication: the area's id joins the pending queue once (a later change while it waits keeps
// its place). A pump on the UI thread prepares one pending area per turn, oldest first, when
// assistant access is open and the UI may do work, and hands the job to the service thread,
// which finishes it. Many changes of one area in a short time therefore cost one snapshot.
//
// Nothing is lost while the pump waits: with access closed the ids stay pending; with the job
// queue full the pump stops until the service takes a job and wakes it again.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "kelvanor-application/async/async_queue.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-desk-model/state/state_publication.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t publication_job_capacity = 32;

using PublicationRecipe = std::function<PreparedPublication(kui::App&)>;
using PublicationJobs = application::AsyncQueue<PreparedPublication>;

class PublicationScheduler : public std::enable_shared_from_this<PublicationScheduler> {
  public:
    static std::shared_ptr<PublicationScheduler> create(
        kui::App& app, std::shared_ptr<PublicationJobs> jobs,
        std::shared_ptr<application::Responsiveness> tracker, kui::WindowHandle main_window);

    // The area's prepare stage; areas without one are never scheduled.
    void add_recipe(std::string_view area, PublicationRecipe recipe);
    bool has_recipe(std::string_view area) const;

    // UI thread.
    void schedule(std::string_view area);
    bool is_pending(std::string_view area) const;
    std::size_t pending_count() const { return pending_.size(); }

    // Safe from any thread: the pump looks again (new demand, room in the job queue, access
    // opened).
    void wake();

    // `later`: more is pending, or the UI refused the work; the next turn follows the admission
    // wait.
    enum class PumpResult { idle, later };
    // One turn of the pump on the UI thread; the driver calls it.
    PumpResult run_pump();

    // Makes this scheduler the one that request_area_publication reaches.
    void install_as_publication_requests(kui::App& app);

  private:
    PublicationScheduler() = default;
    void drive();

    kui::App* app_ = nullptr;
    std::shared_ptr<PublicationJobs> jobs_;
    std::shared_ptr<application::Responsiveness> tracker_;
    kui::WindowHandle main_window_{};
    std::map<std::string, PublicationRecipe, std::less<>> recipes_{};
    std::deque<std::string> pending_{};
    bool driving_ = false;
};

}  // namespace kelvanor::desk
