/*
 * Formats an entity id for debugging: 7 becomes "EntityId(7)".
 */
#include "ui-framework/entity_id_text.hpp"

namespace kui {

std::string entity_id_debug_text(EntityId id) {
    return "EntityId(" + std::to_string(id) + ")";
}

}  // namespace kui
