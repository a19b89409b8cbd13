#pragma once
// The program's window features: "windows" (the published window catalog) and "capture" (a
// rendered window exported as a ZIP through the analysis worker), with the catalog and the UI
// thread's capture pump they need. The bridge calls this once at start, on the UI thread.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/capture/capture_ticket.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/registry/operation_registry.hpp"
#include "kelvanor-desk/bridge/capture_executor.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct CaptureLinks {
    std::shared_ptr<application::Publication> publication;
    std::shared_ptr<application::Responsiveness> tracker;
    std::shared_ptr<CaptureExecutorSlot> runtime;
    // None when the analysis worker program is missing: captures are then refused.
    std::optional<application::AnalysisService> analysis;
};

// The current published revision of each capture context, read from the publication.
application::LiveRevisions published_context_revisions(
    std::shared_ptr<application::Publication> publication);

// Installs the window catalog (with the main window), registers both features and starts the
// capture pump. The error is the fatal start-up text ("register window metadata", "register
// capture") with the registry's reason.
std::expected<void, std::string> register_window_features(application::OperationRegistry& registry,
                                                          kui::App& app,
                                                          kui::WindowHandle main_window,
                                                          CaptureLinks links);

}  // namespace kelvanor::desk
