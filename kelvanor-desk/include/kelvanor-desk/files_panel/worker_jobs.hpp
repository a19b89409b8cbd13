#pragma once
// Work the files panel hands to the analysis worker runs on the application service's loop,
// through its analysis job service; the outcome comes back on the UI thread.

#include <functional>
#include <optional>

#include <asio/any_io_executor.hpp>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Where worker jobs run when it is set (tests set it); else the application bridge's service.
struct AnalysisLink {
    asio::any_io_executor executor;
    application::AnalysisService service;
};

// The loop and service worker jobs run on now; none when the program runs no analysis service.
std::optional<AnalysisLink> analysis_link(const kui::App& app);

// Spawns `job` on the loop with the service; false when the program runs no analysis service.
bool run_with_analysis_service(
    kui::App& app, std::function<application::Task<void>(application::AnalysisService)> job);

// The assistant access gate the assistant's worker jobs run under: their waits end once access is
// switched off. None when the program runs no application bridge.
std::shared_ptr<const application::Responsiveness> assistant_access_gate(const kui::App& app);

inline constexpr const char* analysis_unavailable_message = "The analysis worker is unavailable.";

}  // namespace kelvanor::desk
