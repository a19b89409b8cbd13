#pragma once
// The assistant's change of a lap table's settings, staged on the UI thread. A change that keeps
// the table's lap scope commits at once, as every settings change does. A change of scope first
// builds one trace per metric for the new scope, a trace or one lap per step, while the table
// goes on drawing the old scope's; each step and the commit check again that the table is still
// there, still as the change read it, not open for editing, and that the laps of the new scope
// are still those the first step captured. Only the commit lands the settings, and the prepared
// traces with them; what they displaced (or traces never installed) is released a part per
// follow-up step.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/features/settings_feature.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/root/trace_replacement.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view table_settings_feature = "widget_table";

// conflict "The table or its analysis context changed during preparation."
application::ApplicationError table_context_changed_error();

class TableSettingsJob final : public UiPreparation {
  public:
    explicit TableSettingsJob(std::shared_ptr<const application::SettingsChange> change);

    Advance advance(kui::Window& window, kui::App& app) override;
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override;
    std::optional<StepProgress> step_progress() const override;
    bool has_steps() const override;
    void run_step(kui::App& app) override;

    // How many metrics have their new scope's trace with every lap.
    std::size_t metrics_prepared() const { return next_metric_; }

  private:
    struct Target;
    std::expected<Target, application::ApplicationError> resolve(kui::Window& window,
                                                                 kui::App& app) const;
    std::expected<bool, application::ApplicationError> step(const Target& target, kui::App& app);
    std::expected<void, application::ApplicationError> check_laps(const Target& target,
                                                                  kui::App& app);
    void install(const Target& target, kui::Window& window, kui::App& app);

    std::shared_ptr<const application::SettingsChange> change_;
    // The laps of the new scope as the first step found them.
    std::optional<root::ChannelConstructionInputs> inputs_;
    // One per metric of the changed table: its new trace, then what that displaced.
    std::vector<root::TraceReplacement> metrics_;
    std::size_t next_metric_ = 0;
};

// The staged adapter of the table settings feature: conflict "The table or its analysis context
// changed during preparation." when the request carries no prepared settings change.
std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError>
prepare_table_settings_change(const application::UiCommitRequest& request);

}  // namespace kelvanor::desk
