/*
 * Prepares detectors on a thread of their own, fed by a queue of limited length. Starting the
 * service stores the sending end as an app global and gives the receiving end to the thread. Each
 * request carries its own reply channel and is awaited without blocking the UI; before the service
 * is started, a request answers nothing.
 */
#include "kelvanor-desk/events/detector_metadata_service.hpp"

#include <utility>

#include "kelvanor-desk/events/page_events_preparation.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

void start_detector_metadata_service(kui::App& app) {
    // A second start keeps the running thread and its queue.
    if (app.try_global<DetectorMetadataService>())
        return;
    auto [sender, receiver] =
        DetectorMetadataThread::Requests::make(detector_metadata_queue_capacity);
    app.set_global(DetectorMetadataService{
        .requests = std::make_shared<DetectorMetadataThread::Requests::Sender>(std::move(sender))});
    // The configuration and settings are dereferenced here, so a request must have both set.
    DetectorMetadataThread::start(std::move(receiver), [](const PreparationInputs& inputs) {
        return prepare_detectors(*inputs.configuration, inputs.library, *inputs.settings);
    });
}

kui::Task<std::optional<PreparedDetectors>> request_detector_metadata(PreparationInputs inputs,
                                                                      PreparedDetectors previous,
                                                                      kui::App& app) {
    const auto* service = app.try_global<DetectorMetadataService>();
    if (!service || !service->requests)
        co_return std::nullopt;
    // The queue may be full and the answer takes the thread's time: both waits happen off the
    // UI thread.
    auto waiting = app.background().spawn(
        [requests = service->requests, inputs = std::move(inputs),
         previous = std::move(previous)]() mutable -> std::optional<PreparedDetectors> {
            // One place is enough, since each request gets a channel of its own and waits for a
            // single answer.
            auto [reply, replies] = DetectorMetadataThread::Replies::make(1);
            if (!requests->send({std::move(inputs), std::move(previous), std::move(reply)}))
                return std::nullopt;
            return replies.receive();
        });
    co_return co_await waiting;
}

}  // namespace kelvanor::desk
