// The paging, sampling, export and event kinds of a worker telemetry query:
// the keys each takes beside the query's own, in which order its faults are
// reported, and the values its members accept.
#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/worker/telemetry_query.hpp"

namespace kelvanor::application::records::worker {
namespace {

// A query object: the query's own keys, then the kind's text.
Json kind_query(const std::string& kind_members) {
    // Both of the query's own required keys are given valid values here, so a refusal in the
    // tables below comes from the kind. The prefix ends in a comma, so the text passed in must
    // hold at least one member.
    return Json::parse(R"({"source":"00000000-0000-4000-8000-000000000001","through":3,)" +
                       kind_members + "}");
}

// The error is compared as a whole string, so the wording and the order of the field names inside
// a message are part of what each case holds.
struct KindCase {
    std::string members;
    std::string error;  // empty: the query reads
};

// An empty error text chooses the accepting branch; another text must equal the reader's message
// exactly. The members are streamed into each failure because a failing line number alone would
// not tell which row of the table it was.
void expect_kind_cases(const std::vector<KindCase>& cases) {
    for (const KindCase& c : cases) {
        const auto read = read_telemetry_query(kind_query(c.members));
        if (c.error.empty()) {
            // The streamed operands are evaluated only when the expectation fails, so error() is
            // not called on a query that did read.
            EXPECT_TRUE(read) << c.members << ": " << read.error();
        } else {
            // This has to be fatal, since error() may only be asked of a failed read. It returns
            // from this helper alone: the remaining rows are skipped, but the calling test goes on
            // with its next statement.
            ASSERT_FALSE(read) << c.members;
            EXPECT_EQ(read.error(), c.error) << c.members;
        }
    }
}

TEST(QueryKindEdges, TheTagNamesAVariantByNameOrByIndex) {
    // Indices count from zero over sixteen variants, so 14 is `laps` and 16 is the first one out
    // of range. A negative integer is refused as the wrong type, while one that is too large is
    // refused as a bad value. `inspect`, `prepare` and `__prepare_laps` accept keys they have no
    // use for, unlike the kinds with fields of their own, which refuse an unknown key.
    expect_kind_cases({
        {R"("query":14,"offset":0,"limit":1,"sectors":false)", ""},
        {R"("query":16)", "invalid value: integer `16`, expected variant index 0 <= i < 16"},
        {R"("query":-1)", "invalid type: integer `-1`, expected variant identifier"},
        {R"("query":null)", "invalid type: null, expected variant identifier"},
        {R"("query":1.0)", "invalid type: floating point `1.0`, expected variant identifier"},
        {R"("offset":0)", "missing field `query`"},
        {R"("query":"inspect","offset":3)", ""},
        {R"("query":"prepare","anything":[1])", ""},
        {R"("query":"__prepare_laps","anything":{})", ""},
    });
    // The table only shows that index 14 reads; this shows which kind it selects. Offset and limit
    // differ, 2 and 9, so an exchange of the two members would be seen.
    const auto laps =
        read_telemetry_query(kind_query(R"("query":14,"offset":2,"limit":9,"sectors":true)"));
    ASSERT_TRUE(laps) << laps.error();
    // std::get throws when the variant holds another alternative, so this line is itself the check
    // that the index led to the laps kind.
    const auto& kind = std::get<LapsKind>(laps->kind.value);
    EXPECT_EQ(kind.offset, 2u);
    EXPECT_EQ(kind.limit, 9u);
    EXPECT_TRUE(kind.sectors);
}

// Keys are judged one at a time as written, and missing ones are looked for only after the last.
// With `limit` at -5 before `bogus` the bad value is reported; with the two exchanged, the unknown
// field is. When several are missing, the first in the kind's field order is named: `laps` with
// only `sectors` lacks both `offset` and `limit`, and the message names `offset`.
TEST(QueryKindEdges, PagingAndSamplingKindsRefuseInTheOrderTheKeysStand) {
    // Counts must be written as integers: 2.0 is refused for `max_points` although it is whole. A
    // channel reads as an object, where `unit` is skipped, or as a pair of system and name. An
    // interpolation given as a map needs exactly one key, whose content is null or an empty map;
    // the number 1 there is refused. A bad aggregation name gives the message of the untagged
    // enum, which does not repeat the name.
    expect_kind_cases({
        {R"("query":"laps","offset":0,"limit":20)", "missing field `sectors`"},
        {R"("query":"laps","offset":0,"limit":20,"sectors":"true")",
         "invalid type: string \"true\", expected a boolean"},
        {R"("query":"laps","page":1,"offset":0,"limit":20,"sectors":true)",
         "unknown field `page`, expected one of `offset`, `limit`, `sectors`"},
        {R"("query":"laps","sectors":true)", "missing field `offset`"},
        {R"("query":"raw","limit":-5,"bogus":1)", "invalid value: integer `-5`, expected usize"},
        {R"("query":"raw","bogus":1,"limit":-5)",
         "unknown field `bogus`, expected one of `offset`, `limit`, `channels`"},
        {R"("query":"raw","offset":0,"limit":1,"channels":{})",
         "invalid type: map, expected a sequence"},
        {R"("query":"raw","offset":0,"limit":1,"channels":[])", ""},
        {R"("query":"raw","offset":0,"limit":1,"channels":[{"system":"s","name":"n","unit":"V"},["s","m"]])",
         ""},
        {R"("query":"raw","offset":0,"limit":1,"channels":[{"name":"n"}])",
         "missing field `system`"},
        {R"("query":"plot","offset":0,"count":5,"max_points":2.0,"channels":[])",
         "invalid type: floating point `2.0`, expected usize"},
        {R"("query":"plot","offset":0,"count":5,"channels":[],"x":1)",
         "unknown field `x`, expected one of `offset`, `count`, `max_points`, `channels`"},
        {R"("query":"resampled","start":0,"step":1,"count":2,"interpolation":{"linear":{}},"channels":[])",
         ""},
        {R"("query":"resampled","start":0,"step":1,"count":2,"interpolation":{"previous":null},"channels":[])",
         ""},
        {R"("query":"resampled","start":0,"step":1,"count":2,"interpolation":{"linear":1},"channels":[])",
         "invalid type: integer `1`, expected unit"},
        {R"("query":"resampled","start":0,"step":1,"count":2,"interpolation":{},"channels":[])",
         "invalid value: map, expected map with a single key"},
        {R"("query":"resampled","start":0,"step":1,"count":2,"interpolation":5,"channels":[])",
         "invalid type: integer `5`, expected string or map"},
        {R"("query":"resampled","start":true)", "invalid type: boolean `true`, expected f64"},
        {R"("query":"resampled","stop":0)",
         "unknown field `stop`, expected one of `start`, `step`, `count`, `interpolation`, "
         "`channels`"},
        {R"("query":"aggregate","offset":0,"count":1,"channels":[],"aggregations":["average"])",
         "data did not match any variant of untagged enum RangeAggregation"},
        {R"("query":"aggregate","offset":0,"count":1,"channels":[],"order":1)",
         "unknown field `order`, expected one of `offset`, `count`, `channels`, `aggregations`"},
    });
    // The interpolation also reads as a bare name, the form the table above leaves out. The start
    // is written as the integer 0 and still reads, because this member is floating point and takes
    // whole numbers too.
    const auto resampled = read_telemetry_query(kind_query(
        R"("query":"resampled","start":0,"step":1,"count":2,"interpolation":"previous","channels":[])"));
    ASSERT_TRUE(resampled) << resampled.error();
    EXPECT_EQ(std::get<ResampledKind>(resampled->kind.value).start, 0.0);
}

TEST(QueryKindEdges, ExportKindsTakeTheirKeysAroundTheTagAndLeaveTheirValuesToTheWriter) {
    // The quotes are part of the text, so the id can be put straight into a JSON array.
    const std::string lap = R"("00000000-0000-4000-8000-00000000000a")";
    // This selection has a `limit` of its own. The case that uses it puts another `limit` beside
    // the selection, and the refusal must be about that outer key, which shows that the two levels
    // are not mixed.
    const std::string channels_selection = R"({"laps":[)" + lap +
                                           R"(],"channels":[],"reference":null,"axis":"time",)"
                                           R"("offset":0,"limit":1,"max_points":null})";
    // The first row puts `channels` before the tag and still reads, so the tag need not come
    // first. Its format `xml` and count of 0 pass as well: the reader checks the type of these
    // members, not whether they make sense. Where `destination` and `count` are both missing,
    // `destination` is named because it stands first in the field list. Of two unknown keys,
    // `first` and `second`, only the earlier one is reported.
    expect_kind_cases({
        {R"("channels":[],"query":"export","destination":"out.zip","temporary":"t",)"
         R"("format":"xml","offset":0,"count":0)",
         ""},
        {R"("query":"export","temporary":"t","format":"csv","offset":0,"channels":[])",
         "missing field `destination`"},
        {R"("query":"export","destination":"d","temporary":"t","format":"csv","offset":0,)"
         R"("channels":[])",
         "missing field `count`"},
        {R"("query":"export","offset":-1)", "invalid value: integer `-1`, expected usize"},
        {R"("query":"export","count":10.0)", "invalid type: floating point `10.0`, expected usize"},
        {R"("query":"export","first":1,"second":2)",
         "unknown field `first`, expected one of `destination`, `temporary`, `format`, `offset`, "
         "`count`, `channels`"},
        {R"("query":"lap_channels","limit":1,"selection":)" + channels_selection,
         "unknown field `limit`, expected `selection`"},
        {R"("query":"lap_channels","selection":null)",
         "invalid type: null, expected struct Channels"},
        {R"("query":"export_lap_channels","selection":null)",
         "invalid type: null, expected struct Channels"},
        {R"("query":"optimal_lap","selection":null)",
         "invalid type: null, expected struct Optimal"},
        {R"("query":"optimal_lap","laps":[])", "unknown field `laps`, expected `selection`"},
    });
    // A repeated key is no fault on this route: Json::parse keeps one entry for each key, with the
    // last value, so `csv` gives way to `json`. The text is written out whole because the repeated
    // `format` has to stand at the end of the object.
    const auto twice = read_telemetry_query(Json::parse(
        R"({"source":"00000000-0000-4000-8000-000000000001","through":3,"query":"export",)"
        R"("destination":"d","temporary":"t","format":"csv","offset":0,"count":1,"channels":[],)"
        R"("format":"json"})"));
    ASSERT_TRUE(twice) << twice.error();
    EXPECT_EQ(std::get<ExportKind>(twice->kind.value).format, "json");
}

TEST(QueryKindEdges, APreviewsModulesReadInEitherFormAndSkipMembersTheyDoNotKnow) {
    // Everything a preview must have is already here, so each row appends one member, starting
    // with its comma, and a refusal can only come from that member.
    const std::string base = R"("query":"preview","script":"s","overrides":{},"max_points":1)";
    // Unknown keys are skipped inside `modules` (`track`) and inside a setting (`note`). Null is
    // accepted for `main` and for a setting's `unit`, but not for `sources` or for `modules`
    // itself. A binding must match exactly one form, so one that gives both a number and a channel
    // matches none.
    expect_kind_cases({
        {base + R"(,"modules":[])", ""},
        {base + R"(,"modules":{"main":null})", ""},
        {base + R"(,"modules":{"main":"a.luau","sources":{"b":"x"},"track":1})", ""},
        {base + R"(,"modules":{"sources":null})", "invalid type: null, expected a map"},
        {base + R"(,"modules":{"sources":{"b":5}})",
         "invalid type: integer `5`, expected a string"},
        {base + R"(,"modules":null)", "invalid type: null, expected struct ScriptModules"},
        {base + R"(,"settings":{"k":{"value":1.5,"unit":null,"note":1}})", ""},
        {base + R"(,"overrides":{"k":{"number":1,"channel":{"system":"s","name":"n"}}})",
         "data did not match any variant of untagged enum Binding"},
    });
    // An empty array is a complete value for the modules: main() then returns a null pointer and
    // the sources are empty, so code that uses a preview has to allow for a missing main module.
    const auto read = read_telemetry_query(kind_query(base + R"(,"modules":[])"));
    ASSERT_TRUE(read) << read.error();
    const auto& modules = std::get<PreviewKind>(read->kind.value).modules;
    EXPECT_EQ(modules.main(), nullptr);
    EXPECT_TRUE(modules.sources().empty());
}

// Builds the text of a complete selection with at most one change. A listed key gets the
// replacement, or is dropped when the replacement is empty. `reference` is not in the list, so
// naming it appends it; a name starting with `extra` appends an unknown member instead. With no
// arguments the empty key matches no member, and the full text comes out.
std::string detector_selection(const std::string& replaced_key = "",
                               const std::string& replacement = "") {
    // A vector of pairs rather than a map, so the members are written in this order. `reference`
    // is left out because a selection reads without it.
    const std::vector<std::pair<std::string, std::string>> members = {
        {"page", R"("00000000-0000-4000-8000-0000000000a1")"},
        {"detector", R"("00000000-0000-4000-8000-0000000000a2")"},
        {"configuration_revision", "4"},
        {"workspace_snapshot", R"("00000000-0000-4000-8000-0000000000a3")"},
        {"enabled", "true"},
        {"script", R"({"name":"e","description":"","unit":"None","source":"return {}","args":{},)"
                   R"("input_context":{}})"},
        {"script_revision", R"("abc")"},
        {"start", "0"},
        {"end", "5"},
        {"offset", "0"},
        {"limit", "1"},
        {"filters", "[]"},
    };
    std::string text = "{";
    for (const auto& [key, value] : members) {
        if (key == replaced_key && replacement.empty()) {
            continue;
        }
        // The text starts as a single brace, so a size above 1 means that a member has already
        // been written. Testing the size instead of the loop position keeps the commas right even
        // when the first member is dropped.
        text += (text.size() > 1 ? "," : "") + ("\"" + key + "\":") +
                (key == replaced_key ? replacement : value);
    }
    // The appended key is called `target` for each `extra` name, and that is the name the expected
    // message quotes. The replacement must not be empty here, or the colon would have no value
    // after it and the text would not parse.
    if (replaced_key == "reference" || replaced_key.starts_with("extra")) {
        text += ",\"" + (replaced_key == "reference" ? replaced_key : std::string("target")) +
                "\":" + replacement;
    }
    return text + "}";
}

TEST(QueryKindEdges, EventKindsAndTheDetectorSelectionReadAsTheirFieldsSay) {
    // `filters` is missing on purpose: the text used alone is the missing field case, and the
    // other rows that use it append a `filters` of their own.
    const std::string events = R"("query":"events","start":1,"end":1,"offset":0,"limit":1)";
    // A start of 3 with an end of 1 and a limit of 0 reads, so the bounds are not compared here. A
    // null reference is accepted, but an empty string is taken as an id and fails with length 0.
    // The revision goes up to 18446744073709551615, which is 2^64 - 1; one more no longer fits an
    // integer, is parsed as a floating point number and is refused as such.
    expect_kind_cases({
        {events + R"(,"filters":[])", ""},
        {R"("query":"events","start":3,"end":1,"offset":0,"limit":0,"filters":[])", ""},
        {events + R"(,"filters":null)", "invalid type: null, expected a sequence"},
        {events, "missing field `filters`"},
        {R"("query":"events","offset":5.0)", "invalid type: floating point `5.0`, expected usize"},
        {R"("query":"events","offset":-1)", "invalid value: integer `-1`, expected usize"},
        {R"("query":"events","range":[0,1])",
         "unknown field `range`, expected one of `start`, `end`, `offset`, `limit`, `filters`"},
        {events + R"(,"filters":[{"types":[],"text":"","target":1}])", ""},
        {R"("query":"detector_events")", "missing field `selection`"},
        {R"("query":"detector_events","selection":)" + detector_selection(), ""},
        {R"("query":"detector_events","selection":)" + detector_selection("reference", "null"), ""},
        {R"("query":"detector_events","selection":)" + detector_selection("reference", R"("")"),
         "UUID parsing failed: invalid length: found 0"},
        {R"("query":"detector_events","selection":)" + detector_selection("extra", "1"),
         "unknown field `target`, expected one of `page`, `detector`, `configuration_revision`, "
         "`workspace_snapshot`, `enabled`, `script`, `script_revision`, `reference`, `start`, "
         "`end`, `offset`, `limit`, `filters`"},
        {R"("query":"detector_events","selection":)" + detector_selection("enabled", "1"),
         "invalid type: integer `1`, expected a boolean"},
        {R"("query":"detector_events","selection":)" +
             detector_selection("configuration_revision", "18446744073709551615"),
         ""},
        {R"("query":"detector_events","selection":)" +
             detector_selection("configuration_revision", "18446744073709551616"),
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {R"("query":"detector_events","selection":)" +
             detector_selection("configuration_revision", "5.0"),
         "invalid type: floating point `5.0`, expected u64"},
        {R"("query":"detector_events","selection":{"detector":"00000000-0000-4000-8000-0000000000a2"})",
         "missing field `page`"},
    });
}

TEST(QueryKindEdges, ADetectorSelectionReadsTheSameFromItsThirteenValuesInOrder) {
    // The reference is given as null here, because the loop below looks up each of the thirteen
    // keys and at() throws for one that is absent.
    const Json object = Json::parse(detector_selection("reference", "null"));
    Json positions = Json::array();
    // This order is the contract of the positional form and matches the field list in the unknown
    // field message above. Exchanging two fields of the record would change what an existing array
    // means.
    for (const char* key :
         {"page", "detector", "configuration_revision", "workspace_snapshot", "enabled", "script",
          "script_revision", "reference", "start", "end", "offset", "limit", "filters"}) {
        positions.push_back(object.at(key));
    }
    // Temporary copies are passed, so `positions` keeps its elements for the shorter read further
    // down.
    const auto by_key = read_value<Record<DetectorSelection>>(Json(object));
    const auto by_position = read_value<Record<DetectorSelection>>(Json(positions));
    ASSERT_TRUE(by_key) << by_key.error();
    ASSERT_TRUE(by_position) << by_position.error();
    // Comparing the written forms covers the whole record at once and needs no equality operator
    // on it.
    EXPECT_EQ(write_value<Record<DetectorSelection>>(*by_key),
              write_value<Record<DetectorSelection>>(*by_position));

    // Without `filters`, the last value, twelve remain. The array form reports its length, whereas
    // an object without that key would be told which field is missing.
    positions.erase(positions.size() - 1);
    const auto short_array = read_value<Record<DetectorSelection>>(Json(positions));
    ASSERT_FALSE(short_array);
    EXPECT_EQ(short_array.error(),
              "invalid length 12, expected struct DetectorSelection with 13 elements");
}

}  // namespace
}  // namespace kelvanor::application::records::worker
