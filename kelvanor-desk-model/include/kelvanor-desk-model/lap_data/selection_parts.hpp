#pragma once
// The parts other areas play in a staged change of the lap selection. Each part is made from the
// selection the change will install, gathers what it needs in small steps between the change's
// own, is checked again right before the commit, takes effect in the commit just before the
// selection itself, and is then (or when the change is abandoned) taken apart in small steps, so
// that no turn of the loop builds or frees much at once. An area takes part by registering a
// maker once; every staged change asks every maker.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

class StagedSelectionPart {
  public:
    virtual ~StagedSelectionPart() = default;
    // One bounded step of gathering; true once there is nothing left to gather.
    virtual std::expected<bool, application::ApplicationError> step(kui::App& app) = 0;
    // Nothing the part relied on has moved.
    virtual std::expected<void, application::ApplicationError> validate(
        const kui::App& app) const = 0;
    // Only right after a successful `validate`, in the commit.
    virtual void finish(kui::App& app) = 0;
    // One item of what the part holds taken apart; false once nothing is left.
    virtual bool take_apart_step() = 0;
};

// A part for the planned selection, none when the area has no part in it, or the refusal.
using SelectionPartMaker = std::function<
    std::expected<std::unique_ptr<StagedSelectionPart>, application::ApplicationError>(
        std::shared_ptr<const std::vector<SelectedLapEntry>> planned, kui::App& app)>;

struct SelectionPartMakers {
    std::vector<SelectionPartMaker> makers;
};

void add_selection_part_maker(kui::App& app, SelectionPartMaker maker);

// The parts of one staged change, in the order their areas registered.
class StagedSelectionParts {
  public:
    static std::expected<StagedSelectionParts, application::ApplicationError> prepare(
        std::vector<SelectedLapEntry> planned, kui::App& app);

    // One step of the first part still gathering; true once every part has gathered.
    std::expected<bool, application::ApplicationError> step(kui::App& app);
    std::expected<void, application::ApplicationError> validate(const kui::App& app) const;
    void finish(kui::App& app);
    bool take_apart_step();
    bool empty() const { return parts_.empty(); }

  private:
    std::vector<std::unique_ptr<StagedSelectionPart>> parts_;
    std::size_t gathering_ = 0;
};

}  // namespace kelvanor::desk
