// The data entry of a script export in its three forms.
#include <gtest/gtest.h>

#include "kelvanor-analysis-core/export/script_export_content.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

// Keeps what the content writer wrote.
class CollectedBytes final : public ByteTarget {
  public:
    // Reports the whole span as taken, so the sink never meets a short write or an error from this
    // target.
    std::expected<std::size_t, std::string> write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }
    std::expected<void, std::string> flush() override { return {}; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Returns whatever was written even when the writer fails; the failure text reaches the caller
// only through `error`, which stays untouched on success.
std::string written(std::string_view format, bool events_data, const Json& metadata,
                    const Json& emissions, const Json& events,
                    std::chrono::steady_clock::duration left = std::chrono::seconds(5),
                    std::string* error = nullptr) {
    CollectedBytes target;
    ContentSink sink(target);
    // The deadline is counted from the execution clock's reading, so a negative `left` puts it in
    // the past before the writer starts.
    const auto deadline = telemetry::execution_clock_tick(std::chrono::steady_clock::now()) + left;
    auto result = write_script_export_content(sink, format, events_data, metadata, emissions,
                                              events, deadline);
    if (!result && error != nullptr) {
        *error = result.error();
    }
    (void)sink.flush();
    // Copied only after the flush, so that bytes still held by the sink are part of the result.
    return {target.bytes().begin(), target.bytes().end()};
}

TEST(ScriptExportContent, EventsEmissionsAndTheJsonDocument) {
    const Json events = Json::parse(
        R"([{"id":"e\"1","timestamp":1.5,"end_timestamp":null,"event_type":"=type",)"
        R"("text":"  @x","value":null},)"
        R"({"id":"e2","timestamp":2.0,"end_timestamp":3.0,"event_type":"t","text":null,)"
        R"("value":{"value":4,"unit":"km/h"}}])");
    // Texts are quoted and formula starts get an apostrophe, even behind blanks. A null number or
    // value leaves an empty cell, while a null text or an absent unit gives an empty quoted one. A
    // value object is split over two columns: 4 and "km/h".
    EXPECT_EQ(written("csv", true, Json::object(), Json::array(), events),
              "id,timestamp_s,end_timestamp_s,type,text,value,unit\r\n"
              "\"e\"\"1\",1.5,,\"'=type\",\"'  @x\",,\"\"\r\n"
              "\"e2\",2.0,3.0,\"t\",\"\",4,\"km/h\"\r\n");
    const Json emissions =
        Json::parse(R"([{"timestamp":0.5,"value":2.25},{"timestamp":1.0,"value":null}])");
    // The upper-case format name selects the same form. With `events_data` false the emissions
    // become the rows and the events passed along are left out; a null value keeps its row with an
    // empty cell.
    EXPECT_EQ(written("CSV", false, Json{{"name", "Speed"}, {"unit", "km/h"}}, emissions, events),
              "timestamp_s,\"Speed [km/h]\"\r\n0.5,2.25\r\n1.0,\r\n");
    // Without metadata the column is called Value and its unit brackets stay empty; no emissions
    // leave just the header.
    EXPECT_EQ(written("csv", false, Json::object(), Json::array(), events),
              "timestamp_s,\"Value []\"\r\n");
    // Parsed back before comparing, so spacing does not matter. This form carries emissions and
    // events together although `events_data` is false.
    EXPECT_EQ(Json::parse(written("json", false, Json{{"name", "x"}}, emissions, events)),
              (Json{{"metadata", {{"name", "x"}}}, {"emissions", emissions}, {"events", events}}));
    // Past the deadline the header is written and the lines are not.
    std::string error;
    EXPECT_EQ(written("csv", true, Json::object(), Json::array(), events, std::chrono::seconds(-1),
                      &error),
              "id,timestamp_s,end_timestamp_s,type,text,value,unit\r\n");
    EXPECT_EQ(error, "Script export exceeded its execution slice.");
}

}  // namespace
}  // namespace kelvanor::analysis
