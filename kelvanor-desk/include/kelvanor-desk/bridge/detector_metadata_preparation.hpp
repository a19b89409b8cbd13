#pragma once
// The thread of the detector metadata preparation: each request carries the work a view needs
// described (its detectors and what resolves them), the list last delivered for it and its own
// reply channel; the thread answers with one entry per detector in order (none for one that
// cannot be described). When nothing changed it answers with the very list the request carried,
// so the requester tells "unchanged" by identity alone. A request whose requester has stopped
// listening is dropped unbuilt. The loop ends when every request sender has gone.
//
// Two entries are the same when both are absent, both are the same shared record, or their
// records compare equal.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "kelvanor-desk-model/util/bounded_channel.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "kelvanor-platform/thread_priority.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {

inline constexpr const char* detector_metadata_thread_name = "kelvanor-detector-metadata";

template <class T>
bool same_metadata_entry(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || (a && b && *a == *b);
}

template <class T>
bool same_metadata_entry(const std::optional<T>& a, const std::optional<T>& b) {
    return a == b;
}

template <class Work, class Entry>
struct DetectorMetadataPreparation {
    using List = std::shared_ptr<const std::vector<Entry>>;
    using Replies = BoundedChannel<List>;
    struct Request {
        Work work;
        List previous;
        typename Replies::Sender reply;
    };
    using Requests = BoundedChannel<Request>;
    // The events area's builder of the list for one request's work.
    using Build = std::function<List(const Work& work)>;

    static bool same_entries(const List& built, const List& previous) {
        if (!built || !previous || previous->size() != built->size())
            return false;
        return std::equal(built->begin(), built->end(), previous->begin(),
                          [](const Entry& a, const Entry& b) { return same_metadata_entry(a, b); });
    }

    static void run(typename Requests::Receiver requests, const Build& build) {
        while (std::optional<Request> request = requests.receive()) {
            if (request->reply.receiver_gone())
                continue;  // the requester gave up
            List built = build(request->work);
            List answer = same_entries(built, request->previous) ? request->previous : built;
            (void)request->reply.send(std::move(answer));  // a requester gone since is no fault
        }
    }

    // Starts the loop on its own detached thread in the background processing mode. A thread
    // that cannot start stops the program ("start detector metadata preparation").
    static void start(typename Requests::Receiver requests, Build build) {
        try {
            std::thread([requests = std::move(requests), build = std::move(build)]() mutable {
                platform::set_current_thread_name(detector_metadata_thread_name);
                platform::enter_background_thread_mode();
                run(std::move(requests), build);
            }).detach();
        } catch (const std::system_error&) {
            kui::fatal("start detector metadata preparation");
        }
    }
};

}  // namespace kelvanor::desk
