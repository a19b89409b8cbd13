/*
 * Reads the row heights, in row order, from a page configuration in JSON; a configuration without
 * a rows array gives an empty list, while a single row without a numeric height fails the whole
 * call with a conflict.
 */
#include "kelvanor-application/records/pages/page_row_heights.hpp"

namespace kelvanor::application::records::pages {
namespace {

const Json* member(const Json* object, std::string_view key) {
    if (object == nullptr || !object->is_object()) {
        return nullptr;
    }
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

}  // namespace

std::expected<std::vector<float>, ApplicationError> page_row_heights(const Json& configuration) {
    const Json* rows = member(&configuration, "rows");
    std::vector<float> heights;
    if (rows == nullptr || !rows->is_array()) {
        return heights;
    }
    for (const Json& entry : *rows) {
        // The inner lookup may return null, which member accepts and passes on, so a missing row
        // and a missing height end in the same check.
        const Json* height = member(member(&entry, "row"), "height");
        if (height == nullptr || !height->is_number()) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::conflict,
                "The page configuration changed. Inspect it before retrying this structural "
                "action."));
        }
        heights.push_back(static_cast<float>(height->get<double>()));
    }
    return heights;
}

}  // namespace kelvanor::application::records::pages
