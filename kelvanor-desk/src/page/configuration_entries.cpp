/*
 * Finds the position of the first entry in a JSON list whose id and feature both match, passing
 * over entries of any other shape.
 */
#include "kelvanor-desk/page/configuration_entries.hpp"

namespace kelvanor::desk {

std::optional<std::size_t> find_configuration_entry(const std::vector<application::Json>& entries,
                                                    const application::Uuid& id,
                                                    std::string_view feature) {
    // Held as Json so that an entry's id can be compared whatever its type: a number or null is
    // simply unequal.
    const application::Json wanted = id.to_string();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const application::Json& entry = entries[i];
        if (!entry.is_object())
            continue;
        const auto entry_id = entry.find("id");
        if (entry_id == entry.end() || *entry_id != wanted)
            continue;
        const auto entry_feature = entry.find("feature");
        // The string check has to come first, because taking a string reference from another JSON
        // type throws.
        if (entry_feature != entry.end() && entry_feature->is_string() &&
            entry_feature->get_ref<const std::string&>() == feature)
            return i;
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
