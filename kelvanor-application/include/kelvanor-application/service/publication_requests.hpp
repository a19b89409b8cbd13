#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "kelvanor-application/async/async_queue.hpp"
#include "kelvanor-application/json.hpp"

// Requests that schedule a new publication of a state that is built later, on
// the publication side (the files panel's lap catalog is one). Each request
// takes the next generation of a counter shared by all requests of one
// handle, so that the publisher can tell which of two requests came later.
namespace kelvanor::application {

struct PublicationRequestState {
    std::atomic<std::uint64_t> generation{0};
    // 1 once a request found the queue full or closed and was dropped.
    std::atomic<std::uint8_t> refused{0};
};

// Goes with every request of a handle unchanged.
using PublicationKey = std::array<std::uint8_t, 16>;

// The boxed builder job: holds the values the state is built from and builds
// the state when run.
using PublicationBuilder = std::function<Json()>;

struct PublicationRequest {
    std::shared_ptr<PublicationRequestState> state;
    PublicationBuilder build;
    PublicationKey key{};
    std::uint64_t generation = 0;
    Json context;  // the caller's, null when none was given
};

using PublicationQueue = AsyncQueue<PublicationRequest>;

struct PublicationHandle {
    std::shared_ptr<PublicationRequestState> state;
    std::shared_ptr<PublicationQueue> queue;
    PublicationKey key{};
};

// Takes the next generation and queues the request without waiting. A
// request that finds the queue full or closed is dropped and the state's
// refused flag set; the generation stays taken.
void schedule_publication(const PublicationHandle& handle, Json context, PublicationBuilder build);

}  // namespace kelvanor::application
