/*
 * Turns setting and feature descriptors into JSON objects, with a feature's operations and
 * settings nested as arrays in their original order.
 */
#include "kelvanor-application/registry/feature_descriptor.hpp"

namespace kelvanor::application {
namespace {

// A missing text becomes null instead of a missing key, so `unit` and `choices_key` are present
// for each setting.
Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

}  // namespace

Json to_json(const SettingDescriptor& setting) {
    Json value = Json::object();
    value["id"] = setting.id;
    value["description"] = setting.description;
    value["schema"] = setting.schema;
    value["default"] = setting.default_value;
    value["unit"] = optional_text(setting.unit);
    value["choices_key"] = optional_text(setting.choices_key);
    return value;
}

Json to_json(const FeatureDescriptor& feature) {
    // Starting from an explicit array makes a feature without operations give `[]`; a default
    // `Json` would stay null.
    Json operations = Json::array();
    for (const auto& operation : feature.operations) {
        operations.push_back(to_json(operation));
    }
    Json settings = Json::array();
    for (const auto& setting : feature.settings) {
        settings.push_back(to_json(setting));
    }
    Json value = Json::object();
    value["id"] = feature.id;
    value["description"] = feature.description;
    value["version"] = feature.version;
    value["operations"] = std::move(operations);
    value["settings"] = std::move(settings);
    value["capture"] = feature.capture;
    return value;
}

}  // namespace kelvanor::application
