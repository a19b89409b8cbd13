#include <gtest/gtest.h>

#include "device_standin.hpp"
#include "devices/configuration_messages.hpp"
#include "kelvanor-worker/devices/device_catalog.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker::devices {
namespace {

using application::Json;
using testing::DeviceContent;
using testing::DeviceStandIn;
using testing::service_path;

// The extra members are laid over the defaults, so they can add a key such as "tags" or replace
// one such as "name". Without them an outing has no tags, track or completeness flag.
Json summary(const std::string& id, std::int64_t start, Json extra = Json::object()) {
    Json outing = {{"id", id},
                   {"name", "Outing " + id},
                   {"start_timestamp", start},
                   {"duration_seconds", 90},
                   {"lap_count", 3},
                   {"size_bytes", 1000},
                   {"error_count", 0},
                   {"warning_count", 1}};
    for (auto& [key, value] : extra.items()) {
        outing[key] = value;
    }
    return outing;
}

Json device_address(const DeviceStandIn& device, bool with_export = true) {
    Json address = {{"rpc_origin", device.origin()}};
    if (with_export) {
        address["export_origin"] = device.origin();
    }
    return address;
}

// The arguments are taken by value because the device is written into them; the caller's own
// object stays as it was.
Json list_request(const DeviceStandIn& device, Json arguments = Json::object()) {
    arguments["device"] = device_address(device);
    return {{"operation", "list_outings"}, {"arguments", arguments}};
}

Json inspect_request(const DeviceStandIn& device, const std::string& outing) {
    return {{"operation", "inspect_outing"},
            {"arguments", {{"device", device_address(device)}, {"outing", outing}}}};
}

// The ids keep the order of the reply, so comparing the result with a list checks the sorting as
// well as the selection.
std::vector<std::string> ids_of(const Json& reply) {
    std::vector<std::string> ids;
    for (const Json& row : reply["outings"]) {
        ids.push_back(row["id"]);
    }
    return ids;
}

// Three outings share the start 100, so their order rests on the id alone, and the list is
// deliberately not in the expected order. Each call yields the same text, which lets a test hash a
// fresh copy and compare it with what the device served.
DeviceContent five_outings() {
    DeviceContent content;
    content.outings_json =
        Json::array({summary("b", 100, {{"tags", {"Wet", "Practice"}}, {"is_complete", true}}),
                     summary("a", 100, {{"track_name", "Ring Süd"}}), summary("C", 100),
                     summary("d", 300, {{"is_complete", true}}), summary("e", 50)})
            .dump();
    return content;
}

TEST(DeviceCatalog, ListsOutingsNewestFirstThenByIdWithLinksRevisionAndTheDevice) {
    DeviceStandIn device(five_outings());
    const auto reply = handle_device_request(list_request(device));
    ASSERT_TRUE(reply) << reply.error().message;
    // The start 300 comes first and 50 last. The three at 100 are ordered by the bytes of their
    // ids, which puts the capital C (67) before a (97) and b (98).
    EXPECT_EQ(ids_of(*reply), (std::vector<std::string>{"d", "C", "a", "b", "e"}));
    // The revision is the SHA-256 of the list text exactly as the device sent it, not of the
    // parsed or sorted outings.
    EXPECT_EQ((*reply)["catalog_revision"],
              telemetry::to_hex(telemetry::sha256(five_outings().outings_json)));
    EXPECT_EQ((*reply)["total"], 5);
    EXPECT_EQ((*reply)["matched"], 5);
    EXPECT_TRUE((*reply)["next_offset"].is_null());
    EXPECT_EQ((*reply)["order"], "start_timestamp_desc_id_asc");
    EXPECT_EQ((*reply)["status"], "complete");
    EXPECT_EQ((*reply)["device"], Json({{"id", "dev-1"},
                                        {"name", "Pit wall"},
                                        {"public_key", "key"},
                                        {"ui_version", "4.2"},
                                        {"rpc_origin", device.origin()},
                                        {"export_origin", device.origin()}}));
    EXPECT_EQ((*reply)["units"]["lap_coordinates"], "milliseconds since outing start");
    const Json& first = (*reply)["outings"][0];
    // The export address is itself a query value and so has to be form-encoded. The same encoding
    // turns the space in "Outing d" into a plus sign.
    EXPECT_EQ(
        first["download_link"],
        "kelvanor://open?url=" + testing::form_encoded(device.origin() + "/api/outings/d/data") +
            "&format=kln&name=Outing+d");
    // GetStatus first, then the list, each a bare frame of five zero bytes.
    const auto requests = device.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, service_path + "GetStatus");
    EXPECT_EQ(requests[1].target, service_path + "ListOutings");
    // The frame is one flag byte and a four-byte length; the length is zero because the request
    // message has no fields.
    EXPECT_EQ(requests[1].body, std::string(5, '\0'));
    EXPECT_EQ(requests[1].headers.at("content-type"), "application/grpc-web+proto");
    EXPECT_EQ(requests[1].headers.at("x-grpc-web"), "1");
    // The header carries its own unit: 5S is five seconds. The silent-device test below depends on
    // this limit.
    EXPECT_EQ(requests[1].headers.at("grpc-timeout"), "5S");
}

TEST(DeviceCatalog, FiltersAndPagesOneStateOfTheList) {
    DeviceStandIn device(five_outings());
    struct Case {
        Json arguments;
        std::vector<std::string> ids;
        Json next_offset;
    };
    // All cases start from the order d, C, a, b, e. A limit of 2 returns d and C with 2 as the
    // next offset, while offset 3 with limit 2 ends exactly at the fifth row and so gives null. An
    // offset past the end is an empty page and not an error. The search reaches tags and track
    // names and ignores case beyond ASCII, and an empty search filters nothing. Both time bounds
    // are inclusive, so 100 to 100 keeps the three outings at 100.
    const std::vector<Case> cases = {
        {{{"limit", 2}}, {"d", "C"}, 2},
        {{{"offset", 3}, {"limit", 2}}, {"b", "e"}, nullptr},
        {{{"offset", 9}}, {}, nullptr},
        {{{"search", "WET"}}, {"b"}, nullptr},
        {{{"search", "RING SÜD"}}, {"a"}, nullptr},
        {{{"search", ""}}, {"d", "C", "a", "b", "e"}, nullptr},
        {{{"complete", true}}, {"d", "b"}, nullptr},
        {{{"start_after", 100}, {"start_before", 100}}, {"C", "a", "b"}, nullptr},
    };
    for (const Case& c : cases) {
        const auto reply = handle_device_request(list_request(device, c.arguments));
        ASSERT_TRUE(reply) << c.arguments.dump() << ": " << reply.error().message;
        EXPECT_EQ(ids_of(*reply), c.ids) << c.arguments.dump();
        EXPECT_EQ((*reply)["next_offset"], c.next_offset) << c.arguments.dump();
    }
    const auto first = handle_device_request(list_request(device, {{"limit", 2}}));
    std::string revision = (*first)["catalog_revision"];
    // The revision is hex text, and a caller may hand it back in capitals and still match.
    std::transform(revision.begin(), revision.end(), revision.begin(), ::toupper);
    EXPECT_TRUE(handle_device_request(
        list_request(device, {{"offset", 2}, {"expected_catalog_revision", revision}})));
    // The same outings with other white space are another state.
    DeviceContent changed = five_outings();
    // The added newline changes no outing, but it changes the hashed bytes and with them the
    // revision.
    changed.outings_json += "\n";
    device.set_content(changed);
    const auto stale = handle_device_request(
        list_request(device, {{"offset", 2}, {"expected_catalog_revision", revision}}));
    // A page cut from the new list could repeat or miss rows of the old one, so the call fails
    // instead of answering from offset 2.
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(stale.error().message,
              "The device catalog changed while paging. Start again at offset zero.");
}

// Both sides are lower-cased in full: a capital I with a dot becomes an i with a combining dot,
// which a plain "iz" does not match.
TEST(DeviceCatalog, TheSearchLowerCasesBothSidesInFull) {
    DeviceContent content;
    content.outings_json = Json::array({summary("a", 2, {{"track_name", "\u0130zmir"}}),
                                        summary("b", 1, {{"name", "Izmit \u03a3"}})})
                               .dump();
    DeviceStandIn device(content);
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"iz", {"b"}}, {"IZ", {"b"}}, {"i\u0307z", {"a"}}, {"\u0130Z", {"a"}}, {"\u03c3", {"b"}},
    };
    for (const auto& [search, ids] : cases) {
        const auto reply = handle_device_request(list_request(device, {{"search", search}}));
        ASSERT_TRUE(reply) << search << ": " << reply.error().message;
        EXPECT_EQ(ids_of(*reply), ids) << search;
        EXPECT_EQ((*reply)["matched"], ids.size()) << search;
    }
}

TEST(DeviceCatalog, OnlyTheRowsOfThePageAreCheckedAndLinkedAsTheRulesSay) {
    DeviceContent content;
    // The starts 10, 9 and 1 put the outing with the unusable id last, so a page of two never
    // reaches it. The two before it have usable ids but names that may not go into a link, one for
    // its length and one for its tab.
    content.outings_json =
        Json::array({summary("good", 10, {{"name", std::string(1025, 'n')}}),
                     summary("tabbed", 9, {{"name", "a\tb"}}), summary("bad id!", 1)})
            .dump();
    DeviceStandIn device(content);
    const auto page = handle_device_request(list_request(device, {{"limit", 2}}));
    ASSERT_TRUE(page) << page.error().message;
    for (const Json& row : (*page)["outings"]) {
        // An unfit name costs the link only its name parameter; the link itself is still made.
        EXPECT_EQ(row["download_link"].get<std::string>().find("&name="), std::string::npos);
    }
    // The row still shows the name uncut, all 1025 characters of it.
    EXPECT_EQ((*page)["outings"][0]["name"].get<std::string>().size(), 1025u);
    // Without a limit the page takes in the third row, and its id spoils the whole answer, not
    // just that row.
    const auto all = handle_device_request(list_request(device));
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().message,
              "The device returned incompatible outing metadata. Update Orsolt and retry.");
    // Without an export origin no link is made.
    Json request = list_request(device, {{"limit", 2}});
    // The limit stays at two so that the bad id does not fail the call before the missing links
    // can be seen.
    request["arguments"]["device"].erase("export_origin");
    const auto unlinked = handle_device_request(request);
    ASSERT_TRUE(unlinked);
    EXPECT_TRUE((*unlinked)["outings"][0]["download_link"].is_null());
}

TEST(DeviceCatalog, InspectsOneOutingWithLapsRecordingsAndDataQuality) {
    DeviceContent content;
    // In these brace lists, a list of pairs that each begin with a string becomes an object, and
    // other lists become arrays. The additional braces around the lap, the sector and the log
    // entry are what make each of them an array of one.
    const std::string outing =
        summary("o1", 5,
                {{"laps",
                  {{{"lap_type", "timed"},
                    {"lap_number", 1},
                    {"lap_time_ms", 61000},
                    {"start_time_ms", 0},
                    {"end_time_ms", 61000},
                    {"sectors", {{{"name", "S1"}, {"time_ms", 20000}, {"is_valid", true}}}}}}},
                 {"errors", {"GPS lost"}},
                 {"log_events", {{{"level", "warn"}, {"message", "hot"}}}}})
            .dump();
    const std::string recordings =
        R"([{"id":"r1","session_id":"o1","scene_name":"Cam","quality":"hd","length_seconds":61.5,"size_bytes":7}])";
    content.outings["o1"] = {outing, recordings};
    DeviceStandIn device(content);
    const auto reply = handle_device_request(inspect_request(device, "o1"));
    ASSERT_TRUE(reply) << reply.error().message;
    telemetry::Sha256 digest;
    // The revision covers both texts as the device sent them, the outing first, with a zero byte
    // between. The separator marks where one text ends, so moving characters from one to the other
    // gives a different revision.
    digest.update(outing);
    // The length has to be given: built from the literal alone, the view would stop at the zero
    // byte and be empty.
    digest.update(std::string_view("\0", 1));
    digest.update(recordings);
    EXPECT_EQ((*reply)["revision"], telemetry::to_hex(digest.digest()));
    EXPECT_EQ((*reply)["laps"][0]["sectors"][0]["time_ms"], 20000);
    // The device named the outing "session_id" in its recording; the reply uses "outing_id".
    EXPECT_EQ((*reply)["recordings"][0]["outing_id"], "o1");
    EXPECT_NE((*reply)["recordings"][0]["download_link"].get<std::string>().find(
                  testing::form_encoded("/api/outings/o1/videos/r1/with-data")),
              std::string::npos);
    EXPECT_EQ((*reply)["data_quality"]["errors"], Json::array({"GPS lost"}));
    // The log entry gave no code, and the reply shows that as null instead of dropping the key.
    EXPECT_EQ((*reply)["data_quality"]["events"][0]["code"], nullptr);
    EXPECT_EQ((*reply)["lap_data_origin"], "device_calculated");
    EXPECT_EQ((*reply)["analysis_loaded"], false);
    // The first request was for the status, so the second asks for the outing. After the five-byte
    // frame header come 0x0a, which is field 1 with a length-delimited value, the length 2 and the
    // two characters of the id.
    EXPECT_EQ(device.requests()[1].body.substr(5), "\x0a\x02o1");

    // A recording of another outing spoils the whole answer; an unknown
    // outing is the device's own not-found status.
    content.outings["o1"].second =
        R"([{"id":"r1","outing_id":"o2","scene_name":"Cam","quality":"hd","length_seconds":1,"size_bytes":7}])";
    device.set_content(content);
    const auto foreign = handle_device_request(inspect_request(device, "o1"));
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().code, application::ErrorCode::unavailable);
    // `session_id` stands for `outing_id`, so giving it twice repeats the key, as giving both does.
    for (const char* names :
         {R"("session_id":"o1","session_id":"o1")", R"("outing_id":"o1","session_id":"o1")"}) {
        content.outings["o1"].second = std::string(R"([{"id":"r1",)") + names +
                                       R"(,"scene_name":"Cam","quality":"hd",)"
                                       R"("length_seconds":1,"size_bytes":7}])";
        device.set_content(content);
        const auto repeated = handle_device_request(inspect_request(device, "o1"));
        ASSERT_FALSE(repeated) << names;
        EXPECT_EQ(repeated.error().code, application::ErrorCode::unavailable);
        EXPECT_EQ(repeated.error().message,
                  "The device returned incompatible outing metadata. Update Orsolt and retry.");
    }
    const auto missing = handle_device_request(inspect_request(device, "zz"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, application::ErrorCode::not_found);
    EXPECT_EQ(missing.error().details.at("grpc_status"), 5);
}

TEST(DeviceCatalog, TheDeviceMustBeTheExpectedOneAndReportAUsableStatus) {
    DeviceStandIn device(five_outings());
    Json request = list_request(device);
    // Ids are compared exactly: "DEV-1" is not the "dev-1" that the device reports.
    request["arguments"]["device"]["expected_device_id"] = "DEV-1";
    const auto other = handle_device_request(request);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(device.requests().size(), 1u);  // the list is never asked for
    request["arguments"]["device"]["expected_device_id"] = "dev-1";
    EXPECT_TRUE(handle_device_request(request));
    // Each content spoils one member of the status and leaves the others at their defaults: an
    // empty id, an id with a dot, a name of 1025 characters and a public key of 4097. The status
    // alone is enough to refuse the call.
    for (const auto& bad : {DeviceContent{.id = ""}, DeviceContent{.id = "a.b"},
                            DeviceContent{.name = std::string(1025, 'x')},
                            DeviceContent{.public_key = std::string(4097, 'k')}}) {
        device.set_content(bad);
        const auto refused = handle_device_request(list_request(device));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message,
                  "The device returned incompatible outing metadata. Update Orsolt and retry.");
    }
}

// Answers of the device that the call refuses, each before its body is used.
TEST(DeviceCatalog, RpcAnswersAreCheckedStatusFirstThenGrpcStatusTypeAndSize) {
    DeviceStandIn device;
    const std::string status_path = service_path + "GetStatus";
    // This body is well formed, so a case that sends it can only be refused for its headers.
    const std::string good_status = testing::grpc_web_body(testing::proto_string_field(1, "dev"));
    struct Case {
        std::string name;
        std::string answer;
        application::ErrorCode code;
        std::string message;
    };
    const std::string invalid =
        "The device returned an invalid gRPC-web response. Check the exact RPC origin.";
    const std::string gzip_type = "application/grpc-web+proto";
    // The status cases show that 503 counts as busy while 404 and an unfollowed 302 count as
    // unavailable. The grpc 12 case carries a good body, yet its status decides. The content type
    // is matched strictly: a capital letter or a trailing blank is enough to refuse it. 4194305 is
    // one byte more than 4 MiB (4 * 1024 * 1024 = 4194304). The announced case sends no body, so
    // the header alone must stop it; the streamed case gives no length, so the bytes must be
    // counted as they arrive.
    const std::vector<Case> cases = {
        {"404", testing::http_answer(404, {}, "{}"), application::ErrorCode::unavailable,
         "Device RPC returned HTTP 404. Check its direct RPC origin."},
        {"503", testing::http_answer(503, {}, "{}"), application::ErrorCode::busy,
         "Device RPC returned HTTP 503. Check its direct RPC origin."},
        {"302", testing::http_answer(302, {{"Location", device.origin() + "/elsewhere"}}, ""),
         application::ErrorCode::unavailable,
         "Device RPC returned HTTP 302. Check its direct RPC origin."},
        {"grpc 12",
         testing::http_answer(200, {{"Content-Type", gzip_type}, {"grpc-status", "12"}},
                              good_status),
         application::ErrorCode::unavailable,
         "This Orsolt version does not provide the requested outing catalog."},
        {"empty body",
         testing::http_answer(200, {{"Content-Type", gzip_type}, {"grpc-status", "0"}}, ""),
         application::ErrorCode::unavailable, invalid},
        {"grpc", testing::http_answer(200, {{"Content-Type", "application/grpc"}}, good_status),
         application::ErrorCode::unavailable, invalid},
        {"text",
         testing::http_answer(200, {{"Content-Type", "application/grpc-web-text"}}, good_status),
         application::ErrorCode::unavailable, invalid},
        {"capital",
         testing::http_answer(200, {{"Content-Type", "Application/grpc-web"}}, good_status),
         application::ErrorCode::unavailable, invalid},
        {"no type", testing::http_answer(200, {}, good_status), application::ErrorCode::unavailable,
         invalid},
        {"trailing blank",
         testing::http_answer(200, {{"Content-Type", "application/grpc-web+proto "}}, good_status),
         application::ErrorCode::unavailable, invalid},
        {"announced over 4 MiB",
         "HTTP/1.1 200 OK\r\nContent-Type: application/grpc-web\r\nContent-Length: 4194305\r\n\r\n",
         application::ErrorCode::limit_exceeded,
         "The device catalog exceeds 4 MiB. Use Orsolt's native outing browser."},
        {"streamed over 4 MiB",
         "HTTP/1.1 200 OK\r\nContent-Type: application/grpc-web\r\nConnection: close\r\n\r\n" +
             std::string(4'194'305, 'x'),
         application::ErrorCode::limit_exceeded,
         "The device catalog exceeds 4 MiB. Use Orsolt's native outing browser."},
    };
    for (const Case& c : cases) {
        // Taking over the path again replaces the answer of the case before, so one device serves
        // the whole table.
        device.take_over(status_path,
                         [&](const testing::ServedRequest&, testing::ServerConnection& connection) {
                             connection.write(c.answer);
                         });
        const auto reply = handle_device_request(list_request(device));
        ASSERT_FALSE(reply) << c.name;
        EXPECT_EQ(reply.error().code, c.code) << c.name;
        EXPECT_EQ(reply.error().message, c.message) << c.name;
        // No case suggests a retry time, not even the 503 that is reported as busy. The hint
        // appears below, where the device gives no answer at all.
        EXPECT_FALSE(reply.error().retry_after_ms) << c.name;
    }
    // One request for each case also shows that no refused status was tried again or followed by
    // the list call.
    const std::size_t served = device.requests().size();
    EXPECT_EQ(served, cases.size());  // the redirect's target was never asked for
    // A charset parameter is accepted.
    device.take_over(status_path,
                     [&](const testing::ServedRequest&, testing::ServerConnection& connection) {
                         connection.write(testing::http_answer(
                             200, {{"Content-Type", "application/grpc-web+proto; charset=utf-8"}},
                             testing::grpc_web_body(testing::proto_string_field(1, "dev-1"))));
                     });
    EXPECT_TRUE(handle_device_request(list_request(device)));
}

TEST(DeviceCatalog, AGzipAnswerIsDecodedBeforeItIsFramed) {
    DeviceStandIn device(five_outings());
    device.take_over(service_path + "ListOutings", [&](const testing::ServedRequest& request,
                                                       testing::ServerConnection& connection) {
        // The answer may be compressed only because the request offered gzip, so the offer is
        // checked along with the decoding.
        EXPECT_NE(request.headers.at("accept-encoding").find("gzip"), std::string::npos);
        // The compression covers the entire frame, its five-byte header included. Reading the
        // frame length before decoding would take it from compressed bytes.
        connection.write(testing::http_answer(
            200, {{"Content-Type", "application/grpc-web"}, {"Content-Encoding", "gzip"}},
            testing::gzip(testing::grpc_web_body(
                testing::proto_string_field(1, five_outings().outings_json)))));
    });
    const auto reply = handle_device_request(list_request(device));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["total"], 5);
}

TEST(DeviceCatalog, AnUnreachableOrSilentDeviceIsBusyWithARetryHint) {
    // Nothing listens on this port, so the connection itself fails, before any HTTP answer could
    // be judged.
    Json request = {
        {"operation", "list_outings"},
        {"arguments",
         {{"device", {{"rpc_origin", testing::machine_origin(testing::closed_port())}}}}}};
    const auto refused = handle_device_request(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::busy);
    EXPECT_EQ(refused.error().retry_after_ms, 250u);

    DeviceStandIn device;
    device.take_over(service_path + "GetStatus",
                     [](const testing::ServedRequest&, testing::ServerConnection&) {
                         // The wait of 6500 ms outlasts the five-second limit of the call and ends
                         // without an answer, so the handler has to give up by itself.
                         std::this_thread::sleep_for(std::chrono::milliseconds(6500));
                     });
    const auto started = std::chrono::steady_clock::now();
    const auto silent = handle_device_request(list_request(device));
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().code, application::ErrorCode::busy);
    EXPECT_EQ(silent.error().retry_after_ms, 250u);
    // Two full waits of five seconds would already reach this bound, so it also rules out a hidden
    // second try, while leaving slack for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(DeviceCatalog, ArgumentsAreCheckedBeforeTheDeviceIsCalled) {
    DeviceStandIn device(five_outings());
    // Each set breaks one rule: a limit too small or too large, an offset too large, a line break
    // in the search, a time range that ends before it starts, and a revision that is not a full
    // hash. Equal time bounds are allowed, as the paging test shows.
    for (const Json& arguments :
         {Json{{"limit", 0}}, Json{{"limit", 51}}, Json{{"offset", 4097}}, Json{{"search", "a\nb"}},
          Json{{"start_after", 5}, {"start_before", 4}},
          Json{{"expected_catalog_revision", "abc"}}}) {
        const auto refused = handle_device_request(list_request(device, arguments));
        ASSERT_FALSE(refused) << arguments.dump();
        EXPECT_EQ(refused.error().code, application::ErrorCode::invalid_arguments);
    }
    // An outing id with a space and a slash is refused before it can be sent.
    EXPECT_FALSE(handle_device_request(inspect_request(device, "no such/outing")));
    EXPECT_FALSE(handle_device_request({{"operation", "delete_outing"}, {"arguments", {}}}));
    // Not even the status was asked for, so the arguments are checked ahead of the first call.
    EXPECT_TRUE(device.requests().empty());
}

TEST(DeviceCatalog, ARequestThatDoesNotDecodeContactsNoDevice) {
    DeviceStandIn device(five_outings());
    const Json arguments = {{"device", device_address(device)}};
    // The requests lack a member, have one too many, spell the operation in another case, give the
    // origin as a number or are arrays of the wrong length. An additional member is refused here,
    // whereas unknown keys in the device's own records are skipped.
    const std::vector<Json> undecodable = {
        {{"operation", "list_outings"}},
        {{"arguments", arguments}},
        {{"operation", "list_outings"}, {"arguments", arguments}, {"version", 1}},
        {{"operation", "List_outings"}, {"arguments", arguments}},
        {{"arguments", {{"device", {{"rpc_origin", 5}}}}}, {"operation", "list_outings"}},
        Json::array({"list_outings"}),
        Json::array({"list_outings", arguments, nullptr}),
        // The operation is named by its string alone.
        {{"operation", {{"list_outings", nullptr}}}, {"arguments", arguments}},
        {{"operation", {{"list_outings", Json::object()}}}, {"arguments", arguments}},
        Json::array({Json{{"list_outings", nullptr}}, arguments}),
    };
    for (const Json& request : undecodable) {
        const auto refused = handle_device_request(request);
        ASSERT_FALSE(refused) << request.dump();
        // A request that cannot be decoded gets the same code and message as unreadable device
        // metadata. Only a request that decodes but has bad values gets invalid_arguments.
        EXPECT_EQ(refused.error().code, application::ErrorCode::unavailable) << request.dump();
        EXPECT_EQ(refused.error().message,
                  "The device returned incompatible outing metadata. Update Orsolt and retry.");
    }
    EXPECT_TRUE(device.requests().empty());
    // The arguments may come before the operation, and the pair by position.
    for (const Json& request : {Json{{"arguments", arguments}, {"operation", "list_outings"}},
                                Json::array({"list_outings", arguments})}) {
        const auto reply = handle_device_request(request);
        ASSERT_TRUE(reply) << request.dump() << ": " << reply.error().message;
        EXPECT_EQ((*reply)["total"], 5);
    }
}

TEST(DeviceCatalog, TheRealWorkerAnswersTheCatalogInItsEnvelope) {
    DeviceStandIn device(five_outings());
    testing::WorkerProcess worker;
    // The worker is given the handler's name beside the same request that the other tests pass
    // directly, so only the envelope around the reply is new.
    const Json reply = worker.request("device_catalog", list_request(device, {{"limit", 1}}));
    EXPECT_TRUE(reply["error"].is_null()) << reply.dump();
    EXPECT_EQ(reply["value"]["outings"].size(), 1u);
    // A limit of 1 leaves four of the five outings, so the next page starts at 1.
    EXPECT_EQ(reply["value"]["next_offset"], 1);
    EXPECT_EQ(reply["preparation_ms"], 0);
}

}  // namespace
}  // namespace kelvanor::worker::devices
