/*
 * Settles on one install id for the whole run. A global holds it once known; before that it comes
 * from the storage's launch snapshot, or is drawn at random and written to storage for later
 * launches.
 */
#include "kelvanor-desk/track_editor/maps_install_id.hpp"

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"

#include <random>

#include <fmt/format.h>

namespace kelvanor::desk {

namespace {

// The id as this run uses it, once read or drawn: the launch snapshot never sees later writes.
struct MapsInstallId {
    std::string id;
};

// The id is already wrapped as JSON when written, so both directions pass it through unchanged.
struct TextForm {
    static std::expected<Json, std::string> decode(const Json& value) { return value; }
    static Json encode(const Json& value) { return value; }
};

std::optional<std::string> stored_id(kui::App& app) {
    const auto* storage = app.try_global<PersistentStorage>();
    if (!storage)
        return std::nullopt;
    const Json* value = storage->launch_value(maps_install_id_key);
    // A stored value that is not a string counts as missing, and a new id is then written under
    // the same key.
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

}  // namespace

std::string random_install_id() {
    std::random_device random;
    std::string id;
    // Four numbers padded to eight hex digits each give 32 characters every time.
    for (int i = 0; i < 4; ++i)
        id += fmt::format("{:08x}", random());
    return id;
}

std::string maps_install_id(kui::App& app) {
    if (const auto* known = app.try_global<MapsInstallId>())
        return known->id;
    std::string id;
    if (auto stored = stored_id(app)) {
        id = std::move(*stored);
    } else {
        id = random_install_id();
        // Without storage the id still holds for this run through the global below.
        if (app.has_global<PersistentStorage>())
            app.global_mut<PersistentStorage>().write_value<Json, TextForm>(maps_install_id_key,
                                                                            Json(id));
    }
    // Without this, a second call would miss the id just written and draw another.
    app.set_global(MapsInstallId{id});
    return id;
}

}  // namespace kelvanor::desk
