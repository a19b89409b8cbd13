// The cloud catalog request the worker reads: an operation name with its
// arguments, in object or array form, and the worker request around it.
#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::application {
namespace {

// Each text is parsed and then handed to read_value, and the outcome is compared with either a
// variant index or a whole error message. Since the messages are matched word for word, a change
// to a type name, a field list or the order of the checks in the reader shows up here. The table
// covers the object form, the array form and keys in both orders.
TEST(CloudCatalogRequest, OperationsReadWithTheirArgumentsInEitherOrderAndNothingElse) {
    struct Case {
        const char* text;
        // The position of the alternative inside the request variant, so it depends on the order
        // in which the alternatives are declared: 0 is organizations, 2 is list, 3 is detail and 5
        // is download. Moving an alternative changes these numbers.
        std::size_t variant;  // when `error` is empty
        // An empty text means the request must read. Rows with an error leave the variant at 0,
        // and that 0 is then not looked at.
        std::string error;
    };
    // The rows pair near neighbours to fix where a rule ends. For example, organizations accepts
    // null or absent arguments but refuses an empty object, while list without arguments is a
    // missing field. An operation may be written as an object with a null value, as in
    // {"list":null}, in the object form, yet the same spelling is refused as the first element of
    // the array form. A limit of 4294967296 is one more than a u32 can hold and is refused,
    // whereas 0 reads.
    const std::vector<Case> cases = {
        {R"({"operation":"organizations"})", 0, ""},
        {R"({"operation":"organizations","arguments":null})", 0, ""},
        {R"(["organizations",null])", 0, ""},
        {R"({"arguments":{"resource":"outings","id":"o1"},"operation":"detail"})", 3, ""},
        {R"({"operation":"list","arguments":{"resource":"outings"}})", 2, ""},
        {R"({"operation":{"list":null},"arguments":{"resource":"laps"}})", 2, ""},
        {R"(["list",{"resource":"laps"}])", 2, ""},
        {R"(["detail",{"resource":"outings","id":"o1"}])", 3, ""},
        // A request text giving the operation twice keeps the last one.
        {R"({"operation":"list","operation":"organizations"})", 0, ""},
        {R"({"operation":"organizations","arguments":{}})", 0, "invalid type: map, expected unit"},
        {R"({"operation":"list"})", 0, "missing field `arguments`"},
        {R"({"operation":"List","arguments":{}})", 0,
         "unknown variant `List`, expected one of `organizations`, `live_devices`, `list`, "
         "`detail`, `filter_options`, `download`"},
        {R"({"operation":"organizations","arguments":null,"version":1})", 0,
         R"(invalid value: string "version", expected "operation" or "arguments")"},
        {R"({"version":1,"operation":"organizations"})", 0,
         R"(invalid value: string "version", expected "operation" or "arguments")"},
        // Faulty arguments are reported before a key written after them, in
        // either order of the two; a key before them is reported first.
        {R"({"operation":"organizations","arguments":{},"version":1})", 0,
         "invalid type: map, expected unit"},
        {R"({"arguments":{"resource":"outings","id":7},"operation":"detail","version":1})", 0,
         "invalid type: integer `7`, expected a string"},
        {R"({"operation":"detail","version":1,"arguments":{"resource":"outings","id":7}})", 0,
         R"(invalid value: string "version", expected "operation" or "arguments")"},
        {R"(["organizations",{}])", 0, "invalid type: map, expected unit"},
        {R"({"operation":{"list":1},"arguments":{"resource":"laps"}})", 0,
         "invalid type: map, expected variant identifier"},
        {R"([{"list":null},{"resource":"laps"}])", 0,
         "invalid type: map, expected variant identifier"},
        {R"(["organizations"])", 0, "invalid length 1, expected adjacently tagged enum Request"},
        {R"(["detail",{"resource":"outings","id":"o1"},1])", 0,
         "invalid length 3, expected fewer elements in array"},
        {R"({"operation":"list","arguments":{"resource":"outings","filters":{"page":2}}})", 0,
         "unknown field `page`, expected one of `cursor`, `limit`, `q`, `tags`, `track_id`, "
         "`event_id`, `session_id`, `driver`, `assignment`, `organization_id`, `from`, `to`, "
         "`updated_after`, `include_archived`, `sort`, `order`"},
        {R"({"operation":"list","arguments":{"resource":"outings","filters":{"limit":4294967296}}})",
         0, "invalid value: integer `4294967296`, expected u32"},
        {R"({"operation":"list","arguments":{"resource":"outings","filters":{"limit":20.0}}})", 0,
         "invalid type: floating point `20.0`, expected u32"},
        // The reader judges types only: the value limits come after it.
        {R"({"operation":"list","arguments":{"resource":"outings","filters":{"limit":0}}})", 2, ""},
        {R"({"operation":"download","arguments":{"resource":"events","id":"e","artifact_id":"a",)"
         R"("destination":"x"}})",
         5, ""},
        {R"({"operation":"list","arguments":{"resource":"outings","filters":{"limit":-1}}})", 0,
         "invalid value: integer `-1`, expected u32"},
        {R"({"operation":"list","arguments":{"resource":"outings","filters":{"tags":null}}})", 0,
         "invalid type: null, expected a sequence"},
        {R"({"operation":"list","arguments":{"resource":"outings","filters":{"include_archived":"true"}}})",
         0, R"(invalid type: string "true", expected a boolean)"},
        {R"({"operation":"list","arguments":{"resource":"track-definitions"}})", 0,
         "unknown variant `track-definitions`, expected one of `events`, `outings`, `laps`, "
         "`track_definitions`"},
        {R"({"operation":"list","arguments":{"resource":"outings","filters":null}})", 0,
         "invalid type: null, expected struct Filters"},
    };
    // The failing row is named by printing its text, as the loop gives no other sign of which one
    // it was. An ASSERT that fails ends the whole test, so rows after it are not tried.
    for (const Case& c : cases) {
        // The worker hands on its context parsed, a repeated key with its last value.
        const auto request = read_value<CloudCatalogRequestKind>(
            *telemetry::json::read_json(c.text, {.refuse_duplicate_keys = false}));
        // The two branches keep the value and the error apart: index() is read only after the
        // request is known to hold a value, and error() is compared only after it is known to hold
        // none.
        if (c.error.empty()) {
            // The streamed message is evaluated only when the assertion fails, which is why
            // error() can be named here without a check of its own.
            ASSERT_TRUE(request) << c.text << ": " << request.error();
            EXPECT_EQ(request->index(), c.variant) << c.text;
        } else {
            ASSERT_FALSE(request) << c.text;
            EXPECT_EQ(request.error(), c.error) << c.text;
        }
    }
    // Read back with empty filters, a list names all sixteen: fifteen nulls and no tags.
    const auto listed = read_value<CloudCatalogRequestKind>(
        Json::parse(R"({"operation":"list","arguments":{"resource":"outings","filters":{}}})"));
    // Stops here on a failed read, because the next line dereferences the result.
    ASSERT_TRUE(listed);
    // Takes a copy of the filters, since the object returned by write is a temporary that is gone
    // at the end of this statement.
    const Json filters = CloudCatalogRequestKind::write(*listed)["arguments"]["filters"];
    // An empty filters object must come back with its absent fields spelled out, so the written
    // form has a fixed set of keys whatever was given.
    ASSERT_EQ(filters.size(), 16u);
    for (const auto& [key, value] : filters.items()) {
        // Tags is a list and so has an empty array as its unset form; a null there would not read
        // back, as the table above refuses "tags":null.
        EXPECT_EQ(value, key == "tags" ? Json::array() : Json(nullptr)) << key;
    }
}

// The generation is an unsigned 64-bit number: 18446744073709551615 is its largest value and must
// read, while -1 and 1.5 must not. The staging path may be absent, null or a string, and a key
// that the request does not know is refused.
TEST(CloudCatalogWorkerRequest,
     TheGenerationTakesEverySixtyFourBitValueAndTheStagingPathIsOptional) {
    // Ends in a comma with the object still open. Each tail below supplies the remaining fields
    // and the closing brace, so neither half is valid JSON alone.
    const std::string head =
        R"({"endpoint":"https://cloud.example","access_token":"t","request":{"operation":"organizations"},)";
    struct Case {
        std::string tail;
        // Only success or failure is compared here, not the wording of the error.
        bool reads;
    };
    const std::vector<Case> cases = {
        {R"("authorization_generation":18446744073709551615})", true},
        {R"("authorization_generation":1,"staging_path":null})", true},
        {R"("authorization_generation":1,"staging_path":"/tmp/s"})", true},
        {R"("authorization_generation":-1})", false},
        {R"("authorization_generation":1.5})", false},
        {R"("authorization_generation":1,"other":1})", false},
    };
    for (const Case& c : cases) {
        const auto request =
            read_value<Record<CloudCatalogWorkerRequest>>(Json::parse(head + c.tail));
        // A mismatch can occur in either direction, so the message asks whether there is a value
        // before it touches error().
        EXPECT_EQ(request.has_value(), c.reads)
            << c.tail << (request ? "" : ": " + request.error());
    }
}

// In the array form the fields are told apart by position alone: endpoint, access token,
// generation, request, staging path. Four or five elements read, three are too few and six are too
// many.
TEST(CloudCatalogWorkerRequest, ByPositionOnlyTheStagingPathMayBeLeftOff) {
    // The double braces make an object with one key; a single pair would make an array of two
    // strings.
    const Json organizations = {{"operation", "organizations"}};
    struct Case {
        Json value;
        std::string error;  // empty: reads
    };
    const std::vector<Case> cases = {
        {Json::array({"https://cloud.example", "t", 3, organizations}), ""},
        {Json::array({"https://cloud.example", "t", 3, organizations, nullptr}), ""},
        {Json::array({"https://cloud.example", "t", 3, organizations, "/tmp/s"}), ""},
        {Json::array({"https://cloud.example", "t", 3}),
         "invalid length 3, expected struct WorkerRequest with 5 elements"},
        {Json::array({"https://cloud.example", "t", 3, organizations, nullptr, 1}),
         "invalid length 6, expected fewer elements in array"},
    };
    for (const Case& c : cases) {
        // Passes a temporary copy, as the row's own value is used again below for the messages and
        // the size check.
        const auto request = read_value<Record<CloudCatalogWorkerRequest>>(Json(c.value));
        if (c.error.empty()) {
            ASSERT_TRUE(request) << c.value.dump() << ": " << request.error();
            EXPECT_EQ(request->authorization_generation, 3u);
            // A path is expected only for five elements with a last one that is not null, so the
            // "/tmp/s" row has one and the nullptr row has none. The size has to be tested first,
            // because the four-element row has no index 4 to look at.
            EXPECT_EQ(request->staging_path.has_value(),
                      c.value.size() == 5 && c.value[4] != nullptr);
        } else {
            ASSERT_FALSE(request) << c.value.dump();
            EXPECT_EQ(request.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace kelvanor::application
