#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/features/recovery_history.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/scripts/library_job_gate.hpp"
#include "kelvanor-application/scripts/script_usages.hpp"
#include "kelvanor-application/service/mutation_lane.hpp"

// The feature `scripts`: the script library as assistant clients see it.
// `list` answers from the published `scripts` document; read, create, edit,
// delete and reload run one at a time on a thread of their own (file work
// never runs on the service thread); creates, edits and deletes also wait
// their turn among the assistant's workspace changes; `validate` becomes an
// analysis job with the library modules its script requires.
namespace kelvanor::application {

struct ScriptsFeatureContext {
    std::filesystem::path library_root;
    std::shared_ptr<const Responsiveness> tracker;
    // Asks the library scanner for a background rescan; never waits.
    std::function<void()> request_library_refresh;
    // Asks for every window to be redrawn once the library changed; never waits.
    std::function<void()> request_redraw{};
    std::optional<AnalysisService> analysis;
    // The assistant's history: creates, edits and deletes are written through it, so each can
    // be undone and redone; none writes them unrecorded.
    std::shared_ptr<RecoveryHistory> history{};
    // Where the open workspace uses each script; none until a walk of the workspace publishes.
    std::shared_ptr<const ScriptUsageCell> usages{};
    // The line of the assistant's workspace changes: a create, edit or delete takes its turn
    // there (waiting at most `script_change_lane_wait`) and keeps it until its write is done.
    // None: script changes wait for no one.
    std::shared_ptr<MutationLane> lane{};
    // Every job but `validate` holds its permit; the program closes it when the library shuts
    // down, and later jobs are refused with "Script library is closing.".
    std::shared_ptr<LibraryJobGate> library_gate = std::make_shared<LibraryJobGate>();
};

inline constexpr std::chrono::seconds script_change_lane_wait{20};

class ScriptsFeature : public FeatureHandler {
  public:
    explicit ScriptsFeature(ScriptsFeatureContext context);

    FeatureDescriptor descriptor() const override;
    Outcome read_published(std::string_view operation, const Json& document,
                           const SnapshotRef& snapshot, Json arguments) const override;
    std::expected<std::string, ApplicationError> confirmation_prompt(
        std::string_view operation, const Json& arguments) const override;
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;

  private:
    struct Shared {
        ScriptsFeatureContext context;
    };
    std::shared_ptr<Shared> shared_;
};

// One read, reload, create, edit or delete, synchronously. `cancelled` is
// read at the start and again just before the write.
Outcome run_script_operation(std::string_view operation, Json arguments,
                             const ScriptsFeatureContext& context,
                             const std::atomic<bool>& cancelled);

}  // namespace kelvanor::application
