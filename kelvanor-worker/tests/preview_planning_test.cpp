// The recorded channels a set of previews will read, planned by the worker
// over its pipes from a recorded package's header and the previews' scripts.
#include <gtest/gtest.h>

#include <algorithm>

#include "telemetry-lib/recorded/recorded_header_json.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::WorkerProcess;

// Asks the worker which recorded channels a set of previews would read, sending a package's header
// and the previews' scripts but no samples. Plan holds the worker and the captured header, and its
// request method joins that header with a list of previews. The scripts come from reading,
// callback wraps them with their overrides, and names builds the expected channel list. One test
// checks the planned union, the other the limits, the accepted shapes and which of two faults is
// told.
struct Plan {
    WorkerProcess worker;
    telemetry::StorageHandle storage = testing::open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    // Members are initialised in the order they are declared: the snapshot needs the storage, and
    // the header below needs the snapshot, so the three must keep this order.
    telemetry::RecordedSnapshot snapshot =
        *telemetry::RecordedSnapshot::capture(storage, Uuid::random_v4().bytes);
    Json header = snapshot.header_json();

    // The reference points into the snapshot and lives as long as the Plan; an index past the
    // recorded channels throws from at().
    const telemetry::ChannelName& channel(std::size_t index) const {
        return snapshot.header().stream.channels.at(index).name;
    }
    Json request(Json previews) const { return {{"header", header}, {"previews", previews}}; }
};

// A math script reading one recorded channel by name, padded to `size`
// bytes when given.
std::string reading(const std::string& channel, std::size_t size = 0, int inputs = 1) {
    std::string declared;
    // The inputs are named in0, in1 and so on, and share one default channel, so a script with 32
    // inputs still reads a single recorded channel.
    for (int i = 0; i < inputs; ++i) {
        declared += "{ name = \"in" + std::to_string(i) + "\", kind = \"channel\", default = { " +
                    "channel = \"" + channel + "\" } }, ";
    }
    std::string source = "return { name = \"p\", kind = \"math\", inputs = { " + declared +
                         "}, on_sample = function(state, sample, emit) end }\n--";
    // The source ends in an opened Lua comment, so the padding stays inside it and changes the
    // length without changing the script. A size of 131072 gives exactly 128 KiB; a size below the
    // natural length leaves the source as it is.
    if (source.size() < size) {
        source.append(size - source.size(), 'x');
    }
    return source;
}

Json callback(const std::string& source, Json overrides = Json::object()) {
    return {{"script", source}, {"overrides", overrides}};
}

Json names(std::vector<telemetry::ChannelName> channels) {
    // The worker's list is expected sorted and without duplicates. Sorting has to come first,
    // because std::unique removes equal neighbours and nothing else.
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    Json list = Json::array();
    for (const auto& channel : channels) {
        list.push_back({{"system", channel.system}, {"name", channel.name}});
    }
    return list;
}

TEST(PreviewPlanning, PlansTheUnionOfTheChannelsThePreviewsRead) {
    Plan plan;
    const auto& a = plan.channel(3);
    const auto& b = plan.channel(1);
    const auto& c = plan.channel(2);
    const Json overridden = {{"in0", {{"channel", {{"system", c.system}, {"name", c.name}}}}}};
    const Json detector = {{"detector",
                            {{"name", "d"},
                             {"description", ""},
                             {"unit", "None"},
                             {"source", reading(b.name)},
                             {"args", Json::object()}}}};
    // Five previews give three channels: a is read twice but listed once, the override turns the
    // third script from a to c, and the detector reads b. A script naming a channel that was not
    // recorded adds nothing and is not refused.
    const Json reply =
        plan.worker.value_of("__plan_recorded_previews",
                             plan.request({callback(reading(a.name)), callback(reading(a.name)),
                                           callback(reading(a.name), overridden), detector,
                                           callback(reading("not recorded"))}));
    EXPECT_EQ(reply, names({a, b, c}));

    // A source of exactly 128 KiB with 32 inputs and 32 overrides is planned.
    Json many = Json::object();
    // A number is bound to each of the 32 inputs, so none falls back to its default channel and
    // the plan is an empty list.
    for (int i = 0; i < 32; ++i) {
        many["in" + std::to_string(i)] = {{"number", 1.0}};
    }
    const Json edge = plan.worker.value_of(
        "__plan_recorded_previews", plan.request({callback(reading(a.name, 131072, 32), many)}));
    EXPECT_EQ(edge, Json::array());
}

TEST(PreviewPlanning, RefusalsNameTheirLimits) {
    Plan plan;
    const std::string name = plan.channel(1).name;
    const std::string admission =
        "Preview supports at most 512 recorded channels and 16 selections. Input transfer, "
        "execution and memory remain bounded.";
    const std::string size =
        "Preview supports 128 KiB source including required modules and 32 overrides.";
    Json seventeen = Json::array();
    for (int i = 0; i < 17; ++i) {
        seventeen.push_back(callback(reading(name)));
    }
    Json bad_header = plan.header;
    bad_header.erase("rows");
    // The expected text is taken from the library's own header reader, so the cases below follow
    // its wording. The assertion after it makes sure that there is a fault to compare.
    const std::string header_fault =
        telemetry::recorded_header_from_json(bad_header).error().message;
    ASSERT_FALSE(header_fault.empty());
    Json other_format = plan.header;
    other_format["format"] = "kelvanor_recorded_v2";
    Json overrides = Json::object();
    for (int i = 0; i < 33; ++i) {
        overrides["x" + std::to_string(i)] = {{"number", 1.0}};
    }
    struct Case {
        const char* name;
        Json request;
        std::string message;
    };
    // Most rows break one rule by the smallest step, such as 17 previews against 16 or 131073
    // bytes against 131072. The last rows hold two faults and depend on Json keeping its keys in
    // the order written: with sorted keys, header would come before previews and the final case
    // would report the header's fault.
    const std::vector<Case> cases = {
        {"no preview", plan.request(Json::array()), admission},
        {"seventeen previews", plan.request(seventeen), admission},
        {"another format",
         {{"header", other_format}, {"previews", Json::array({callback(reading(name))})}},
         admission},
        {"one byte over 128 KiB", plan.request({callback(reading(name, 131073))}), size},
        {"33 overrides", plan.request({callback(reading(name), overrides)}), size},
        {"33 declared inputs", plan.request({callback(reading(name, 0, 33))}),
         "Preview supports at most 32 declared inputs."},
        {"neither shape", plan.request({{{"script", reading(name)}}}),
         "data did not match any variant of untagged enum Preview"},
        {"a detector with another member",
         plan.request({{{"detector", Json::object()}, {"script", "x"}}}),
         "data did not match any variant of untagged enum Preview"},
        {"a callback with a label",
         plan.request(
             {Json{{"script", reading(name)}, {"overrides", Json::object()}, {"label", "x"}}}),
         "data did not match any variant of untagged enum Preview"},
        {"an override that is no binding", plan.request({callback(reading(name), {{"gain", 2}})}),
         "data did not match any variant of untagged enum Preview"},
        {"a detector missing its channel's members",
         plan.request({{{"detector", {{"name", "d"}}}}}),
         "data did not match any variant of untagged enum Preview"},
        {"a preview given as text", plan.request({"return {}"}),
         "data did not match any variant of untagged enum Preview"},
        {"a preview given as an array",
         plan.request(Json::array({Json::array({reading(name), Json::object()})})),
         "data did not match any variant of untagged enum Preview"},
        {"a request with a third key",
         {{"header", plan.header}, {"previews", Json::array()}, {"limit", 1}},
         "unknown field `limit`, expected `header` or `previews`"},
        // Members are read in the order they stand: the first fault is the one told.
        {"a bad header before a third key",
         {{"header", bad_header}, {"previews", Json::array()}, {"limit", 1}},
         header_fault},
        {"a bad header before a bad preview",
         {{"header", bad_header}, {"previews", Json::array({"return {}"})}},
         header_fault},
        {"a bad preview before a bad header",
         {{"previews", Json::array({"return {}"})}, {"header", bad_header}},
         "data did not match any variant of untagged enum Preview"},
    };
    for (const Case& c : cases) {
        const Json reply = plan.worker.request("__plan_recorded_previews", c.request);
        ASSERT_TRUE(reply["error"].is_object()) << c.name << ": " << reply.dump();
        EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << c.name;
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
    }
    const Json broken = plan.worker.request("__plan_recorded_previews",
                                            plan.request({callback("return {\n  name = ")}));
    EXPECT_EQ(broken["error"]["code"], "invalid_arguments");
    // The script breaks off after a line feed, in its second line, and the error details must name
    // that line.
    EXPECT_EQ(broken["error"]["details"]["line"], 2) << broken.dump();
}

}  // namespace
}  // namespace kelvanor::worker
