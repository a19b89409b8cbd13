/*
 * Checks how JSON texts for devices, subscriptions, options and accounts are read into records,
 * and how those records look when written again. A table sends each text through the reread
 * function for its record type and compares the string that comes back, either JSON or a message
 * starting with "error: ". A second test takes one device from text to record to value and back.
 * The device, user and connection samples serve as both input and expected output.
 */
#include <gtest/gtest.h>

#include "support/record_reread.hpp"

#include <functional>

#include "kelvanor-application/records/record_codec.hpp"
#include "orsolt-api-client/records/account.hpp"
#include "orsolt-api-client/records/live_subscription.hpp"
#include "orsolt-api-client/records/option_lists.hpp"
#include "orsolt-api-client/records/resource_page.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace orsolt::api::records {
namespace {

using kelvanor::application::read_text_value;
using kelvanor::application::Record;
using kelvanor::application::records::cloud_catalog::LiveDevice;

using orsolt::api::testing::reread;

// Rows for different record types fit in one array because reread's template argument picks the
// type and std::function hides it.
struct Case {
    const char* name;
    std::function<std::string(const std::string&)> reread;
    std::string text;
    std::string expected;  // the written text, or the start of "error: …"
};

// Key order matters, since written text is compared with this string exactly. It must also end in
// its closing brace: one case cuts off the last character to append the unknown key "battery" and
// then closes the object itself.
const std::string device =
    R"({"deviceId":"d","deviceName":"","telemetryStreamId":"ts","logicalSessionId":"ls",)"
    R"("epochId":"ep","startedAt":"s","lastActivityAt":"l"})";

// protocol_version is pasted in as raw JSON, so a caller can pass 4, 3.0 or a quoted "3" and see
// how each kind of value is read. The key "later" is unknown to the record, and the protocol 4
// case expects it to be gone from the written text.
std::string subscription_with(const std::string& protocol_version) {
    return R"({"id":"sub","sdpAnswer":"v=0","aklnHeader":"QQ==","protocolVersion":)" +
           protocol_version +
           R"(,"schemaFingerprint":"AB","logicalSessionId":"LS-UP","epochId":"EP",)"
           R"("expiresAt":"x","later":true})";
}

const std::string user = R"({"id":"u","email":"e","displayName":"n","avatarUrl":null})";
// connectedAt holds text that is no time and is expected back unchanged, so reading must not parse
// it. The empty scopes list is also the expected result for a connection sent without that key.
const std::string connection =
    R"({"clientId":"c","scopes":[],"connectedAt":"not a time","lastUsedAt":"l"})";

// Unknown keys are dropped, and keys may come in another order but must match in case. When two
// required keys are absent, the message names the earlier one in written order: without tracks and
// revision it is tracks. Null is not the same as absent: organizations may be left out and then
// reads as an empty list, but a null there is an invalid type.
TEST(LiveAndAccountRecords, ReadTheirJsonForms) {
    // Records can also be read from arrays, by position: ["t",9] gives name "t" and id 9. The
    // lengths accepted differ. A team takes two of its three elements and gets a null logoUrl,
    // while an upload option needs all five, even though the last three may be null. Integers must
    // fit their field: id 65535 passes, 65536 and -1 fail, and protocol 4294967296 is one past the
    // largest unsigned 32-bit value.
    const Case cases[] = {
        {"device page", reread<Page<LiveDevice>>, R"({"items":[)" + device + "]}",
         R"({"items":[)" + device + R"(],"nextCursor":null})"},
        {"device with a key it does not know", reread<Page<LiveDevice>>,
         R"({"items":[)" + device.substr(0, device.size() - 1) + R"(,"battery":{"level":[1]}}]})",
         R"({"items":[)" + device + R"(],"nextCursor":null})"},
        {"device page with a null name", reread<Page<LiveDevice>>,
         R"({"items":[{"deviceId":"d","deviceName":null}]})", "error: invalid type: null"},
        {"device page with a missing name", reread<Page<LiveDevice>>,
         R"({"items":[{"deviceId":"d","telemetryStreamId":"ts","logicalSessionId":"ls",)"
         R"("epochId":"ep","startedAt":"s","lastActivityAt":"l"}]})",
         "error: missing field `deviceName`"},
        {"subscription of protocol 4", reread<TelemetrySubscription>, subscription_with("4"),
         R"({"id":"sub","sdpAnswer":"v=0","aklnHeader":"QQ==","protocolVersion":4,)"
         R"("schemaFingerprint":"AB","logicalSessionId":"LS-UP","epochId":"EP","expiresAt":"x"})"},
        {"subscription with its answer's key capitalised", reread<TelemetrySubscription>,
         [] {
             std::string text = subscription_with("4");
             // Turns the "s" at index 13 into "S" and leaves the rest valid, so the read can fail
             // on nothing but the key's case. Had the name not been found, replace would throw
             // std::out_of_range.
             text.replace(text.find("sdpAnswer"), 1, "S");
             return text;
         }(),
         "error: missing field `sdpAnswer`"},
        {"subscription request", reread<CreateTelemetrySubscription>,
         R"({"sdpOffer":"v=0","telemetryStreamId":"ts"})",
         R"({"telemetryStreamId":"ts","sdpOffer":"v=0"})"},
        {"subscription of protocol 3.0", reread<TelemetrySubscription>, subscription_with("3.0"),
         "error: invalid type: floating point"},
        {"subscription of protocol as text", reread<TelemetrySubscription>,
         subscription_with(R"("3")"), "error: invalid type: string"},
        {"subscription of protocol 2^32", reread<TelemetrySubscription>,
         subscription_with("4294967296"), "error: invalid value: integer `4294967296`"},
        {"empty renewal", reread<RenewTelemetrySubscription>, "{}",
         "error: missing field `expiresAt`"},
        {"completion at the largest id", reread<CompleteTelemetrySubscription>,
         R"({"dataChannel":{"id":65535,"name":"t"},"x":[]})",
         R"({"dataChannel":{"name":"t","id":65535}})"},
        {"completion beyond the largest id", reread<CompleteTelemetrySubscription>,
         R"({"dataChannel":{"name":"t","id":65536}})", "error: invalid value: integer `65536`"},
        {"completion with a negative id", reread<CompleteTelemetrySubscription>,
         R"({"dataChannel":{"name":"t","id":-1}})", "error: invalid value: integer `-1`"},
        {"completion without a channel", reread<CompleteTelemetrySubscription>, "{}",
         "error: missing field `dataChannel`"},
        {"completion with a null channel", reread<CompleteTelemetrySubscription>,
         R"({"dataChannel":null})", "error: invalid type: null"},
        {"channel without a name", reread<CompleteTelemetrySubscription>,
         R"({"dataChannel":{"id":1}})", "error: missing field `name`"},
        {"channel as an array of one", reread<CompleteTelemetrySubscription>,
         R"({"dataChannel":["t"]})",
         "error: invalid length 1, expected struct TelemetryDataChannel with 2 elements"},
        {"channel as an array of two", reread<CompleteTelemetrySubscription>,
         R"({"dataChannel":["t",9]})", R"({"dataChannel":{"name":"t","id":9}})"},

        {"filter options of empty lists", reread<ResourceFilterOptions>,
         R"({"tracks":[],"tags":[],"drivers":[],"revision":"r"})",
         R"({"tracks":[],"tags":[],"drivers":[],"revision":"r"})"},
        {"filter options without tags", reread<ResourceFilterOptions>,
         R"({"tracks":[],"drivers":[],"revision":"r"})", "error: missing field `tags`"},
        {"filter options with null drivers", reread<ResourceFilterOptions>,
         R"({"tracks":[],"tags":[],"drivers":null,"revision":"r"})", "error: invalid type: null"},
        {"filter options lacking tracks and revision", reread<ResourceFilterOptions>,
         R"({"tags":[],"drivers":[]})", "error: missing field `tracks`"},
        {"filter option with a numeric id", reread<ResourceFilterOptions>,
         R"({"tracks":[{"id":1,"name":"n"}],"tags":[],"drivers":[],"revision":"r"})",
         "error: invalid type: integer `1`"},
        {"upload option of id and name", reread<UploadOption>, R"({"id":"i","name":"n","x":1})",
         R"({"id":"i","name":"n","startsAt":null,"endsAt":null,"trackName":null})"},
        {"upload option as five elements", reread<UploadOption>, R"(["i","n",null,null,null])",
         R"({"id":"i","name":"n","startsAt":null,"endsAt":null,"trackName":null})"},
        {"upload option as two elements", reread<UploadOption>, R"(["i","n"])",
         "error: invalid length 2, expected struct UploadOption with 5 elements"},
        {"upload option with a repeated name", reread<UploadOption>,
         R"({"id":"i","name":"n","name":"m"})", "error: duplicate field `name`"},

        {"account without organizations", reread<MeResponse>,
         R"({"user":)" + user + R"(,"connection":)" + connection + R"(,"uploadOrganizations":[]})",
         R"({"user":)" + user + R"(,"connection":)" + connection +
             R"(,"organizations":[],"uploadOrganizations":[]})"},
        {"account with null organizations", reread<MeResponse>,
         R"({"user":)" + user + R"(,"connection":)" + connection +
             R"(,"organizations":null,"uploadOrganizations":[]})",
         "error: invalid type: null"},
        {"account without upload organizations", reread<MeResponse>,
         R"({"user":)" + user + R"(,"connection":)" + connection + R"(,"organizations":[]})",
         "error: missing field `uploadOrganizations`"},
        {"account without user nor upload organizations", reread<MeResponse>,
         R"({"connection":)" + connection + "}", "error: missing field `user`"},
        {"account as three elements", reread<MeResponse>, "[" + user + "," + connection + ",[]]",
         "error: invalid length 3, expected struct MeResponse with 4 elements"},
        {"account whose teams are pairs of id and name", reread<MeResponse>,
         R"({"user":)" + user + R"(,"connection":)" + connection +
             R"(,"organizations":[["t1","Team"]],"uploadOrganizations":[["t1","Team",null]]})",
         R"({"user":)" + user + R"(,"connection":)" + connection +
             R"(,"organizations":[{"id":"t1","name":"Team","logoUrl":null}],)"
             R"("uploadOrganizations":[{"id":"t1","name":"Team","logoUrl":null}]})"},
        {"account whose team is an id alone", reread<MeResponse>,
         R"({"user":)" + user + R"(,"connection":)" + connection +
             R"(,"organizations":[["t1"]],"uploadOrganizations":[]})",
         "error: invalid length 1, expected struct OrganizationRef with 3 elements"},
        {"connection without scopes", reread<MeResponse>,
         R"({"user":)" + user +
             R"(,"connection":{"clientId":"c","connectedAt":"not a time","lastUsedAt":"l"},)"
             R"("uploadOrganizations":[{"id":"o","name":"n","role":"admin"}]})",
         R"({"user":)" + user + R"(,"connection":)" + connection +
             R"(,"organizations":[],"uploadOrganizations":[{"id":"o","name":"n","logoUrl":null}]})"},
    };
    for (const Case& c : cases) {
        const std::string got = c.reread(c.text);
        // Written records begin with a brace, so they cannot be mistaken for a message.
        if (c.expected.starts_with("error: ")) {
            // Compares just the start, so "error: invalid type: null" also matches a message that
            // goes on to say what was expected. A read that wrongly succeeds fails here and prints
            // its JSON.
            EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

// The second read takes the value that write produced, not text, so writer and reader must agree
// on that form directly.
TEST(LiveAndAccountRecords, ALiveDeviceWrittenAndReadBackIsEqual) {
    auto record = read_text_value<Record<LiveDevice>>(device);
    // ASSERT ends the test on a failed read, because the next step dereferences the record.
    ASSERT_TRUE(record.has_value()) << record.error();
    auto again =
        kelvanor::application::read_value<Record<LiveDevice>>(Record<LiveDevice>::write(*record));
    ASSERT_TRUE(again.has_value()) << again.error();
    // Comparing written text covers the keys, their order and their values at once, without an
    // equality operator on the record.
    EXPECT_EQ(kelvanor::telemetry::json::write_json(Record<LiveDevice>::write(*again)), device);
}

}  // namespace
}  // namespace orsolt::api::records
