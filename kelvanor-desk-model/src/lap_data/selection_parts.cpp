/*
 * Builds extra parts for a planned selection and drives them through their stages. prepare gives
 * every registered maker the same shared list of entries, and the parts it returns are then
 * gathered in small steps, validated and finished in the order of registration. take_apart_step
 * dismantles them from the last to the first.
 */
#include "kelvanor-desk-model/lap_data/selection_parts.hpp"

namespace kelvanor::desk {

void add_selection_part_maker(kui::App& app, SelectionPartMaker maker) {
    if (!app.has_global<SelectionPartMakers>())
        app.set_global(SelectionPartMakers{});
    app.global_mut<SelectionPartMakers>().makers.push_back(std::move(maker));
}

std::expected<StagedSelectionParts, application::ApplicationError> StagedSelectionParts::prepare(
    std::vector<SelectedLapEntry> planned, kui::App& app) {
    StagedSelectionParts staged;
    const auto* registered = app.try_global<SelectionPartMakers>();
    if (registered == nullptr)
        return staged;
    const auto shared = std::make_shared<const std::vector<SelectedLapEntry>>(std::move(planned));
    // A copy: a maker may register another.
    const std::vector<SelectionPartMaker> makers = registered->makers;
    for (const SelectionPartMaker& maker : makers) {
        auto part = maker(shared, app);
        // One failed maker fails the whole preparation. The parts staged so far are dismantled
        // completely before the error is passed on.
        if (!part) {
            while (staged.take_apart_step()) {
            }
            return std::unexpected(std::move(part.error()));
        }
        // A maker may succeed with an empty part, which means it has nothing to add for this
        // selection.
        if (*part)
            staged.parts_.push_back(std::move(*part));
    }
    return staged;
}

// Call again while it returns false. gathering_ remembers the current part, so finished ones are
// not stepped again; with no parts it returns true at once.
std::expected<bool, application::ApplicationError> StagedSelectionParts::step(kui::App& app) {
    while (gathering_ < parts_.size()) {
        auto done = parts_[gathering_]->step(app);
        if (!done)
            return std::unexpected(std::move(done.error()));
        if (!*done)
            return false;
        ++gathering_;
    }
    return true;
}

std::expected<void, application::ApplicationError> StagedSelectionParts::validate(
    const kui::App& app) const {
    for (const auto& part : parts_)
        if (auto valid = part->validate(app); !valid)
            return valid;
    return {};
}

void StagedSelectionParts::finish(kui::App& app) {
    for (const auto& part : parts_)
        part->finish(app);
}

bool StagedSelectionParts::take_apart_step() {
    while (!parts_.empty()) {
        if (parts_.back()->take_apart_step())
            return true;
        parts_.pop_back();
    }
    return false;
}

}  // namespace kelvanor::desk
