/*
 * Checks the operation that changes the display units, from its JSON arguments to a staged change.
 * Arguments are decoded strictly and compared with the published input schema. prepare() then
 * checks them against the request's revision and the published settings before it hands a forward
 * and a reverse edit to the staging. prepare_recovery() does the same from a recorded edit,
 * provided the unit set is still the one that edit starts from. FakeStaging stands in for the
 * settings state and counts how often staging is reached.
 */
#include "kelvanor-desk-model/state/unit_system_feature.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "records/schema_check.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk::settings_units {
namespace {

using application::ErrorCode;
using application::Record;

Json parse(const char* text) {
    return Json::parse(text);
}

TEST(UnitSystemArguments, DecodeKeyedAndPositionalFormsAndRefuseEverythingElse) {
    struct Case {
        const char* json;
        // Empty when the text must be refused; `refusal` then holds the exact message.
        std::optional<Arguments> value;
        const char* refusal;
    };
    // The array form takes the revision first and the unit set second. 18446744073709551615 is the
    // largest 64-bit unsigned value, so it shows that the revision is not passed through a signed
    // or floating type on the way. Names are case-sensitive, and an unknown member is an error.
    const Case cases[] = {
        {R"({"expected_revision": 7, "unit_set": "Imperial"})",
         Arguments{.expected_revision = 7, .unit_set = UnitSet::Imperial}, ""},
        {R"({"unit_set": "Metric", "expected_revision": 0})",
         Arguments{.expected_revision = 0, .unit_set = UnitSet::Metric}, ""},
        {R"([18446744073709551615, "Metric"])",
         Arguments{.expected_revision = 18446744073709551615u, .unit_set = UnitSet::Metric}, ""},
        {R"({"expected_revision": 7, "unit_set": "metric"})", std::nullopt,
         "unknown variant `metric`, expected `Metric` or `Imperial`"},
        {R"({"expected_revision": 7, "unit_set": "Imperial", "extra": 1})", std::nullopt,
         "unknown field `extra`, expected `expected_revision` or `unit_set`"},
        {R"({"unit_set": "Imperial"})", std::nullopt, "missing field `expected_revision`"},
        {R"({"expected_revision": 7})", std::nullopt, "missing field `unit_set`"},
        {R"({"expected_revision": -1, "unit_set": "Metric"})", std::nullopt,
         "invalid value: integer `-1`, expected u64"},
        {R"({"expected_revision": "7", "unit_set": "Metric"})", std::nullopt,
         "invalid type: string \"7\", expected u64"},
        {R"("Metric")", std::nullopt, "invalid type: string \"Metric\", expected struct Arguments"},
    };
    for (const Case& c : cases) {
        auto decoded = application::decode_operation_arguments<Record<Arguments>>(parse(c.json));
        // Fatal, because the branches below dereference either the expected value or the error.
        ASSERT_EQ(decoded.has_value(), c.value.has_value()) << c.json;
        if (decoded) {
            EXPECT_EQ(decoded->expected_revision, c.value->expected_revision) << c.json;
            EXPECT_EQ(decoded->unit_set, c.value->unit_set) << c.json;
        } else {
            EXPECT_EQ(decoded.error().code, ErrorCode::invalid_arguments);
            EXPECT_EQ(decoded.error().message, c.refusal) << c.json;
            // Waiting cannot mend wrong arguments, so the refusal carries no retry time.
            EXPECT_FALSE(decoded.error().retry_after_ms.has_value());
            EXPECT_TRUE(decoded.error().details.empty());
        }
    }
}

TEST(UnitSystemArguments, PublishedSchemaAgreesWithTheDecoder) {
    const std::vector<Json> values = {
        parse(R"({"expected_revision": 7, "unit_set": "Imperial"})"),
        parse(R"({"expected_revision": 0, "unit_set": "Metric"})"),
        parse(R"({"expected_revision": 7, "unit_set": "metric"})"),
        parse(R"({"expected_revision": 7, "unit_set": "Imperial", "extra": 1})"),
        parse(R"({"unit_set": "Imperial"})"),
        parse(R"({"expected_revision": -1, "unit_set": "Metric"})"),
        parse(R"({"expected_revision": 1.5, "unit_set": "Metric"})"),
        parse(R"("Metric")"),
    };
    // Taken from the descriptor, so what is tested is the schema that callers are shown and not a
    // copy of it.
    const Json schema = UnitSystemFeature{}.descriptor().operations[0].input_schema;
    auto verdicts = application::testing::check_with_validator({{schema, values}});
    // One schema was passed in, so there is one verdict, with an accepted flag for each value in
    // the same order.
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_TRUE(verdicts[0].schema_valid) << verdicts[0].errors;
    ASSERT_EQ(verdicts[0].accepted.size(), values.size());
    // No expected result is listed: schema and decoder must agree on each value, whichever way
    // they decide. A rule changed on one side alone, such as allowing extra members, fails here.
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(
            verdicts[0].accepted[i],
            application::decode_operation_arguments<Record<Arguments>>(Json(values[i])).has_value())
            << values[i].dump();
}

TEST(UnitSystemEdit, RecordedEditsReadBothKeysAndSkipOthers) {
    // Unlike the operation's arguments, a recorded edit may hold members the decoder does not
    // know: "note" is skipped, and it is gone when the edit is written back.
    auto edit = application::decode_operation_arguments<Record<Edit>>(
        parse(R"({"before": "Imperial", "after": "Metric", "note": 1})"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(*edit, (Edit{.before = UnitSet::Imperial, .after = UnitSet::Metric}));
    EXPECT_EQ(application::write_value<Record<Edit>>(*edit).dump(),
              R"({"before":"Imperial","after":"Metric"})");
    // Skipping unknown members does not loosen the known ones; both "before" and "after" stay
    // required.
    EXPECT_EQ(
        application::decode_operation_arguments<Record<Edit>>(parse(R"({"before": "Metric"})"))
            .error()
            .message,
        "missing field `after`");
}

TEST(UnitSystemFeature, DescribesOneBoundedUiCommitOperation) {
    const application::FeatureDescriptor feature = UnitSystemFeature{}.descriptor();
    EXPECT_EQ(feature.id, "unit_system");
    EXPECT_EQ(feature.description, "Prepared application display-unit changes");
    EXPECT_EQ(feature.version, 1u);
    EXPECT_TRUE(feature.settings.empty());
    EXPECT_FALSE(feature.capture);
    ASSERT_EQ(feature.operations.size(), 1u);
    const application::OperationDescriptor& set = feature.operations[0];
    EXPECT_EQ(set.name, "set");
    // Fixes the length of the text, so rewording the description means changing this number too.
    EXPECT_EQ(set.description.size(), 409u);
    EXPECT_EQ(set.execution, application::ExecutionClass::bounded_ui_commit);
    EXPECT_TRUE(set.undoable);
    EXPECT_FALSE(set.requires_confirmation);
    EXPECT_FALSE(set.read_only);
    EXPECT_EQ(set.input_schema["title"], "Arguments");
    EXPECT_EQ(set.input_schema["additionalProperties"], false);
    // Arrays compare in order, so the required members must be listed in the order of the
    // positional form.
    EXPECT_EQ(set.input_schema["required"], parse(R"(["expected_revision", "unit_set"])"));
    EXPECT_EQ(set.input_schema["properties"].size(), 2u);
    EXPECT_EQ(set.input_schema["properties"]["unit_set"]["$ref"], "#/$defs/UnitSystemSchema");
    EXPECT_EQ(set.input_schema["$defs"]["UnitSystemSchema"],
              parse(R"({"type": "string", "enum": ["Metric", "Imperial"]})"));
    EXPECT_EQ(set.output_schema["title"], "AnyValue");
    EXPECT_EQ(UnitSystemFeature{}.publication_key(), "app_settings");
}

TEST(UnitSystemFeature, ReadsThePublishedValueAndRefusesUnstagedChanges) {
    const UnitSystemFeature feature;
    const Json published = parse(R"({"revision": 3, "units": "Metric"})");
    // The published document comes back whole, and the arguments, here an array with no meaning
    // for this feature, are ignored.
    EXPECT_EQ(feature.read(published, parse("[1, 2]")).value(), published);
    // A change cannot be made on the published document alone. It is refused as busy with a retry
    // time, and the way to make it is prepare(), which is given a staging.
    auto refused = feature.mutate_publication(published, {"unit_system", "set", Json::object()});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::busy);
    EXPECT_EQ(refused.error().retry_after_ms, 250u);
    EXPECT_EQ(refused.error().message, "A coherent layout and preferences snapshot is required.");
}

// The settings state's side: a published revision and unit set, and a staging that records
// what it was handed (or refuses like the workspace checks do).
struct FakeStaging final : UnitSystemStaging {
    // Left empty, it plays settings that have not been published yet.
    std::optional<AppSettingsView> settings;
    std::optional<ApplicationError> refusal;
    // Mutable because stage() is const in the interface but has to count its calls.
    mutable int staged = 0;
    std::expected<AppSettingsView, ApplicationError> describe_app_settings_publication(
        const application::PublishedSnapshot&) const override {
        if (!settings)
            return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Settings publication is pending.", 250));
        return *settings;
    }
    std::expected<StagedUnitChange, ApplicationError> stage(const application::PublishedSnapshot&,
                                                            PreparationRequest request,
                                                            Edit forward,
                                                            Edit reverse) const override {
        // Counted before the refusal is looked at, so a refused call still counts as one that
        // reached staging.
        ++staged;
        if (refusal)
            return std::unexpected(*refusal);
        // Returns the request and both edits as they came in, which lets the tests inspect what
        // the feature passed on.
        return StagedUnitChange{std::move(request), forward, reverse};
    }
};

// This revision is the one the request is bound to. It is separate from the expected_revision
// inside the arguments, and the tests let the two differ.
PreparationRequest set_request(const char* arguments, std::uint64_t revision) {
    return {"unit_system", "set", parse(arguments), revision};
}

TEST(UnitSystemFeature, PrepareChecksArgumentsAndRevisionsBeforeStaging) {
    const Edit metric_to_imperial{.before = UnitSet::Metric, .after = UnitSet::Imperial};
    const Edit metric_to_metric{.before = UnitSet::Metric, .after = UnitSet::Metric};
    const ApplicationError limit = ApplicationError::make(
        ErrorCode::limit_exceeded,
        "Context changes currently support 16 pages, 128 layout objects and eight tables.");
    struct Case {
        const char* name;
        const char* arguments;
        std::uint64_t request_revision;
        std::optional<AppSettingsView> published;
        std::optional<ApplicationError> staging_refusal;
        std::optional<Edit> forward;  // none: refused
        std::optional<ApplicationError> error;
    };
    const AppSettingsView at7{.revision = 7, .unit_set = UnitSet::Metric};
    const AppSettingsView at8{.revision = 8, .unit_set = UnitSet::Metric};
    // Two revisions are checked against the published one. Expecting 7 when 8 is published gives a
    // conflict of 7 and 8; a request bound to 6 gives a conflict of 6 and 7 even though its
    // arguments expect the right 7. Choosing the unit set already in use is no error and is staged
    // like any other change.
    const Case cases[] = {
        {"staged",
         R"({"expected_revision": 7, "unit_set": "Imperial"})",
         7,
         at7,
         {},
         metric_to_imperial,
         {}},
        {"already current is staged too",
         R"({"expected_revision": 7, "unit_set": "Metric"})",
         7,
         at7,
         {},
         metric_to_metric,
         {}},
        {"published revision moved on",
         R"({"expected_revision": 7, "unit_set": "Imperial"})",
         7,
         at8,
         {},
         {},
         ApplicationError::revision_conflict(7, 8)},
        {"request bound to another revision",
         R"({"expected_revision": 7, "unit_set": "Imperial"})",
         6,
         at7,
         {},
         {},
         ApplicationError::revision_conflict(6, 7)},
        {"lower-case unit set",
         R"({"expected_revision": 7, "unit_set": "imperial"})",
         7,
         at7,
         {},
         {},
         ApplicationError::invalid_arguments(
             "unknown variant `imperial`, expected `Metric` or `Imperial`")},
        {"publication pending",
         R"({"expected_revision": 7, "unit_set": "Imperial"})",
         7,
         {},
         {},
         {},
         ApplicationError::retry_later(ErrorCode::busy, "Settings publication is pending.", 250)},
        {"staging refuses",
         R"({"expected_revision": 7, "unit_set": "Imperial"})",
         7,
         at7,
         limit,
         {},
         limit},
    };
    // An empty snapshot will do, since FakeStaging answers from its own fields and never looks at
    // it.
    const application::PublishedSnapshot states;
    for (const Case& c : cases) {
        // Made anew for each case so that the call count starts at zero.
        FakeStaging staging;
        staging.settings = c.published;
        staging.refusal = c.staging_refusal;
        auto staged = UnitSystemFeature{}.prepare(states, staging,
                                                  set_request(c.arguments, c.request_revision));
        ASSERT_EQ(staged.has_value(), c.forward.has_value()) << c.name;
        if (staged) {
            EXPECT_EQ(staged->forward, *c.forward) << c.name;
            // The reverse edit swaps the two ends: Metric to Imperial is undone by Imperial to
            // Metric.
            EXPECT_EQ(staged->reverse,
                      (Edit{.before = c.forward->after, .after = c.forward->before}));
            EXPECT_EQ(staged->request.revision, c.request_revision);
        } else {
            EXPECT_EQ(staged.error(), *c.error) << c.name;
        }
        // Staging is reached when the change succeeds or when staging itself refuses. In the other
        // cases an earlier check must have stopped it, so the count stays zero.
        const bool reached_staging = c.forward || c.staging_refusal;
        EXPECT_EQ(staging.staged, reached_staging ? 1 : 0) << c.name;
    }
    // Fixes the order of the parameters: the expected revision comes first, the actual one second.
    EXPECT_EQ(to_json(ApplicationError::revision_conflict(7, 8))["details"],
              parse(R"({"actual_revision": 8, "expected_revision": 7})"));
}

TEST(UnitSystemFeature, RecoveryStagesTheReverseEditWhileTheUnitSystemIsUnchanged) {
    const application::PublishedSnapshot states;
    struct Case {
        const char* name;
        UnitSet current;
        const char* recorded;
        std::optional<Edit> staged;
        std::optional<ApplicationError> error;
    };
    // The recorded edit is staged as it stands, provided its "before" equals the current unit set.
    // With Imperial current, Imperial to Metric goes ahead; with Metric current the same edit is a
    // conflict, because someone has changed the units since.
    const Case cases[] = {
        {"Imperial still current",
         UnitSet::Imperial,
         R"({"before": "Imperial", "after": "Metric"})",
         Edit{.before = UnitSet::Imperial, .after = UnitSet::Metric},
         {}},
        {"switched back by hand",
         UnitSet::Metric,
         R"({"before": "Imperial", "after": "Metric"})",
         {},
         ApplicationError::make(ErrorCode::conflict, "The unit system changed after this action.")},
        {"not an edit",
         UnitSet::Imperial,
         R"({"before": "Imperial"})",
         {},
         ApplicationError::invalid_arguments("missing field `after`")},
    };
    for (const Case& c : cases) {
        FakeStaging staging;
        staging.settings = AppSettingsView{.revision = 12, .unit_set = c.current};
        // The arguments are an empty object, which the operation's own decoder would refuse, so
        // recovery has to work from the recorded edit. The request is bound to 7 while 12 is
        // published, and that is no conflict here.
        RecoveryRequest recovery{set_request("{}", 7), parse(c.recorded)};
        auto staged = UnitSystemFeature{}.prepare_recovery(states, staging, recovery);
        ASSERT_EQ(staged.has_value(), c.staged.has_value()) << c.name;
        if (staged) {
            EXPECT_EQ(staged->forward, *c.staged);
            EXPECT_EQ(staged->request.revision, 12u) << "re-bound to the published revision";
        } else {
            EXPECT_EQ(staged.error(), *c.error) << c.name;
            EXPECT_EQ(staging.staged, 0);
        }
    }
    // With no settings set, the current unit set is unknown, so even a well-formed edit is refused
    // with the pending message.
    FakeStaging pending;
    auto refused = UnitSystemFeature{}.prepare_recovery(
        states, pending,
        {set_request("{}", 7), parse(R"({"before": "Metric", "after": "Imperial"})")});
    EXPECT_EQ(refused.error().message, "Settings publication is pending.");
}

}  // namespace
}  // namespace kelvanor::desk::settings_units
