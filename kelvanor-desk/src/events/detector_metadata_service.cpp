#include "kelvanor-desk/events/detector_metadata_service.hpp"

#include <mutex>

#include "kelvanor-desk/root/detector_script.hpp"

namespace kelvanor::desk {

namespace {

struct InstalledQueue {
    std::mutex lock;
    std::optional<DetectorMetadataService::Requests::Sender> requests;
};

InstalledQueue& installed_queue() {
    static InstalledQueue queue;
    return queue;
}

const LibraryScript* library_file(const LibraryScripts& library, const std::string& name) {
    if (!library)
        return nullptr;
    for (const auto& script : *library)
        if (script && !script->module && script->file_name == name && !script->error)
            return script.get();
    return nullptr;
}

}  // namespace

std::shared_ptr<const PreparedDetector> prepare_detector(const DetectorSource& source) {
    const auto& detector = source.detector;
    const LibraryScript* entry =
        detector.script_name ? library_file(source.library, *detector.script_name) : nullptr;
    static const telemetry::scripting::ScriptSettings no_settings{};
    auto script = root::prepare_detector_script(detector, entry,
                                                source.settings ? *source.settings : no_settings);
    if (!script)
        return nullptr;
    std::string name = detector.script_name.value_or(script->name);
    return std::make_shared<const PreparedDetector>(
        PreparedDetector{.id = detector.id, .script = std::move(*script), .name = std::move(name)});
}

void start_detector_metadata_service() {
    InstalledQueue& queue = installed_queue();
    std::scoped_lock held(queue.lock);
    if (queue.requests)
        return;
    auto [sender, receiver] =
        DetectorMetadataService::Requests::make(detector_metadata_queue_capacity);
    queue.requests = std::move(sender);
    DetectorMetadataService::start(std::move(receiver), prepare_detector);
}

std::optional<PreparedDetectors> request_detector_metadata(
    const application::records::workspace_document::PageEventConfig& configuration,
    const LibraryScripts& library,
    const std::shared_ptr<const telemetry::scripting::ScriptSettings>& settings,
    const PreparedDetectors& previous) {
    std::optional<DetectorMetadataService::Requests::Sender> requests;
    {
        InstalledQueue& queue = installed_queue();
        std::scoped_lock held(queue.lock);
        requests = queue.requests;
    }
    if (!requests)
        return std::nullopt;
    auto [reply, replies] = DetectorMetadataService::Replies::make(1);
    DetectorMetadataService::Request request{
        .sources = {}, .previous = previous, .reply = std::move(reply)};
    request.sources.reserve(configuration.detectors.size());
    for (const auto& detector : configuration.detectors)
        request.sources.push_back(
            DetectorSource{.detector = detector, .library = library, .settings = settings});
    if (!requests->send(std::move(request)))
        return std::nullopt;
    auto answer = replies.receive();
    if (!answer || !*answer)
        return std::nullopt;
    return *answer;
}

}  // namespace kelvanor::desk
