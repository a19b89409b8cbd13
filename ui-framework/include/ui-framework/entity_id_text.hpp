#pragma once
// The debugging form of an entity's identifier, for ids and messages that name an entity: the
// type name with the number in parentheses, as in EntityId(17).

#include <string>

#include "ui-framework/entity.hpp"

namespace kui {

std::string entity_id_debug_text(EntityId id);

}  // namespace kui
