#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/notifier.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

// Whether the job registry still runs a job (holds it in a state below 3).
class JobActivity {
  public:
    virtual ~JobActivity() = default;
    virtual bool is_active(const Uuid& job) const = 0;
};

// One window capture request in the admission table, shared by the table and
// every requester of the same key.
class CaptureSlot {
  public:
    static constexpr std::uint32_t settled_state = 0;
    static constexpr std::uint32_t starting_state = 3;
    static constexpr std::uint32_t job_outcome = 2;

    std::uint32_t state() const { return state_.load(std::memory_order_acquire); }
    std::uint32_t outcome_kind() const { return outcome_kind_; }
    const Uuid& job() const { return job_; }

    void set_state(std::uint32_t state) { state_.store(state, std::memory_order_release); }
    // Records the outcome, then marks the slot settled, so a reader that sees
    // the settled state also sees the outcome.
    void settle(std::uint32_t outcome_kind, Uuid job) {
        outcome_kind_ = outcome_kind;
        job_ = job;
        set_state(settled_state);
        settled_.notify_all();
    }
    // An admission that failed: the joined requests answer with the same error.
    void settle_failure(ApplicationError error) {
        error_ = std::move(error);
        settle(0, Uuid::nil());
    }
    // The failure of a settled slot whose outcome is no job.
    const std::optional<ApplicationError>& failure() const { return error_; }
    // Wakes the joined requests once the slot is settled.
    Notifier& settled() { return settled_; }

  private:
    std::atomic<std::uint32_t> state_{starting_state};
    std::uint32_t outcome_kind_ = 0;
    Uuid job_;
    std::optional<ApplicationError> error_;
    Notifier settled_;
};

// The answer of the requests that joined a slot whose opening request ended
// (its task dropped) while the worker had not yet admitted its job.
inline constexpr const char* capture_abandoned_text =
    "The original capture request ended before admission.";

// The opening request's hold on its slot: a slot still unsettled when the hold
// ends is settled as cancelled, so the joined requests are answered and the key
// is pruned, rather than left waiting on a request that no longer runs.
class CaptureSlotHold {
  public:
    explicit CaptureSlotHold(std::shared_ptr<CaptureSlot> slot) : slot_(std::move(slot)) {}
    ~CaptureSlotHold();
    CaptureSlotHold(const CaptureSlotHold&) = delete;
    CaptureSlotHold& operator=(const CaptureSlotHold&) = delete;

  private:
    std::shared_ptr<CaptureSlot> slot_;
};

using CaptureAdmissions = std::map<std::string, std::shared_ptr<CaptureSlot>>;

// Drops the settled slots whose outcome is not a job, or whose job is no
// longer active; requesters holding a dropped slot keep their share. Runs
// under the admission table's lock, before every admission.
void prune_capture_admissions(CaptureAdmissions& table, const JobActivity& jobs);

}  // namespace kelvanor::application
