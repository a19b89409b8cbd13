#pragma once
// The "widget_data" feature: the assistant's reads of the exact data a value, table or
// histogram widget displays. Both operations run as background jobs on the service's runtime;
// every widget they read costs one step of the UI thread's widget read pump, and the replies are
// built on the feature's own worker thread.

#include <expected>
#include <memory>
#include <string>

#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/registry/operation_registry.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-desk/widgets/widget_read_queue.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

application::FeatureDescriptor widget_data_feature_descriptor();

class WidgetDataFeature : public application::FeatureHandler {
  public:
    explicit WidgetDataFeature(std::shared_ptr<WidgetReadQueue> queue);
    ~WidgetDataFeature() override;

    application::FeatureDescriptor descriptor() const override {
        return widget_data_feature_descriptor();
    }
    application::Task<application::Outcome> run_background(
        std::string operation, application::Json arguments, application::Uuid client,
        application::SnapshotRef snapshot) const override;

  private:
    std::shared_ptr<WidgetReadQueue> queue_;
    std::unique_ptr<asio::thread_pool> blocking_;
};

// Creates the read queue, registers the feature and starts the UI thread's pump for the
// program's life. The error is the fatal start-up text "register widget data" with the
// registry's reason.
std::expected<void, std::string> register_widget_data(
    application::OperationRegistry& registry, kui::App& app, kui::WindowHandle main_window,
    std::shared_ptr<application::Responsiveness> tracker);

}  // namespace kelvanor::desk
