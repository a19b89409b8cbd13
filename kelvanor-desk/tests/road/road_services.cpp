// The program's service side for a road, kept apart from the hand's Qt events: the service's
// headers and Qt's keywords do not meet in one source.

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "kelvanor-desk/main/main_application.hpp"
#include "road/road_program.hpp"

namespace kelvanor::desk::testing {
namespace {

// The home's runtime folder is this program's alone: one endpoint name serves every road.
constexpr const char* road_endpoint = "kelvanor.application.road";

}  // namespace

void RoadProgram::launch_as_the_program(PersistentStorage storage, const LaunchRequest& request) {
    auto listener = application::LaunchSocket::bind(road_endpoint);
    ASSERT_TRUE(listener) << listener.error().message;
    LaunchedApplication launched = launch_main_application({.launch_listener = std::move(*listener),
                                                            .request = request,
                                                            .endpoint_name = road_endpoint},
                                                           std::move(storage), app());
    handle_ = main_handle_ = launched.main_window;
    launch_receiver_ = std::move(launched.receiver);
    services_ = true;
}

void RoadProgram::start_services(std::optional<std::string> assistant_endpoint) {
    register_state_areas(app());
    auto started =
        start_application_bridge(app(), main_handle_,
                                 BridgeStart{.assistant_access = assistant_endpoint.has_value(),
                                             .endpoint_name = std::move(assistant_endpoint)});
    ASSERT_TRUE(started) << started.error();
    services_ = true;
    settle();
}

std::shared_ptr<CaptureExecutorSlot> RoadProgram::capture_slot() {
    return app().global<ApplicationBridge>().capture;
}

std::string RoadProgram::windows_document() {
    const auto& catalog = app().global<WindowsCatalog>();
    return desk::windows_document(*catalog.views, catalog.revision->load()).dump();
}

std::uint64_t RoadProgram::windows_revision() {
    return app().global<WindowsCatalog>().revision->load();
}

void RoadProgram::stop_services() {
    stopped_host_ = stop_application_bridge(app());
    services_ = false;
}

}  // namespace kelvanor::desk::testing
