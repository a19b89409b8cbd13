#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kelvanor-application/async/notifier.hpp"
#include "kelvanor-application/ipc/envelopes.hpp"

namespace kelvanor::application {

// An operation waiting for the user's consent.
struct PendingConfirmation {
    Request request;  // the stored request that asked for confirmation
    std::string prompt;
    std::chrono::steady_clock::time_point expires_at;
};

// How long a confirmation stays usable after it was asked for, how many may wait at once and
// the largest request kept for one (as the JSON of the IPC request).
inline constexpr std::chrono::seconds confirmation_lifetime{120};
inline constexpr std::size_t pending_confirmations_limit = 32;
inline constexpr std::size_t confirmation_request_limit = 16'384;

// Pending confirmations by id, behind one lock held only for a take or a create.
class PendingConfirmations {
  public:
    // Keeps the request until its client answers; first drops the expired ones. Refused when
    // 32 are still waiting or the request is too large to keep.
    std::expected<Uuid, ApplicationError> create(
        Request request, std::string prompt,
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // Removes and returns the entry for this client; see the error texts of
    // take_pending_confirmation.
    std::expected<PendingConfirmation, ApplicationError> take(const Uuid& client, const Uuid& id);

  private:
    std::mutex mutex_;
    std::map<Uuid, PendingConfirmation> entries_;
};

// The one-slot answer of a native prompt. The UI side holds the sender;
// dropping it without an answer declines.
class NativeAnswer {
  public:
    void send(bool confirmed);
    void close();
    // The answer, or none when the sender closed or the deadline passed.
    Task<std::optional<bool>> receive(std::chrono::steady_clock::time_point deadline);

  private:
    std::mutex mutex_;
    std::optional<bool> answer_;
    bool closed_ = false;
    Notifier changed_;
};

class NativeAnswerSender {
  public:
    // `place` is the prompt's place among those waiting for the user: let go once the prompt is
    // answered or dropped, wherever it is then.
    explicit NativeAnswerSender(std::shared_ptr<NativeAnswer> answer,
                                std::shared_ptr<const void> place = nullptr)
        : answer_(std::move(answer)), place_(std::move(place)) {}
    NativeAnswerSender(NativeAnswerSender&&) = default;
    NativeAnswerSender& operator=(NativeAnswerSender&&) = default;
    ~NativeAnswerSender() {
        if (answer_) {
            answer_->close();
        }
    }
    void send(bool confirmed) {
        answer_->send(confirmed);
        answer_.reset();
        place_.reset();
    }
    // True once the requester stopped waiting (it gave up, or is gone): nobody reads an answer.
    // Only this sender holds the answer then, and nobody can take it up again.
    bool requester_gone() const { return !answer_ || answer_.use_count() == 1; }

  private:
    std::shared_ptr<NativeAnswer> answer_;
    std::shared_ptr<const void> place_;
};

// What the UI side takes from the native prompt queue.
struct NativeConfirmationPrompt {
    std::string prompt;
    NativeAnswerSender answer;
};

}  // namespace kelvanor::application
