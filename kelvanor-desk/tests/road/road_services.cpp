// The program's service side for a road, kept apart from the hand's Qt events: the service's
// headers and Qt's keywords do not meet in one source.

#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "road/road_program.hpp"

namespace kelvanor::desk::testing {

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
