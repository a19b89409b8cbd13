#include <gtest/gtest.h>

#include "kelvanor-application/registry/enumerated_values.hpp"
#include "kelvanor-application/registry/operation_registry.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "support/run_task.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

using telemetry::json::write_json;

class FixedFeature : public FeatureHandler {
  public:
    FixedFeature(std::string id, std::vector<std::pair<std::string, ExecutionClass>> operations,
                 std::optional<std::string> key = std::nullopt)
        : id_(std::move(id)), operations_(std::move(operations)), key_(std::move(key)) {}
    FeatureDescriptor descriptor() const override {
        FeatureDescriptor feature;
        feature.id = id_;
        feature.description = "d";
        for (const auto& [name, execution] : operations_) {
            feature.operations.push_back(register_operation(
                name, "Does it.", execution, any_value_schema(), any_value_schema()));
        }
        feature.settings.push_back(SettingDescriptor{"s", "Setting.", Json::object(), 1, {}, {}});
        return feature;
    }
    std::optional<std::string> publication_key() const override { return key_; }

  private:
    std::string id_;
    std::vector<std::pair<std::string, ExecutionClass>> operations_;
    std::optional<std::string> key_;
};

std::shared_ptr<FixedFeature> feature(std::string id, std::vector<std::string> names,
                                      ExecutionClass execution = ExecutionClass::published_read) {
    std::vector<std::pair<std::string, ExecutionClass>> operations;
    for (auto& name : names) {
        operations.emplace_back(std::move(name), execution);
    }
    return std::make_shared<FixedFeature>(std::move(id), std::move(operations));
}

TEST(OperationRegistryTest, RefusesDuplicatesAndKeepsEarlierContents) {
    OperationRegistry registry;
    ASSERT_TRUE(registry.register_feature(feature("b", {"inspect"})).has_value());
    ASSERT_TRUE(registry.register_feature(feature("a", {"inspect"})).has_value());
    ASSERT_TRUE(registry.register_feature(feature("empty", {})).has_value());
    EXPECT_EQ(registry.register_feature(feature("c", {"x", "x"})).error().message,
              "Duplicate operation id");
    EXPECT_EQ(registry.register_feature(feature("a", {"x", "x"})).error().message,
              "Duplicate feature id");
    EXPECT_FALSE(registry.feature_handler("c").has_value());
    EXPECT_EQ(registry.feature_handler("a ").error().message, "Unknown feature a ");
    EXPECT_EQ(registry.feature_descriptor("A").error().code, ErrorCode::not_found);

    std::vector<std::string> ids;
    for (const auto* descriptor : registry.descriptors()) {
        ids.push_back(descriptor->id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "empty"}));
}

TEST(OperationRegistryTest, CommitDescriptionsGainTheCommandJobSentencesOnce) {
    OperationRegistry registry;
    auto mixed =
        std::make_shared<FixedFeature>("mixed", std::vector<std::pair<std::string, ExecutionClass>>{
                                                    {"read", ExecutionClass::published_read},
                                                    {"commit", ExecutionClass::bounded_ui_commit},
                                                    {"job", ExecutionClass::background_job}});
    ASSERT_TRUE(registry.register_feature(mixed).has_value());
    const auto& operations = (*registry.feature_descriptor("mixed"))->operations;
    EXPECT_EQ(operations[0].description, "Does it.");
    EXPECT_EQ(operations[1].description, "Does it." + std::string(command_job_sentences));
    EXPECT_EQ(command_job_sentences.size(), 145u);
    EXPECT_EQ(operations[2].description, "Does it.");
}

TEST(OperationRegistryTest, CapabilitiesDocumentIsEncodedOnceWithNullOptionals) {
    OperationRegistry registry;
    ASSERT_TRUE(registry.register_feature(feature("f", {"inspect"})).has_value());
    const auto& document = registry.capabilities_json();
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(&document, &registry.capabilities_json());
    const auto parsed = *telemetry::json::read_json(*document);
    const Json& setting = parsed[0]["settings"][0];
    EXPECT_TRUE(setting.contains("unit") && setting["unit"].is_null());
    EXPECT_TRUE(setting["choices_key"].is_null());
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed[0]["operations"][0].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "input_schema",
                                              "output_schema", "execution", "undoable",
                                              "requires_confirmation", "read_only"}));
}

TEST(OperationRegistryTest, OversizedCapabilitiesDocumentIsAStoredLimitError) {
    class Huge : public FeatureHandler {
        FeatureDescriptor descriptor() const override {
            FeatureDescriptor feature;
            feature.id = "huge";
            feature.description = std::string(capabilities_limit, 'x');
            return feature;
        }
    };
    OperationRegistry registry;
    ASSERT_TRUE(registry.register_feature(std::make_shared<Huge>()).has_value());
    ASSERT_FALSE(registry.capabilities_json().has_value());
    EXPECT_EQ(registry.capabilities_json().error().code, ErrorCode::limit_exceeded);
}

TEST(OperationDescriptorTest, FlagsAndSchemasAsRegistered) {
    const auto read = register_operation("a", "d", ExecutionClass::published_read,
                                         map_of_any_value_schema(), any_value_schema());
    EXPECT_TRUE(read.read_only);
    EXPECT_FALSE(read.undoable || read.requires_confirmation);
    EXPECT_EQ(write_json(read.output_schema),
              R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"AnyValue"})");
    EXPECT_EQ(read.input_schema["title"], "Map_of_AnyValue");
    for (auto execution : {ExecutionClass::bounded_ui_commit, ExecutionClass::background_job}) {
        EXPECT_FALSE(register_operation("a", "d", execution, any_value_schema(), any_value_schema())
                         .read_only);
    }
}

TEST(OperationDescriptorTest, SchemaKeywordsFollowTheCanonicalOrder) {
    SchemaDescription type;
    type.name = "Remove";
    type.body = Json{{"required", {"page"}},
                     {"properties", {{"page", {{"$ref", "#/$defs/Page"}}}}},
                     {"type", "object"}};
    type.definitions.push_back(
        NamedSchema{"Page", Json{{"format", "uuid"}, {"type", "string"}, {"x-note", {{"b", 1}}}}});
    const Json schema = generate_root_schema(type);
    EXPECT_EQ(
        write_json(schema),
        R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"Remove",)"
        R"("type":"object","properties":{"page":{"$ref":"#/$defs/Page"}},"required":["page"],)"
        R"("$defs":{"Page":{"type":"string","format":"uuid","x-note":{"b":1}}}})");
}

class ChainFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override { return {}; }
    std::optional<std::string> publication_key() const override { return "workspace"; }
    Outcome read(const Json& document, Json) const override { return document; }
    ChangeOutcome mutate_publication(const Json& document, MutationRequest) const override {
        return StagedChange{document, {}};
    }
};

TEST(FeatureHandlerTest, DefaultsDelegateInwardsOrFailWithFixedErrors) {
    auto snapshot = std::make_shared<PublishedSnapshot>();
    snapshot->documents["workspace"] = std::make_shared<const Json>(Json{{"w", 1}});
    ChainFeature chain;
    EXPECT_EQ(*chain.read_published("op", Json(5), snapshot, Json()), Json(5));
    // The publication key picks the document, whatever the request's feature id.
    auto staged = chain.prepare_commit(*snapshot, MutationRequest{"other", "op", nullptr});
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->summary, (Json{{"w", 1}}));

    FixedFeature bare("bare", {});
    EXPECT_EQ(bare.read_published("op", Json(), snapshot, Json()).error().message,
              "This feature has no published read handler.");
    EXPECT_EQ(bare.prepare_commit(*snapshot, {}).error().message,
              "This feature has no mutation handler.");
    EXPECT_EQ(bare.recover(*snapshot, {}).error().message, "This feature has no recovery adapter.");
    EXPECT_EQ(bare.confirmation_prompt("op", Json()).error().message,
              "This feature has no confirmation adapter.");
    EXPECT_EQ(bare.commit_adapter({}), nullptr);
    asio::io_context io;
    auto background = testing::run_task(io, bare.run_background("op", Json(), Uuid(), snapshot));
    EXPECT_EQ(background.error().message,
              "No background handler is registered for this operation.");
}

TEST(EnumeratedValuesTest, NamesAreExact) {
    EXPECT_EQ(*read_sort_direction("descending"), SortDirection::descending);
    EXPECT_EQ(read_sort_direction("Descending").error(),
              "unknown variant `Descending`, expected `descending` or `ascending`");
    EXPECT_FALSE(read_sort_direction(" ascending").has_value());
    EXPECT_EQ(*read_histogram_weight("time_occupancy"), HistogramWeight::time_occupancy);
    EXPECT_FALSE(read_histogram_weight("time-occupancy").has_value());
    EXPECT_EQ(*read_layout_kind("track_map"), LayoutKind::track_map);
    EXPECT_EQ(*read_layout_kind(Json{{"plot", nullptr}}), LayoutKind::plot);
    EXPECT_EQ(read_layout_kind(0).error(), "invalid type: integer `0`, expected string or map");
    EXPECT_EQ(read_layout_kind(Json::array({"plot"})).error(),
              "invalid type: sequence, expected string or map");
    EXPECT_EQ(read_saved_widget_pair(Json::array({"value"})).error().substr(0, 16),
              "invalid length 1");
    EXPECT_FALSE(read_saved_widget_pair(Json::array({"value", 1, 2})).has_value());
    EXPECT_EQ(read_saved_widget_pair(Json::array({"plot", 1})).error().substr(0, 22),
              "unknown variant `plot`");
    EXPECT_EQ(read_saved_widget_pair(Json::array({"stint", 1}))->first, SavedWidgetKind::stint);
}

}  // namespace
}  // namespace kelvanor::application
