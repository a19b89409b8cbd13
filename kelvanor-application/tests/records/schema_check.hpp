#pragma once

#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application::testing {

struct SchemaCase {
    Json schema;
    std::vector<Json> values;
};

struct SchemaVerdict {
    bool schema_valid = false;
    std::string errors;
    std::vector<bool> accepted;  // one per value
};

// Runs the npm JSON Schema 2020-12 validator on every document (checked
// against the 2020-12 meta-schema and compiled) and every value, in one node run.
std::vector<SchemaVerdict> check_with_validator(const std::vector<SchemaCase>& cases);

}  // namespace kelvanor::application::testing
