#pragma once
// The hand-over of one bounded commit from the application service to the UI thread. The
// service's mutation pipeline builds a UiCommitRequest, pushes it onto the context's
// `ui_commits` queue without waiting and awaits one result on the request's reply queue. The
// desktop program's foreground loop takes requests one at a time, commits each through the
// feature's UI adapter when the UI may do work and answers exactly once.
//
// The job's commit gate decides between a cancellation and the commit: the UI side moves it
// from open to committing with one compare-and-swap just before it commits and refuses a
// request whose gate it cannot move ("Cancelled before commit.").

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/async_queue.hpp"
#include "kelvanor-application/command_jobs/command_jobs.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

inline constexpr std::size_t ui_commit_queue_capacity = 32;

// What a committed change reports: the committing area's revision after the commit and
// whether anything changed.
struct UiCommitReceipt {
    std::uint64_t revision = 0;
    bool changed = false;
    // Other published areas drawn from what the commit changed, with their revisions after it:
    // a command prepared next reads them only once they are published so.
    std::map<std::string, std::uint64_t> related_revisions{};
    friend bool operator==(const UiCommitReceipt&, const UiCommitReceipt&) = default;
};

using UiCommitResult = std::expected<UiCommitReceipt, ApplicationError>;
// Capacity 1: the one answer of a request.
using UiCommitReply = AsyncQueue<UiCommitResult>;

struct UiCommitRequest {
    std::string feature{};
    std::string operation{};
    Json arguments{};  // the operation's arguments, handed to the adapter untouched
    std::uint64_t expected_revision = 0;
    // What the feature's handler staged for the commit, when it staged anything.
    std::optional<StagedChange> prepared{};
    std::shared_ptr<CommitGate> gate = std::make_shared<CommitGate>(gate_open);
    std::shared_ptr<CommandJobTiming> timing = std::make_shared<CommandJobTiming>();
    std::shared_ptr<UiCommitReply> reply = std::make_shared<UiCommitReply>(1);
};

}  // namespace kelvanor::application
