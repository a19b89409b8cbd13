#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/registry/operation_descriptor.hpp"

namespace kelvanor::application {

// A setting that a feature documents for the assistant.
struct SettingDescriptor {
    std::string id;
    std::string description;
    Json schema;
    Json default_value;
    std::optional<std::string> unit;         // written as null when absent
    std::optional<std::string> choices_key;  // written as null when absent
};

// A named group of operations, as `capabilities.list` publishes it.
struct FeatureDescriptor {
    std::string id;
    std::string description;
    std::uint32_t version = 1;
    std::vector<OperationDescriptor> operations;
    std::vector<SettingDescriptor> settings;
    bool capture = false;
};

Json to_json(const SettingDescriptor& setting);
Json to_json(const FeatureDescriptor& feature);

}  // namespace kelvanor::application
