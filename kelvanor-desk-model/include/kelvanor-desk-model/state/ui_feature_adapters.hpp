#pragma once
// How a bounded commit from the assistant side reaches a feature on the UI thread: each feature
// that takes such commits registers one adapter under its feature id, once, when the bridge
// starts. A native adapter commits in one call; a staged adapter first returns a preparation
// that the foreground loop advances step by step until it may commit, and that may leave
// follow-up steps to run after the reply.
//
// A modal guard, registered under a feature id, holds that feature's commits back while a
// dialog it does not belong to is open (the loop retries them).

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/responsiveness/ui_step_ring.hpp"
#include "kelvanor-application/service/ui_commit.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The result of one attempt: final (failed or committed), or "try again after a pause".
struct UiCommitStep {
    enum class Kind { failed, committed, retry };
    Kind kind = Kind::retry;
    std::optional<application::ApplicationError> error{};
    application::UiCommitReceipt receipt{};
    // The committing area's revision, read once the commit's effects have run (an area that
    // counts its changes in an observer has not counted this one while the commit runs).
    std::function<std::uint64_t(const kui::App&)> revision_after{};

    static UiCommitStep failed(application::ApplicationError error) {
        return {.kind = Kind::failed, .error = std::move(error)};
    }
    static UiCommitStep committed(application::UiCommitReceipt receipt) {
        return {.kind = Kind::committed, .receipt = receipt};
    }
    static UiCommitStep committed(bool changed,
                                  std::function<std::uint64_t(const kui::App&)> revision_after) {
        return {.kind = Kind::committed,
                .receipt = {.changed = changed},
                .revision_after = std::move(revision_after)};
    }
    static UiCommitStep retry() { return {}; }
    bool is_final() const { return kind != Kind::retry; }
};

// A staged feature's work for one request, kept by the loop until the request is done.
class UiPreparation {
  public:
    virtual ~UiPreparation() = default;
    // True while work for the preparation still runs off the UI thread; the loop looks again
    // after a short wait.
    virtual bool waiting() const { return false; }
    // Told once, after the reply was handed over.
    virtual void on_replied() {}
    // Told once, as the loop lets go of a preparation whose request ended without a commit
    // (after its follow-up steps): background work the preparation started for it is stopped.
    virtual void cancel() {}
    // Where the preparation stands before its next step: the phase and the count within it
    // under which the loop files that step's duration in the UI step timings. None for a
    // preparation that reports no progress.
    struct StepProgress {
        application::UiStepPhase phase = application::UiStepPhase::factory;
        std::uint16_t counter = 0;
        friend bool operator==(const StepProgress&, const StepProgress&) = default;
    };
    virtual std::optional<StepProgress> step_progress() const { return std::nullopt; }
    // Follow-up steps after the reply.
    virtual bool has_steps() const { return false; }
    virtual void run_step(kui::App&) {}
    // The code of what the next follow-up step releases, under which the loop files that
    // step's duration; 0 for a preparation that does not say.
    virtual std::uint16_t retirement_location() const { return 0; }
    // One UI-thread step before the commit: a final result, or nothing with whether the
    // preparation may now commit.
    struct Advance {
        std::optional<UiCommitStep> final{};
        bool ready = false;
    };
    virtual Advance advance(kui::Window&, kui::App&) { return {.ready = true}; }
    virtual UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                                kui::App& app) = 0;
};

using NativeUiAdapter =
    std::function<UiCommitStep(const application::UiCommitRequest&, kui::Window&, kui::App&)>;
using StagedUiAdapter =
    std::function<std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError>(
        const application::UiCommitRequest&)>;

struct UiFeatureAdapter {
    NativeUiAdapter native{};  // exactly one of the two is set
    StagedUiAdapter staged{};
};

// True when the feature's commit may run in the window now.
using UiModalGuard = std::function<bool(kui::Window&, kui::App&)>;

struct UiFeatureAdapters {
    std::map<std::string, std::shared_ptr<const UiFeatureAdapter>, std::less<>> by_feature{};
};

struct UiModalGuards {
    std::map<std::string, UiModalGuard, std::less<>> by_feature{};
};

// The answer to a request that carries no staged change of the adapter's kind: the service side
// and the adapter disagree, which no caller can mend.
application::ApplicationError change_not_prepared();
// The answer of a root view's commit once the root view has gone: cancelled "Workspace closed".
application::ApplicationError workspace_closed();

// Installs both tables, empty (the bridge does it when it starts).
void install_ui_feature_tables(kui::App& app);

// Registers the feature's adapter; a feature registered twice stops the program (the tables
// are fixed at build time, never fed from input).
void add_ui_feature_adapter(kui::App& app, std::string_view feature, UiFeatureAdapter adapter);
void add_ui_modal_guard(kui::App& app, std::string_view feature, UiModalGuard guard);

std::shared_ptr<const UiFeatureAdapter> find_ui_feature_adapter(const kui::App& app,
                                                                std::string_view feature);
// What start-up stops with, before the registry's error, when the registry refuses a feature: a
// feature committed through a staged adapter is a staged application feature, any other one
// (a native adapter, none, no tables) an application feature.
std::string_view feature_registration_stop(const UiFeatureAdapters* adapters,
                                           std::string_view feature);
const UiModalGuard* find_ui_modal_guard(const kui::App& app, std::string_view feature);

}  // namespace kelvanor::desk
