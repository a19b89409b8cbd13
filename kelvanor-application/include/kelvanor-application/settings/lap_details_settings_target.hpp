#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

// The saved choices of the lap details table: its metric columns in display
// order and its sort.
struct LapDetailsSort {
    std::string column;
    bool descending = false;

    friend bool operator==(const LapDetailsSort&, const LapDetailsSort&) = default;
};

struct LapDetailsPreferenceData {
    std::vector<Json> metrics;  // each column in its saved form
    std::optional<LapDetailsSort> sort;

    Json to_json_value() const;
};

using SharedLapDetailsPreferences = std::shared_ptr<const LapDetailsPreferenceData>;

// What the settings target needs of the views and services around it; the
// desktop program's entities implement these.
class LapDetailsPreferencesHolder {
  public:
    virtual ~LapDetailsPreferencesHolder() = default;
    virtual SharedLapDetailsPreferences preferences() const = 0;
};

class LapDetailsOwner : public LapDetailsPreferencesHolder {
  public:
    virtual std::uint64_t entity_id() const = 0;
    // Makes the given shared value the preferences and notifies observers.
    virtual void set_preferences(SharedLapDetailsPreferences preferences) = 0;
    virtual void schedule_refresh() = 0;
};

class LapDetailsEditor : public LapDetailsPreferencesHolder {
  public:
    virtual bool is_open() const = 0;
    // Clears the open mark, runs the closing step, drops the transient list
    // and refreshes the editor's window.
    virtual void close_now() = 0;
};

class WorkspaceHistory {
  public:
    virtual ~WorkspaceHistory() = default;
    virtual void commit_pending_checkpoint() = 0;
};

// One target of the view-settings side panel.
class ViewSettingsTarget {
  public:
    virtual ~ViewSettingsTarget() = default;
    virtual Uuid identity() const = 0;
    virtual std::uint64_t owner_entity() const = 0;
    virtual std::string_view title() const = 0;
    virtual float aspect_ratio() const = 0;
    virtual void apply() = 0;
    virtual bool flag() const = 0;
    virtual void close() = 0;
};

// The lap details in the view-settings panel: applying commits the edited
// preferences when they differ from the owner's (as JSON), after committing
// the workspace history's pending checkpoint.
class LapDetailsSettingsTarget final : public ViewSettingsTarget {
  public:
    LapDetailsSettingsTarget(std::shared_ptr<LapDetailsOwner> owner,
                             std::shared_ptr<LapDetailsEditor> editor,
                             std::shared_ptr<WorkspaceHistory> history);

    Uuid identity() const override { return identity_; }
    std::uint64_t owner_entity() const override { return owner_->entity_id(); }
    std::string_view title() const override { return "Lap details"; }
    float aspect_ratio() const override { return 4.0f; }
    const std::shared_ptr<LapDetailsEditor>& view() const { return editor_; }
    void apply() override;
    bool flag() const override { return true; }
    void close() override;

  private:
    std::shared_ptr<LapDetailsOwner> owner_;
    std::shared_ptr<LapDetailsEditor> editor_;
    std::shared_ptr<WorkspaceHistory> history_;  // may be absent
    Uuid identity_;
};

// Stores the lap details' columns (in display order, saved form) and sort as
// its preferences; the owner notifies its observers and refreshes.
void publish_lap_details_preferences(LapDetailsOwner& owner, std::vector<Json> metrics,
                                     std::optional<LapDetailsSort> sort);

}  // namespace kelvanor::application
