#pragma once
// The thread of the detector metadata preparation: each request names the detector sources a
// view needs described and carries the list last delivered for them; the thread answers on the
// request's own reply channel with the metadata of each source in order (none for one that has
// no detector metadata). When nothing changed it answers with the very list the request carried,
// so the requester tells "unchanged" by identity alone. A request whose requester has stopped
// listening is dropped unbuilt. The loop ends when every request sender has gone.
//
// `Metadata` is the events area's record; two are the same when both are the same shared record
// or compare equal. `Source` is what one entry is built from (a script's name, or a detector with
// the library and settings it resolves against).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kelvanor-desk-model/util/background_thread_mode.hpp"
#include "kelvanor-desk-model/util/bounded_channel.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {

inline constexpr const char* detector_metadata_thread_name = "kelvanor-detector-metadata";

template <class Metadata, class Source = std::string>
struct DetectorMetadataPreparation {
    using Entry = std::shared_ptr<const Metadata>;  // null: the script has no detector metadata
    using List = std::shared_ptr<const std::vector<Entry>>;
    using Replies = BoundedChannel<List>;
    struct Request {
        std::vector<Source> sources;
        List previous;
        typename Replies::Sender reply;
    };
    using Requests = BoundedChannel<Request>;
    // The events area's builder of one source's metadata.
    using Build = std::function<Entry(const Source& source)>;

    static bool same_entries(const std::vector<Entry>& built, const List& previous) {
        if (!previous || previous->size() != built.size())
            return false;
        for (std::size_t i = 0; i < built.size(); ++i) {
            const Entry& a = built[i];
            const Entry& b = (*previous)[i];
            if (a == b)
                continue;  // both absent, or the same shared record
            if (!a || !b || !(*a == *b))
                return false;
        }
        return true;
    }

    static void run(typename Requests::Receiver requests, const Build& build) {
        while (std::optional<Request> request = requests.receive()) {
            if (request->reply.receiver_gone())
                continue;  // the requester gave up
            std::vector<Entry> built;
            built.reserve(request->sources.size());
            for (const Source& source : request->sources)
                built.push_back(build(source));
            List answer = same_entries(built, request->previous)
                              ? request->previous
                              : std::make_shared<const std::vector<Entry>>(std::move(built));
            (void)request->reply.send(std::move(answer));  // a requester gone since is no fault
        }
    }

    // Starts the loop on its own detached thread in the background processing mode. A thread
    // that cannot start stops the program ("start detector metadata preparation").
    static void start(typename Requests::Receiver requests, Build build) {
        try {
            std::thread([requests = std::move(requests), build = std::move(build)]() mutable {
                platform::set_current_thread_name(detector_metadata_thread_name);
                enter_background_thread_mode();
                run(std::move(requests), build);
            }).detach();
        } catch (const std::system_error&) {
            kui::fatal("start detector metadata preparation");
        }
    }
};

}  // namespace kelvanor::desk
