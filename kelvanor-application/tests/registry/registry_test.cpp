#include <gtest/gtest.h>

#include "kelvanor-application/registry/operation_registry.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "support/run_task.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

using telemetry::json::write_json;

// A feature made only of data: it overrides the descriptor and the publication key and leaves the
// other handlers to the base class. That makes it usable both for registry tests and for checking
// the base class's fixed errors.
class FixedFeature : public FeatureHandler {
  public:
    FixedFeature(std::string id, std::vector<std::pair<std::string, ExecutionClass>> operations,
                 std::optional<std::string> key = std::nullopt)
        : id_(std::move(id)), operations_(std::move(operations)), key_(std::move(key)) {}
    FeatureDescriptor descriptor() const override {
        FeatureDescriptor feature;
        feature.id = id_;
        feature.description = "d";
        // The descriptor is built afresh on each call from the stored pairs, and each operation
        // gets the same description. Any difference in the text seen through the registry was
        // therefore added after this point.
        for (const auto& [name, execution] : operations_) {
            feature.operations.push_back(
                register_typed_operation<kinds::AnyValue>(name, "Does it.", execution));
        }
        // The trailing braces leave the optional parts of the setting empty, which the
        // capabilities test relies on to find nulls in the document.
        feature.settings.push_back(SettingDescriptor{"s", "Setting.", Json::object(), 1, {}, {}});
        return feature;
    }
    std::optional<std::string> publication_key() const override { return key_; }

  private:
    std::string id_;
    std::vector<std::pair<std::string, ExecutionClass>> operations_;
    std::optional<std::string> key_;
};

// Gives all the named operations one execution class. A feature that mixes classes has to be built
// directly, as the test of commit descriptions does.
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
    // Operation ids need to be unique only within a feature, since "a" and "b" both hold
    // "inspect". A feature refused for its operations leaves nothing behind, so looking up "c"
    // afterwards fails.
    EXPECT_EQ(registry.register_feature(feature("c", {"x", "x"})).error().message,
              "Duplicate operation id");
    // This feature breaks both rules at once, and the message shows that the feature id is checked
    // before its operations.
    EXPECT_EQ(registry.register_feature(feature("a", {"x", "x"})).error().message,
              "Duplicate feature id");
    EXPECT_FALSE(registry.feature_handler("c").has_value());
    // Ids are matched exactly, without trimming or folding case: "a " and "A" are both unknown
    // although "a" is registered. The message repeats the id as given, with its trailing space.
    EXPECT_EQ(registry.feature_handler("a ").error().message, "Unknown feature a ");
    EXPECT_EQ(registry.feature_descriptor("A").error().code, ErrorCode::not_found);

    // Run after the refusals, so it shows that they did not disturb the earlier entries, including
    // the feature with no operations.
    for (const std::string_view id : {"a", "b", "empty"}) {
        EXPECT_EQ(registry.feature_descriptor(id).value()->id, id);
    }
}

TEST(OperationRegistryTest, CommitDescriptionsGainTheCommandJobSentencesOnce) {
    OperationRegistry registry;
    // One operation of each class in a single feature lets the plain descriptions act as the
    // control: only the commit gains the extra sentences, once.
    auto mixed =
        std::make_shared<FixedFeature>("mixed", std::vector<std::pair<std::string, ExecutionClass>>{
                                                    {"read", ExecutionClass::published_read},
                                                    {"commit", ExecutionClass::bounded_ui_commit},
                                                    {"job", ExecutionClass::background_job}});
    ASSERT_TRUE(registry.register_feature(mixed).has_value());
    const auto& operations = (*registry.feature_descriptor("mixed"))->operations;
    EXPECT_EQ(operations[0].description, "Does it.");
    EXPECT_EQ(operations[1].description, "Does it." + std::string(command_job_sentences));
    // Pins the length of the shared text, so an edit to its wording that changes the length has to
    // be made here as well.
    EXPECT_EQ(command_job_sentences.size(), 145u);
    EXPECT_EQ(operations[2].description, "Does it.");
}

TEST(OperationRegistryTest, CapabilitiesDocumentIsEncodedOnceWithNullOptionals) {
    OperationRegistry registry;
    ASSERT_TRUE(registry.register_feature(feature("f", {"inspect"})).has_value());
    const auto& document = registry.capabilities_json();
    ASSERT_TRUE(document.has_value());
    // Equal addresses show that the second call hands back the stored result and does not encode
    // the document again.
    EXPECT_EQ(&document, &registry.capabilities_json());
    const auto parsed = *telemetry::json::read_json(*document);
    const Json& setting = parsed[0]["settings"][0];
    // The key must be present and hold null; a reader that found it missing could not tell an
    // unset unit from an unknown field.
    EXPECT_TRUE(setting.contains("unit") && setting["unit"].is_null());
    EXPECT_TRUE(setting["choices_key"].is_null());
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed[0]["operations"][0].items()) {
        keys.push_back(key);
    }
    // The keys are compared in sequence, so their order in the document is fixed along with their
    // names.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "input_schema",
                                              "output_schema", "execution", "undoable",
                                              "requires_confirmation", "read_only"}));
}

TEST(OperationRegistryTest, OversizedCapabilitiesDocumentIsAStoredLimitError) {
    class Huge : public FeatureHandler {
        FeatureDescriptor descriptor() const override {
            FeatureDescriptor feature;
            feature.id = "huge";
            // The description alone fills the limit, and the id and JSON punctuation around it
            // push the document over, so the test does not depend on whether the limit itself is
            // still allowed.
            feature.description = std::string(capabilities_limit, 'x');
            return feature;
        }
    };
    OperationRegistry registry;
    // Registering succeeds; the size only matters once the whole document is asked for, and then
    // the error comes back on each call.
    ASSERT_TRUE(registry.register_feature(std::make_shared<Huge>()).has_value());
    ASSERT_FALSE(registry.capabilities_json().has_value());
    EXPECT_EQ(registry.capabilities_json().error().code, ErrorCode::limit_exceeded);
}

TEST(OperationDescriptorTest, FlagsAndSchemasAsRegistered) {
    const auto read =
        register_typed_operation<kinds::AnyValue>("a", "d", ExecutionClass::published_read);
    EXPECT_TRUE(read.read_only);
    EXPECT_FALSE(read.undoable || read.requires_confirmation);
    // A type that accepts any value puts no constraint in its schema, leaving just the dialect and
    // the title.
    EXPECT_EQ(read.output_schema, (Json{{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                                        {"title", "AnyValue"}}));
    for (auto execution : {ExecutionClass::bounded_ui_commit, ExecutionClass::background_job}) {
        EXPECT_FALSE(register_typed_operation<kinds::AnyValue>("a", "d", execution).read_only);
    }
}

// Overrides only the inner handlers, so that calls to the outer ones must pass through the base
// class. Both return the document they were given, which reveals what was passed in.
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
    // The value 5 comes back unchanged, so the published read went on to read() with the document
    // from the call and not with the snapshot's "workspace" entry.
    EXPECT_EQ(*chain.read_published("op", Json(5), snapshot, Json()), Json(5));
    // The publication key picks the document, whatever the request's feature id.
    auto staged = chain.prepare_commit(*snapshot, MutationRequest{"other", "op", nullptr});
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->summary, (Json{{"w", 1}}));

    // With no key and no handlers of its own, each call must end in the base class's fixed
    // message. The commit adapter is the exception: it is a null pointer and not an error.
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
    // The background handler is a task, so it has to be run to its end on the local io context
    // before its error can be looked at.
    auto background = testing::run_task(io, bare.run_background("op", Json(), Uuid(), snapshot));
    EXPECT_EQ(background.error().message,
              "No background handler is registered for this operation.");
}

}  // namespace
}  // namespace kelvanor::application
