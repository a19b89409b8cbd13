/*
 * Checks how a page configuration is summarised: the scripts embedded in a page's JSON are
 * gathered into one list, compared with the published script library, and their sources in the
 * page are replaced by revisions. The tests build a page with math_script and page_of and a
 * library with library_of, hand both to summarize_page_configuration, then look at the returned
 * summary and at the page. The page has to be inspected after the call, because the call rewrites
 * it in place. A null library means that none is published, which gives other results than a
 * library without files.
 */
#include "kelvanor-desk/root/page_configuration_summary.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk::root {
namespace {

using application::Json;

// The revision expected for a text is the hex form of its SHA-256; scripts and modules use the
// same form, so one helper serves both.
std::string revision(std::string_view text) {
    return telemetry::to_hex(telemetry::sha256(text));
}

// A null file_name or modules leaves the member out altogether, so the summary meets an absent key
// and not a null value. The order in which members are added matters to the key order checked in
// the first test.
Json math_script(std::string source, Json file_name = nullptr, Json modules = nullptr) {
    Json script = {{"name", "Gain"}, {"source", std::move(source)}, {"args", Json::object()}};
    script["input_context"] = Json::object();
    if (!file_name.is_null())
        script["file_name"] = std::move(file_name);
    if (!modules.is_null())
        script["modules"] = std::move(modules);
    return script;
}

// A page whose plot traces carry the scripts, one trace each.
Json page_of(std::vector<Json> scripts) {
    // The script at index n ends up at /rows/0/axes/0/channels/n/channel/math, which is the form
    // of location the tests expect.
    Json channels = Json::array();
    for (Json& script : scripts)
        channels.push_back({{"channel", {{"math", std::move(script)}}}});
    return {{"rows", Json::array({{{"axes", Json::array({{{"channels", channels}}})}}})}};
}

// The defaults describe a file that compares normally: readable, validated, without error and
// without modules. A case names only the members in which it differs.
struct LibraryFile {
    std::string path;
    std::string source;
    std::map<std::string, std::string> modules{};
    std::optional<std::string> error{};
    bool unreadable = false;
    bool validated = true;
};

// The result is never null, even for an empty list, so library_of({}) is a published library that
// happens to hold no files.
LibraryScripts library_of(const std::vector<LibraryFile>& files) {
    std::vector<std::shared_ptr<const LibraryScript>> scripts;
    for (const auto& file : files) {
        auto script = std::make_shared<LibraryScript>();
        script->file_name = file.path;
        script->source = std::make_shared<const std::string>(file.source);
        script_modules::ModuleSources sources;
        for (const auto& [path, source] : file.modules)
            sources[path] = std::make_shared<const std::string>(source);
        script->modules = script_modules::ScriptModules(file.path, std::move(sources));
        script->error = file.error;
        script->read_failed = file.unreadable;
        // A script that is not validated differs only by its null meta; its error stays empty, so
        // the summary has to notice the missing meta by itself.
        if (file.validated)
            script->meta = std::make_shared<telemetry::scripting::ScriptMeta>();
        scripts.push_back(std::move(script));
    }
    return std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
        std::move(scripts));
}

TEST(PageConfigurationSummary, OneScriptUsedTwiceIsListedOnceAndSourcesBecomeRevisions) {
    // The boost script has the same source as the gain scripts but another file name, and still
    // gets an entry of its own: equal text alone does not merge two scripts.
    Json page = page_of({math_script("return 1", "gain.lua"), math_script("return 1", "gain.lua"),
                         math_script("return 1", "boost.lua")});
    const Json summary = summarize_page_configuration(page, library_of({{"gain.lua", "return 1"}}));
    ASSERT_EQ(summary["scripts"].size(), 2U);
    const Json& boost = summary["scripts"][0];  // ordered by file name
    const Json& gain = summary["scripts"][1];
    EXPECT_EQ(boost["path"], "boost.lua");
    EXPECT_EQ(boost["status"], "not_in_library");
    EXPECT_EQ(gain["status"], "current");
    EXPECT_EQ(gain["uses"], 2);
    EXPECT_EQ(gain["kind"], "math");
    // Locations are JSON pointers into the page, one for each use, in the order in which the page
    // holds them.
    EXPECT_EQ(gain["locations"], Json::array({"/rows/0/axes/0/channels/0/channel/math",
                                              "/rows/0/axes/0/channels/1/channel/math"}));
    EXPECT_EQ(gain["revision"], revision("return 1"));
    EXPECT_EQ(gain["library_revision"], revision("return 1"));
    // Only boost.lua counts, as the library lacks it. The count is of entries, and gain.lua is
    // current.
    EXPECT_EQ(summary["scripts_not_current"], 1);
    EXPECT_EQ(summary["library_available"], true);
    const Json& rewritten = page["rows"][0]["axes"][0]["channels"][0]["channel"]["math"];
    EXPECT_FALSE(rewritten.contains("source"));
    EXPECT_EQ(rewritten["revision"], revision("return 1"));
    // The source's place is taken by the last member; the revision goes last.
    std::vector<std::string> keys;
    // The members were added as name, source, args, input_context, file_name. Taking source out
    // moves file_name into second place, and revision is then appended, which gives the order
    // below.
    for (const auto& [key, value] : rewritten.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"name", "file_name", "args", "input_context", "revision"}));
}

// A library file that is unreadable, has an error or lacks validation yields library_error even
// where both sources are "x", so these checks outrank the comparison of text. Sources are compared
// next, and modules decide only when the sources agree.
TEST(PageConfigurationSummary, StatusAgainstTheLibrary) {
    const Json lib_module = {{"sources", {{"lib/util.lua", "return {}"}}}};
    struct Case {
        const char* name;
        Json script;
        // An empty vector and no value are different cases: the first gives not_in_library, the
        // second library_unavailable.
        std::optional<std::vector<LibraryFile>> library;  // none: no library published
        std::string status;
        // Tells whether the entry adds to scripts_not_current. A script without a file name has
        // nothing to be compared with, so embedded_only is not counted, just like current.
        bool counted;
    };
    const std::vector<Case> cases = {
        {"no file name", math_script("x"), std::vector<LibraryFile>{{"x.lua", "x"}},
         "embedded_only", false},
        {"no file name without a library", math_script("x"), std::nullopt, "embedded_only", false},
        {"no library", math_script("x", "x.lua"), std::nullopt, "library_unavailable", true},
        {"empty library", math_script("x", "x.lua"), std::vector<LibraryFile>{}, "not_in_library",
         true},
        {"other file", math_script("x", "x.lua"), std::vector<LibraryFile>{{"y.lua", "x"}},
         "not_in_library", true},
        {"unreadable though equal", math_script("x", "x.lua"),
         std::vector<LibraryFile>{{.path = "x.lua", .source = "x", .unreadable = true}},
         "library_error", true},
        {"library error", math_script("x", "x.lua"),
         std::vector<LibraryFile>{{.path = "x.lua", .source = "x", .error = "bad"}},
         "library_error", true},
        {"not validated yet", math_script("x", "x.lua"),
         std::vector<LibraryFile>{{.path = "x.lua", .source = "x", .validated = false}},
         "library_error", true},
        {"changed source", math_script("x", "x.lua"), std::vector<LibraryFile>{{"x.lua", "y"}},
         "outdated", true},
        {"same source", math_script("x", "x.lua"), std::vector<LibraryFile>{{"x.lua", "x"}},
         "current", false},
        {"same modules", math_script("x", "x.lua", lib_module),
         std::vector<LibraryFile>{{"x.lua", "x", {{"lib/util.lua", "return {}"}}}}, "current",
         false},
        {"changed module", math_script("x", "x.lua", lib_module),
         std::vector<LibraryFile>{{"x.lua", "x", {{"lib/util.lua", "return {1}"}}}},
         "modules_outdated", true},
        {"sources missing, library needs none", math_script("x", "x.lua", Json::object()),
         std::vector<LibraryFile>{{"x.lua", "x"}}, "current", false},
    };
    for (const auto& c : cases) {
        Json page = page_of({c.script});
        const Json summary =
            summarize_page_configuration(page, c.library ? library_of(*c.library) : nullptr);
        ASSERT_EQ(summary["scripts"].size(), 1U) << c.name;
        EXPECT_EQ(summary["scripts"][0]["status"], c.status) << c.name;
        EXPECT_EQ(summary["scripts_not_current"], c.counted ? 1 : 0) << c.name;
        EXPECT_EQ(summary["library_available"], c.library.has_value()) << c.name;
    }
}

TEST(PageConfigurationSummary, ModulesAreComparedPathByPath) {
    // The modules are stored with b before a, while the entries are expected in path order.
    Json page = page_of(
        {math_script("x", "x.lua", {{"sources", {{"lib/b.lua", "b"}, {"lib/a.lua", "a"}}}})});
    const Json summary = summarize_page_configuration(
        page, library_of({{.path = "x.lua",
                           .source = "x",
                           .modules = {{"lib/a.lua", "a"}, {"lib/c.lua", "c"}},
                           .error = "Module lib/c.lua changed"}}));
    const Json& entry = summary["scripts"][0];
    // The error decides the status, yet the comparison of modules is still filled in beside it.
    EXPECT_EQ(entry["status"], "library_error");
    EXPECT_EQ(entry["library_error"], "Module lib/c.lua changed");
    EXPECT_EQ(entry["library_requires_more"], Json::array({"lib/c.lua"}));
    ASSERT_EQ(entry["modules"].size(), 2U);
    EXPECT_EQ(entry["modules"][0], (Json{{"path", "lib/a.lua"},
                                         {"revision", revision("a")},
                                         {"library_revision", revision("a")},
                                         {"current", true}}));
    EXPECT_EQ(entry["modules"][1]["path"], "lib/b.lua");
    // A module the library does not have gets a null library revision and counts as not current.
    EXPECT_EQ(entry["modules"][1]["library_revision"], nullptr);
    EXPECT_EQ(entry["modules"][1]["current"], false);
    const Json& modules = page["rows"][0]["axes"][0]["channels"][0]["channel"]["math"]["modules"];
    EXPECT_FALSE(modules.contains("sources"));
    EXPECT_EQ(modules["revisions"],
              (Json{{"lib/a.lua", revision("a")}, {"lib/b.lua", revision("b")}}));

    // A modules object without sources still gains an empty revisions object, and this happens
    // without a library too.
    Json without_sources = page_of({math_script("x", "x.lua", Json::object())});
    summarize_page_configuration(without_sources, nullptr);
    EXPECT_EQ(without_sources["rows"][0]["axes"][0]["channels"][0]["channel"]["math"]["modules"],
              (Json{{"revisions", Json::object()}}));
}

TEST(PageConfigurationSummary, KindsLocationsAndWhatIsNotAScript) {
    Json detector = math_script("d");
    detector["name"] = "Detector";
    Json elsewhere = math_script("d");  // the same script outside the detectors
    Json aggregation = {{"name", "Mean"}, {"source", "m"}, {"args", Json::object()}};
    // Name and source without args do not make a script: this object must stay out of the list and
    // keep its source.
    Json not_a_script = {{"name", "Note"}, {"source", "keep me"}};
    Json nested = math_script("outer");
    nested["name"] = "Outer";
    // A script inside another script's args must be found as well; null args are enough for it to
    // count as one.
    nested["args"]["inner"] = {{"name", "Inner"}, {"source", "inner"}, {"args", nullptr}};
    Json page = {{"events", {{"detectors", Json::array({{{"script", detector}}})}}},
                 {"a/b~c", {{"aggregation", aggregation}}},
                 {"note", not_a_script},
                 {"nested", nested},
                 {"other", elsewhere}};
    const Json summary = summarize_page_configuration(page, nullptr);
    // Four names mean that the script at /other was merged into Detector; listed separately, it
    // would add the name Gain.
    std::map<std::string, Json> by_name;
    for (const Json& entry : summary["scripts"])
        by_name[entry["name"].get<std::string>()] = entry;
    ASSERT_EQ(by_name.size(), 4U);
    EXPECT_EQ(page["note"]["source"], "keep me");
    EXPECT_EQ(by_name["Detector"]["kind"], "events");  // the first use names the script
    EXPECT_EQ(by_name["Detector"]["uses"], 2);
    EXPECT_EQ(by_name["Detector"]["locations"],
              Json::array({"/events/detectors/0/script", "/other"}));
    EXPECT_EQ(by_name["Outer"]["kind"], "math");
    EXPECT_EQ(by_name["Mean"]["kind"], "aggregation");
    // JSON Pointer writes "/" in a key as "~1" and "~" as "~0", so the key "a/b~c" appears as
    // "a~1b~0c".
    EXPECT_EQ(by_name["Mean"]["locations"][0], "/a~1b~0c/aggregation");
    EXPECT_EQ(by_name["Inner"]["locations"][0], "/nested/args/inner");
    // None of these scripts has a file name, so the missing library makes none of them count.
    EXPECT_EQ(summary["scripts_not_current"], 0);
}

TEST(PageConfigurationSummary, UsesPastTheListedLocationsAreOnlyCounted) {
    // One use more than may be listed: uses must reach the full number while locations stops one
    // short of it.
    std::vector<Json> scripts(max_listed_script_locations + 1, math_script("x", "x.lua"));
    Json page = page_of(std::move(scripts));
    const Json summary = summarize_page_configuration(page, library_of({}));
    EXPECT_EQ(summary["scripts"][0]["uses"], max_listed_script_locations + 1);
    EXPECT_EQ(summary["scripts"][0]["locations"].size(), max_listed_script_locations);
}

}  // namespace
}  // namespace kelvanor::desk::root
