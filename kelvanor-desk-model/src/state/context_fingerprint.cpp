/*
 * Condenses a few pieces of global state into a small value that a caller can store and later
 * compare with the current state. Each source is looked up optionally, so a capture works before
 * the globals exist and creates none of them. A source that is absent leaves its field at the
 * default.
 */
#include "kelvanor-desk-model/state/context_fingerprint.hpp"

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {
namespace {

struct SelectionGeneration {
    std::uint64_t value = 0;
};

}  // namespace

// The counter is created at 0 on first use and handed out by reference, so a caller advances it in
// place.
std::uint64_t& selection_generation(kui::App& app) {
    if (!app.has_global<SelectionGeneration>())
        app.set_global(SelectionGeneration{});
    return app.global_mut<SelectionGeneration>().value;
}

ContextFingerprint ContextFingerprint::capture(const kui::App& app) {
    ContextFingerprint fingerprint;
    if (const auto* generation = app.try_global<SelectionGeneration>())
        fingerprint.selection_generation = generation->value;
    if (const auto* track = app.try_global<GlobalTrack>())
        fingerprint.track_revision = track->generation;
    if (const auto* cursor = app.try_global<CursorEntity>())
        fingerprint.x_axis = static_cast<std::uint8_t>(cursor->entity.read(app).axis);
    // Without settings this stays 0, which compares equal to a unit_set numbered 0.
    fingerprint.unit_system = 0;
    if (const auto* settings = app.try_global<AppSettingsEntity>())
        fingerprint.unit_system = static_cast<std::uint8_t>(settings->entity.read(app).unit_set);
    return fingerprint;
}

bool ContextFingerprint::changed(const ContextFingerprint& stored, const kui::App& app) {
    if (stored.unit_system == 2)
        return false;
    return stored != capture(app);
}

}  // namespace kelvanor::desk
