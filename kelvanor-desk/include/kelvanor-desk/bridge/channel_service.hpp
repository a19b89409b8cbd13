#pragma once
// The application's channel service. A request names channels of one source (a telemetry file,
// say): each requested channel that names one takes the first channel of the source with exactly
// that name, and is resolved with it, or without one when the source has none of that name. A
// resolution that fails leaves its slot empty and never touches the other requests.
//
// The service resolves one request after the other on the background pool and answers each on
// the channel its requester keeps open; a request whose answer channel was closed before its turn
// is skipped unresolved. The slots are published as one shared list, and a new list only when a
// slot changed: an answer whose slots equal the ones published before (both empty, the same
// allocation or equal content) carries the list published before.

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/util/bounded_channel.hpp"

namespace kui {
class App;
class BackgroundExecutor;
}  // namespace kui

namespace kelvanor::desk {

struct ChannelRequest {
    std::optional<std::string> channel;  // the requested channel's name
    application::Json settings;          // the request's further settings
};

struct SourceChannelDescriptor {
    std::string name;
    application::Json description;
};

// Resolves one request with the descriptor of its name, or none, under the source's settings.
using ResolveChannelRequest = std::function<std::expected<application::Json, std::string>(
    const ChannelRequest&, const SourceChannelDescriptor*, const application::Json&)>;

// A resolved channel in an allocation of its own; null where the request did not resolve.
using ResolvedChannel = std::shared_ptr<const application::Json>;
using ChannelSlots = std::vector<ResolvedChannel>;
using SharedChannelSlots = std::shared_ptr<const ChannelSlots>;

// One slot per request, in order.
ChannelSlots resolve_channel_requests(std::span<const ChannelRequest> requests,
                                      std::span<const SourceChannelDescriptor> descriptors,
                                      const application::Json& source_settings,
                                      const ResolveChannelRequest& resolve);

// Slot by slot: both empty, the same allocation, or equal content.
bool same_channel_slots(const ChannelSlots& a, const ChannelSlots& b);

// What one request asks of one source.
struct ChannelSourceRequest {
    std::vector<ChannelRequest> requests;
    std::vector<SourceChannelDescriptor> descriptors;
    application::Json source_settings;
    ResolveChannelRequest resolve;
};

using ChannelAnswers = BoundedChannel<SharedChannelSlots>;

class ChannelService {
  public:
    explicit ChannelService(kui::BackgroundExecutor& pool);

    // Queues the request. Its answer goes on `answer`; `answered` is told from the service's loop
    // once it was sent (never for a skipped request).
    void request(ChannelSourceRequest request, ChannelAnswers::Sender answer,
                 std::function<void()> answered = {});
    // The list published last; none before the first answer.
    SharedChannelSlots published() const {
        std::lock_guard lock(loop_->mutex);
        return loop_->published;
    }

  private:
    struct Job {
        ChannelSourceRequest request;
        ChannelAnswers::Sender answer;
        std::function<void()> answered;
    };
    struct Loop {
        mutable std::mutex mutex;
        std::deque<Job> pending;
        bool running = false;
        SharedChannelSlots published;
    };
    static void drain(Loop& loop);

    kui::BackgroundExecutor* pool_;
    std::shared_ptr<Loop> loop_ = std::make_shared<Loop>();
};

// The app's channel service, made on first use.
ChannelService& channel_service(kui::App& app);

// Asks the app's channel service; `answer` runs on the UI thread with the slots it published.
void request_channels(kui::App& app, ChannelSourceRequest request,
                      std::function<void(SharedChannelSlots, kui::App&)> answer);

}  // namespace kelvanor::desk
