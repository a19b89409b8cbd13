/*
 * Registers the window metadata and capture features and connects capture to the running program.
 * One channel joins the capture feature to the UI-thread pump, a slot lends it an executor that
 * may appear later, and a callback reads live context revisions from the publication. Window
 * metadata is registered first and stays available when capture is left out. The pump is stored as
 * an app global at the end, once both registrations have succeeded.
 */
#include "kelvanor-desk/capture/capture_registration.hpp"

#include "kelvanor-application/capture/capture_feature.hpp"
#include "kelvanor-application/capture/windows_feature.hpp"
#include "kelvanor-desk/capture/capture_pump.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"

namespace kelvanor::desk {
namespace {

// The capture thread behind the bridge's slot, which is empty until the thread runs.
class SlotRuntime final : public application::CaptureRuntime {
  public:
    explicit SlotRuntime(std::shared_ptr<CaptureExecutorSlot> slot) : slot_(std::move(slot)) {}
    // The slot is read on each call, so an executor put there after registration is noticed.
    bool running() const override { return slot_ && slot_->get() != nullptr; }
    bool spawn(application::Task<void> task) const override {
        // Taken once into a local, so the executor that was tested is the one that gets the task,
        // even if the slot changes in between. On false the task is discarded unstarted.
        auto executor = slot_ ? slot_->get() : nullptr;
        if (!executor)
            return false;
        executor->spawn(std::move(task));
        return true;
    }

  private:
    std::shared_ptr<CaptureExecutorSlot> slot_;
};

// Keeps the pump for the program's life.
struct CapturePumpHolder {
    std::shared_ptr<CapturePump> pump;
};

std::expected<void, std::string> register_or_explain(
    application::OperationRegistry& registry, std::shared_ptr<application::FeatureHandler> handler,
    std::string_view fatal_text) {
    // The prefix tells which registration failed, as in "register capture: " followed by the
    // registry's message.
    if (auto registered = registry.register_feature(std::move(handler)); !registered)
        return std::unexpected(std::string(fatal_text) + ": " + registered.error().message);
    return {};
}

}  // namespace

application::LiveRevisions published_context_revisions(
    std::shared_ptr<application::Publication> publication) {
    return [publication = std::move(publication)](std::size_t context) -> std::uint64_t {
        // The loaded state stays in a local because the document below is a reference into it.
        const auto state = publication->load_current();
        const application::Json& document =
            state->current->document(application::capture_contexts.at(context));
        // The tests run in this order because each relies on the one before: the key can be looked
        // up only in an object that contains it, and the sign read only from an integer. A missing
        // revision, a text "7" or -1 all give the maximum value.
        if (!document.is_object() || !document.contains("revision") ||
            !document["revision"].is_number_integer() ||
            document["revision"].get<std::int64_t>() < 0)
            return UINT64_MAX;  // never equal to a revision a request read
        return document["revision"].get<std::uint64_t>();
    };
}

std::expected<void, std::string> register_window_features(application::OperationRegistry& registry,
                                                          kui::App& app,
                                                          kui::WindowHandle main_window,
                                                          CaptureLinks links) {
    install_windows_catalog(app, main_window);
    if (auto registered = register_or_explain(
            registry, std::make_shared<application::WindowsFeature>(windows_revision(app)),
            "register window metadata");
        !registered)
        return registered;
    // Without the main window's identity named targets cannot be checked: no capture then.
    const auto main_id = window_identity(app, main_window);
    // This counts as success, not as an error: the window metadata registered above keeps working.
    if (!main_id)
        return {};
    auto channel = std::make_shared<application::CaptureChannel>();
    auto pump = CapturePump::start(app, channel);
    application::CaptureFeatureState state{
        .live = published_context_revisions(links.publication),
        .main_window = *main_id,
        .channel = channel,
        .runtime = std::make_shared<const SlotRuntime>(links.runtime),
        .analysis = std::move(links.analysis),
        .tracker = links.tracker,
    };
    // On failure the local pointer is the pump's only owner, so the pump ends on return and later
    // wakes find nothing.
    if (auto registered = register_or_explain(
            registry, std::make_shared<application::CaptureFeature>(std::move(state)),
            "register capture");
        !registered)
        return registered;
    // This is the lasting owner. The channel and the timers hold the pump weakly, so without it
    // the pump would be destroyed when this function returns.
    app.set_global(CapturePumpHolder{std::move(pump)});
    return {};
}

}  // namespace kelvanor::desk
