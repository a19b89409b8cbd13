// The published skills and reference documents: their front matter, structure
// and the facts an assistant relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/command_jobs/command_jobs.hpp"
#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"
#include "kelvanor-mcp/server/catalogue.hpp"
#include "kelvanor-mcp/server/skill_texts.hpp"
#include "support/script_class_members.hpp"
#include "telemetry-lib/scripting/session/predefined_names.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::mcp {
namespace {

// Looks a skill up by exact name with a linear scan and returns a view of its text. An unknown
// name records a failure without ending the test: the caller gets an empty view, in which a search
// for a phrase finds nothing, so the message with the missing name comes first and the caller's
// own failures follow it.
std::string_view skill_text(std::string_view name) {
    for (const auto& skill : skill_texts()) {
        if (skill.name == name) {
            return skill.text;
        }
    }
    ADD_FAILURE() << "no skill " << name;
    return {};
}

// A document by the short name used in the tables below.
std::string_view document(std::string_view name) {
    // Three short names have accessors of their own; every other name falls through to skill_text.
    // A misspelt document name in a table is therefore reported there as a missing skill and comes
    // back as an empty view, which then also fails the check that asked for it.
    if (name == "README.md") {
        return sdk_readme_text();
    }
    if (name == "kelvanor.d.luau") {
        return sdk_definitions_text();
    }
    if (name == "commands.md") {
        return cli_reference_text();
    }
    return skill_text(name);
}

// Splits at line feeds and copies the pieces. Empty lines inside the text are kept, while a final
// line feed adds no empty last entry: "a\n\nb\n" gives "a", "" and "b".
// SharedOptionsReadTheSameEverywhere counts on the kept empty lines when it looks two entries
// ahead of an option.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // A last line without a line feed ends at the end of the text. The step below then moves
        // start to one past the size, which ends the loop just as a closing line feed does.
        const auto stop = end == std::string_view::npos ? text.size() : end;
        // The copy matters to the regex callers: std::smatch refers to characters of the
        // std::string it was matched against, so the line has to stay alive while its groups are
        // read. The vector returned here lives for the whole range-for loop that walks it.
        lines.emplace_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

// The text after the closing "---" of the front matter.
std::string_view body_of(std::string_view skill) {
    // The search begins behind the three dashes of the opening line, and the pattern takes in the
    // line feeds on both sides, so it needs a line made of three dashes and nothing else. The
    // first such line counts as the end of the front matter, in the tight layout and in the spaced
    // one.
    const auto close = skill.find("\n---\n", 3);
    // Five is the length of the pattern just found, so the body starts with the character after
    // the closing line's own line feed. Without a closing line the result is empty rather than the
    // whole text; the front matter can then not be mistaken for paragraphs, and the paragraph
    // counts come out as zero.
    return close == std::string_view::npos ? std::string_view{} : skill.substr(close + 5);
}

// Cuts the body at empty lines and returns the pieces in order, without line feeds at either end.
// Take "\nA\n\n\nB\n": the first cut leaves "\nA", trimmed to "A"; the search resumes at the third
// of the three line feeds, leaving "\nB\n", trimmed to "B". Callers number paragraphs by their
// position here, so a change to this splitting shifts the indexes in the tables of repeated
// paragraphs.
std::vector<std::string> paragraphs_of(std::string_view body) {
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    while (start < body.size()) {
        auto end = body.find("\n\n", start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        std::string paragraph(body.substr(start, end - start));
        // Both trims remove line feeds and nothing else. Spaces at the edges stay, and so do
        // single line breaks inside a paragraph, so two copies of a paragraph compare equal only
        // if they are also wrapped alike.
        while (!paragraph.empty() && paragraph.front() == '\n') {
            paragraph.erase(paragraph.begin());
        }
        while (!paragraph.empty() && paragraph.back() == '\n') {
            paragraph.pop_back();
        }
        // A longer run of line feeds can leave a piece with nothing in it. In "A\n\n\n\nB" the
        // second search matches right where it starts and yields an empty piece; dropping it keeps
        // the result at two paragraphs instead of three.
        if (!paragraph.empty()) {
            paragraphs.push_back(paragraph);
        }
        // Steps over the two line feeds of the cut. After the last piece, where end was set to the
        // size of the body, this takes start past the end and stops the loop.
        start = end + 2;
    }
    return paragraphs;
}

// Markdown headings outside fenced code blocks.
std::vector<std::string> headings_of(std::string_view text) {
    std::vector<std::string> headings;
    bool in_code = false;
    for (const auto& line : lines_of(text)) {
        // A line that opens with three backquotes flips the state, whether or not a language name
        // follows, and the fence line itself is never collected. An indented fence does not flip
        // it. A code line that begins with a hash sign is therefore left out as long as the fences
        // around it start in the first column and come in pairs.
        if (line.starts_with("```")) {
            in_code = !in_code;
        } else if (!in_code && line.starts_with("#")) {
            // The line is stored whole, hash signs included, so the expected lists in the tests
            // fix the level of a heading as well as its wording.
            headings.push_back(line);
        }
    }
    return headings;
}

// The names declared inside a block of the definitions file that opens with
// `opening` and ends with `closing`, each member on its own line.
std::vector<std::string> declared_names(std::string_view opening, std::string_view closing,
                                        const std::regex& member) {
    // Walks the definitions in two states, before the block and inside it. The names come back in
    // file order, with repeats kept. A block that is never opened and one that is never closed
    // both run into the failure at the end; in the second case the names gathered so far are still
    // returned.
    std::vector<std::string> names;
    bool inside = false;
    for (const auto& line : lines_of(sdk_definitions_text())) {
        if (!inside) {
            // The whole line has to equal the opening, so a longer line that merely begins the
            // same way does not start the block. The continue keeps the opening line itself from
            // being tested as a member.
            inside = line == opening;
            continue;
        }
        // The closing text is compared with the full line, indentation included. An indented brace
        // that ends a nested table is not the end of the type; the block runs on to the brace in
        // the first column.
        if (line == closing) {
            return names;
        }
        std::smatch match;
        // regex_match has to cover the entire line, so comments, empty lines and nested closing
        // braces inside the block are skipped without a failure. A member written in a shape the
        // pattern does not know is skipped too, and shows up as a missing name in the caller's
        // comparison.
        if (std::regex_match(line, match, member)) {
            names.push_back(match[1]);
        }
    }
    ADD_FAILURE() << "no block " << opening;
    return names;
}

// Reads the fields of a table type. The pattern asks for exactly four spaces, a word, a colon and
// a space: a line such as "    dt: number," gives "dt", while a field nested deeper has a further
// space where the word should begin and is passed over. The regex is static, so it is built once
// for the many calls.
std::vector<std::string> type_fields(std::string_view type) {
    static const std::regex field(R"(    (\w+): .*)");
    return declared_names("type " + std::string(type) + " = {", "}", field);
}

// Reads the functions of a declared class, which closes with "end" in the first column instead of
// a brace. Only lines with four spaces, the word function, a name and an opening parenthesis
// count; a plain property in the class adds no name.
std::vector<std::string> class_members(std::string_view name) {
    static const std::regex method(R"(    function (\w+)\(.*)");
    return declared_names("declare class " + std::string(name), "end", method);
}

// Builds just enough of a request to call list_workflow_prompts directly, without a running
// server: an integer id, a new cancel signal, a peer whose client data carries a protocol version,
// and an empty object as the last argument.
RequestContext plain_context() {
    auto peer = std::make_shared<PeerHandle>();
    peer->set_client(Json{{"protocolVersion", "2025-11-25"}});
    return RequestContext{RequestId{std::int64_t{1}}, CancelSignal::make(), peer, Json::object()};
}

// One skill's expected front matter. The name serves three purposes: it finds the text, it is part
// of the expected opening lines, and it is the name the prompt at the same position must carry.
struct FrontMatter {
    const char* name;
    const char* description;
    // The authoring skills keep an empty line between their front-matter lines.
    bool spaced = false;
};

// The order of the rows is part of the expectation, because row i is compared with prompt i. A new
// workflow prompt needs its row at the same position, and a reworded description has to be changed
// both here and in the skill.
const FrontMatter front_matters[] = {
    {"kelvanor",
     "Inspect and control Kelvanor telemetry analysis through its local MCP server, including "
     "workspace views, scripts, and supported data queries."},
    {"kelvanor-math-channels",
     "Create, edit, validate, and preview Kelvanor Luau math channels, including automatic "
     "inputs, units, gaps, and time or distance calculus.",
     true},
    {"kelvanor-event-scripts",
     "Author and diagnose Kelvanor callback event detectors, including delayed intervals, outing "
     "state, live confirmation, and detector provenance.",
     true},
    {"kelvanor-engineer",
     "Analyze Kelvanor telemetry for engineers through quantified lap and sector comparisons, "
     "data-quality checks, and evidence-based hypotheses."},
    {"kelvanor-driver",
     "Turn Kelvanor lap comparisons into clear, actionable driving feedback and measurable "
     "practice goals."},
    {"kelvanor-coach",
     "Use Kelvanor to evaluate driving consistency, structure coaching debriefs, and define "
     "progression across sessions."},
    {"kelvanor-present-analysis",
     "Present Kelvanor analysis in readable application views and exported evidence for driver, "
     "coach, or engineering deliverables."},
    {"kelvanor-cli",
     "Analyze Kelvanor telemetry files offline with the kelvanor command-line tool (laps, "
     "sectors, optimal laps, lap comparisons, channel data, statistics, Luau scripts, "
     "lap/outing/event exports with math channels, track creation, video frames) without a "
     "running Kelvanor app."},
};

TEST(PublishedDocumentsTest, SkillsOpenWithTheirFrontMatterAndPromptsUseItsDescription) {
    const Json prompts = list_workflow_prompts(plain_context())["prompts"];
    // This has to be an assertion that stops the test, as the loop below indexes the prompts by
    // the rows of the table. With equal sizes, a prompt that has no row is caught here as well.
    ASSERT_EQ(prompts.size(), std::size(front_matters));
    for (std::size_t i = 0; i < std::size(front_matters); ++i) {
        const auto& expected = front_matters[i];
        // Four lines: the opening "---", the name, the description and the closing "---".
        const std::string gap = expected.spaced ? "\n\n" : "\n";
        // Puts together the complete opening of the document. With gap as one line feed it reads
        // "---", name, description, "---" on consecutive lines; with two, an empty line stands
        // between each pair of them. As the text must start with exactly this, an extra key
        // between the lines or after the description fails.
        const std::string opening = "---" + gap + "name: " + expected.name + gap +
                                    "description: " + expected.description + gap + "---\n";
        const auto text = skill_text(expected.name);
        EXPECT_TRUE(text.starts_with(opening)) << expected.name;
        // The parser has to return the bare description from both layouts, without the key or the
        // line feeds around it. The prompt's description is compared with the same expected text
        // further down, so document, parser and prompt are tied together.
        EXPECT_EQ(skill_description(text), expected.description);
        EXPECT_EQ(prompts[i]["name"], expected.name);
        EXPECT_EQ(prompts[i]["description"], expected.description);
    }
}

TEST(PublishedDocumentsTest, EveryDocumentIsCleanUtf8WithLineFeeds) {
    // The eight skills and the three reference documents, by the names that document()
    // understands. The list is separate from the front matter table, so a new document has to be
    // entered here too before these checks cover it.
    const char* names[] = {"kelvanor",
                           "kelvanor-math-channels",
                           "kelvanor-event-scripts",
                           "kelvanor-engineer",
                           "kelvanor-driver",
                           "kelvanor-coach",
                           "kelvanor-present-analysis",
                           "kelvanor-cli",
                           "README.md",
                           "kelvanor.d.luau",
                           "commands.md"};
    for (const char* name : names) {
        const auto text = document(name);
        EXPECT_TRUE(telemetry::utf8::is_valid(text)) << name;
        // Together with the next check this asks for exactly one line feed at the end: "text"
        // fails here, "text\n\n" fails below, and "text\n" passes both. An empty document fails
        // here.
        EXPECT_TRUE(text.ends_with('\n')) << name;
        EXPECT_FALSE(text.ends_with("\n\n")) << name;
        // Carriage returns would also upset the helpers above. In a text with "\r\n" line ends an
        // empty line reads "\r\n\r\n", which holds no two adjacent line feeds, so paragraphs_of
        // would return the whole body as one paragraph and body_of would not find the closing
        // dashes.
        EXPECT_EQ(text.find('\r'), std::string_view::npos) << name;
        EXPECT_EQ(text.find('\t'), std::string_view::npos) << name;
    }
}

TEST(PublishedDocumentsTest, SkillBodiesHaveTheirParagraphsAndHeadings) {
    // Counts of the paragraphs after the front matter. An added, joined or split paragraph changes
    // them, and it may also move the positions that RepeatedParagraphsMatchTheirSource uses, so
    // both tables should be looked at together. The command-line skill, the math channel skill and
    // the event script skill have no count here.
    const std::pair<const char*, std::size_t> paragraph_counts[] = {
        {"kelvanor", 58},      {"kelvanor-engineer", 9},          {"kelvanor-driver", 5},
        {"kelvanor-coach", 5}, {"kelvanor-present-analysis", 28},
    };
    for (const auto& [name, count] : paragraph_counts) {
        EXPECT_EQ(paragraphs_of(body_of(skill_text(name))).size(), count) << name;
    }
    for (const char* name :
         {"kelvanor", "kelvanor-math-channels", "kelvanor-event-scripts", "kelvanor-engineer",
          "kelvanor-driver", "kelvanor-coach", "kelvanor-present-analysis"}) {
        // These seven skills are plain paragraphs. The command-line skill is the one with
        // headings, and its list below fixes their wording, level and order; an added heading of
        // any level would lengthen the collected list and fail the comparison.
        EXPECT_TRUE(headings_of(body_of(skill_text(name))).empty()) << name;
    }
    const std::vector<std::string> cli_headings = {
        "## CLI or MCP",      "## Finding the executable",
        "## Output contract", "## Workflow",
        "## Tracks and laps", "## Channels",
        "## Scripts",         "## Exports",
        "## Video",           "## Recipes",
        "## Interpretation"};
    EXPECT_EQ(headings_of(skill_text("kelvanor-cli")), cli_headings);

    std::size_t recipes = 0;
    const auto cli = skill_text("kelvanor-cli");
    // Narrows the skill to the part from the recipes heading up to the interpretation heading, so
    // that commands shown in other sections are not counted as recipes. This depends on the two
    // headings standing in that order, which the list above also requires.
    const auto section = cli.substr(cli.find("## Recipes"));
    for (const auto& line : lines_of(section.substr(0, section.find("## Interpretation")))) {
        // A recipe is recognised by four spaces followed directly by the program's name. Other
        // lines of the section add zero, including prose that mentions the program and a continued
        // command line that starts with something else.
        recipes += line.starts_with("    kelvanor ") ? 1 : 0;
    }
    EXPECT_EQ(recipes, 12u);
}

// A companion repeats some paragraphs of the base skill or of another companion;
// the copies must not drift from their source.
TEST(PublishedDocumentsTest, RepeatedParagraphsMatchTheirSource) {
    // One run of paragraphs that two skills share. Both starting positions count from 1, as a
    // reader would count them after the front matter, and the code below subtracts 1 to index the
    // vectors.
    struct Repeat {
        const char* skill;
        std::size_t first;  // 1-based paragraph of the repeating skill
        const char* source;
        std::size_t source_first;
        std::size_t count;
    };
    // The first row pairs paragraphs 17 to 23 of the presentation skill with 28 to 34 of the base
    // skill. The second pairs 16 and 17 of the math skill with 33 and 34 of the base skill. Those
    // two base paragraphs thus exist in three documents, and an edit to one of them has to be made
    // in all three.
    const Repeat repeats[] = {
        {"kelvanor-present-analysis", 17, "kelvanor", 28, 7},
        {"kelvanor-math-channels", 16, "kelvanor", 33, 2},
        {"kelvanor-event-scripts", 9, "kelvanor-math-channels", 15, 1},
    };
    for (const auto& repeat : repeats) {
        const auto copy = paragraphs_of(body_of(skill_text(repeat.skill)));
        const auto source = paragraphs_of(body_of(skill_text(repeat.source)));
        // Checked before indexing, since reading past the end of a vector is undefined. For the
        // first row the copy needs 17 - 1 + 7 = 23 paragraphs, so that index 22 exists, and the
        // source needs 28 - 1 + 7 = 34. A shortfall ends the test, and later rows are not looked
        // at.
        ASSERT_GE(copy.size(), repeat.first - 1 + repeat.count) << repeat.skill;
        ASSERT_GE(source.size(), repeat.source_first - 1 + repeat.count) << repeat.source;
        for (std::size_t i = 0; i < repeat.count; ++i) {
            // For the first row i runs from 0 to 6 and compares copy[16] with source[27] up to
            // copy[22] with source[33]. The comparison is exact to the character, line breaks
            // included. The message gives the position counted from 1, matching the table.
            EXPECT_EQ(copy[repeat.first - 1 + i], source[repeat.source_first - 1 + i])
                << repeat.skill << " paragraph " << repeat.first + i;
        }
    }
}

TEST(PublishedDocumentsTest, ScriptGuideKeepsItsHeadingOrder) {
    const auto guide = sdk_readme_text();
    // The list below would also accept a guide with some text above its title. This check requires
    // the title to be the very first line.
    EXPECT_TRUE(guide.starts_with("# Kelvanor telemetry scripts\n"));
    const std::vector<std::string> headings = {"# Kelvanor telemetry scripts",
                                               "## Inputs and state",
                                               "### Script settings",
                                               "## Emitting math values",
                                               "### Predefined and automatic inputs",
                                               "### Percentage values",
                                               "### Calculus",
                                               "## Emitting events",
                                               "## Aggregation scripts",
                                               "## Library modules",
                                               "## Validation and editor support"};
    // The expected list mixes three heading levels because headings_of keeps the hash signs.
    // Moving a section, or turning a "##" heading into "###", fails just as a renamed one does.
    EXPECT_EQ(headings_of(guide), headings);
}

TEST(PublishedDocumentsTest, DefinitionsDeclareExactlyTheScriptInterface) {
    EXPECT_TRUE(sdk_definitions_text().starts_with(
        "-- Kelvanor math channel API definitions for luau-lsp.\n"));
    using Names = std::vector<std::string>;
    // The runtime's own metatables are the list of these names; the collector's
    // hook, tostring's and the guard that hides the metatable from scripts are no
    // members a script calls, so they go undeclared.
    for (const char* name : {"Series", "StreamingCalculus"}) {
        // The members a script can reach, taken from the runtime class itself rather than from a
        // list kept here. Apart from the three names filtered out below, whatever the runtime
        // offers has to be declared, so another metamethod would need a function line in the
        // definitions as well.
        Names runtime;
        for (const std::string& member : telemetry::testing::script_class_members(name)) {
            if (member != "__gc" && member != "__tostring" && member != "__metatable") {
                runtime.push_back(member);
            }
        }
        Names declared = class_members(name);
        // Only the declared side is sorted, as it comes in file order. The comparison therefore
        // needs script_class_members to return its names in ascending order; the filter above does
        // not change their order. Repeats survive the sort, so a function declared twice fails.
        std::ranges::sort(declared);
        EXPECT_EQ(declared, runtime) << name;
    }

    // The fields of each type in the order in which the definitions file declares them. Neither
    // side is sorted before the comparison, unlike the class members above and the predefined
    // names below, so moving a field in the file needs the same move here.
    const std::pair<const char*, Names> types[] = {
        {"Sample",
         {"time", "unix_time", "dt", "channels", "predefined", "lap", "lap_time", "lap_start_time",
          "lap_boundary_verified", "distance_traveled", "track_distance", "track_length"}},
        {"ScriptInput",
         {"name", "kind", "unit", "description", "default", "optional", "min", "max", "setting"}},
        {"Gap", {"before", "after", "reason"}},
        {"LapBoundary", {"time", "previous", "lap"}},
        {"EndContext", {"time"}},
        {"MathValue", {"timestamp", "value"}},
        {"EventValue", {"value", "unit"}},
        {"TelemetryEvent", {"timestamp", "end_timestamp", "type", "text", "value"}},
        {"MathSpec",
         {"kind", "name", "description", "unit", "inputs", "init", "on_sample", "on_gap", "on_lap",
          "on_end"}},
        {"EventSpec",
         {"kind", "name", "description", "inputs", "init", "on_sample", "on_gap", "on_lap",
          "on_end"}},
        {"AggregationSample", {"time", "value", "dt", "previous", "channels"}},
        {"AggregationGap", {"before", "after"}},
        {"AggregationInput",
         {"name", "kind", "unit", "description", "default", "optional", "min", "max", "setting"}},
        {"AggregationSpec",
         {"kind", "name", "description", "unit", "inputs", "init", "on_sample", "on_gap",
          "result"}},
    };
    for (const auto& [type, fields] : types) {
        EXPECT_EQ(type_fields(type), fields) << type;
    }
    // The predefined inputs come from the runtime's own list.
    Names predefined = type_fields("Predefined");
    Names runtime_predefined(telemetry::scripting::kPredefinedNames.begin(),
                             telemetry::scripting::kPredefinedNames.end());
    // Both lists are sorted because the order of the predefined names carries no meaning in this
    // test. They must still agree name for name: an input added to the runtime and not to the
    // definitions fails, and so does one that is declared without existing there.
    std::ranges::sort(predefined);
    std::ranges::sort(runtime_predefined);
    EXPECT_EQ(predefined, runtime_predefined);
    // The same twelve fields as in the Sample row above, stated once more as a number. A new field
    // of that type needs both the row and this count changed.
    EXPECT_EQ(type_fields("Sample").size(), 12u);
}

// The reference document's command sections, in the order of its overview.
std::vector<std::string> command_sections() {
    std::vector<std::string> names;
    // The name is the text between the backquotes and may hold lowercase letters and spaces after
    // the program's name, or nothing more, which is the section of the program itself. The whole
    // line must match, so a second-level heading without the backquoted name is no command
    // section.
    static const std::regex heading(R"(## `(kelvanor[a-z ]*)`)");
    for (const auto& line : lines_of(cli_reference_text())) {
        std::smatch match;
        if (std::regex_match(line, match, heading)) {
            names.push_back(match[1]);
        }
    }
    return names;
}

// Compares two views of the same document, the list of links at the top and the headings further
// down, and then checks how each section is laid out. The sections come from command_sections, the
// links from the loop below.
TEST(PublishedDocumentsTest, CommandReferenceOverviewLinksEverySectionInOrder) {
    const auto reference = cli_reference_text();
    EXPECT_TRUE(reference.starts_with("# Kelvanor command-line reference\n"));
    std::vector<std::string> linked;
    // The first group is the command and the second the target of its link. The arrow is a
    // character of several bytes in UTF-8; the pattern matches it byte for byte as a plain
    // sequence, which works because it stands outside a bracket expression.
    static const std::regex entry(R"(\* \[`(kelvanor[a-z ]*)`↴\]\(#([a-z-]+)\))");
    for (const auto& line : lines_of(reference)) {
        std::smatch match;
        if (std::regex_match(line, match, entry)) {
            std::string anchor = match[1];
            // A link's target is the command with its spaces turned into hyphens: "kelvanor open"
            // has to point to "kelvanor-open". The command is copied into a string of its own
            // first, because match[1] still has to supply the unchanged name for the list.
            std::replace(anchor.begin(), anchor.end(), ' ', '-');
            EXPECT_EQ(match[2], anchor);
            linked.push_back(match[1]);
        }
    }
    const auto sections = command_sections();
    // One comparison covers three cases: a link without a section, a section without a link, and
    // the two in a different order.
    EXPECT_EQ(linked, sections);
    // The comparison above would still hold if a command vanished from both the overview and the
    // sections. The fixed number catches that, and has to be raised or lowered with every command
    // added or removed.
    EXPECT_EQ(sections.size(), 30u);
    for (const auto& name : sections) {
        // Four line feeds in a row mean three empty lines above the heading, and the one after the
        // backquote means that nothing follows the name on its line.
        EXPECT_NE(reference.find("\n\n\n\n## `" + name + "`\n"), std::string_view::npos) << name;
        // The search text stops after the command's name, without a closing backquote, so that
        // arguments and options may follow it in the usage line.
        EXPECT_NE(reference.find("**Usage:** `" + name), std::string_view::npos) << name;
    }
}

TEST(PublishedDocumentsTest, SharedOptionsReadTheSameEverywhere) {
    // The beginning of each option line up to and including the dash; the wording behind it is
    // what the sections must share. The character after the value name is a long dash, not a
    // hyphen, so a new entry has to be copied with the same character.
    const std::string prefixes[] = {"* `--track <TRACK>` — ",
                                    "* `--format <FORMAT>` — ",
                                    "* `--units <UNITS>` — ",
                                    "* `--agg <AGGREGATIONS>` — ",
                                    "* `--map <ROLE=CHANNEL>` — ",
                                    "* `--arg <SCRIPT:INPUT=VALUE>` — ",
                                    "* `--setting <NAME=VALUE[UNIT]>` — ",
                                    "* `--math <SCRIPT>` — ",
                                    "* `--events-script <SCRIPT>` — ",
                                    "* `-o, --output <FILE>` — "};
    // Four of the ten options also have a fixed default. The keys must equal the entries above
    // character for character, since they are looked up by the same string; an option that is
    // absent here gets no check of its default.
    const std::map<std::string, std::string> defaults = {
        {"* `--track <TRACK>` — ", "auto"},
        {"* `--format <FORMAT>` — ", "auto"},
        {"* `--units <UNITS>` — ", "metric"},
        {"* `--agg <AGGREGATIONS>` — ", "min,mean,max"}};
    const auto reference = std::string(cli_reference_text());
    // `open` applies a track file of its own and is no source option.
    const auto open_section = reference.find("## `kelvanor open`");
    // Keeps the part of the reference that comes before that section. Whatever follows the heading
    // is left out too, so option lines in later sections are not compared. If the heading were
    // gone, the position would be npos and the substring would be the whole document.
    const auto lines = lines_of(std::string_view(reference).substr(0, open_section));
    for (const auto& prefix : prefixes) {
        // Equal lines collapse in the set, so its size is the number of different wordings. An
        // option described alike in three sections gives seen = 3 and one variant; reword one of
        // them and there are two variants, which fails below.
        std::set<std::string> variants;
        std::size_t seen = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].starts_with(prefix)) {
                continue;
            }
            ++seen;
            variants.insert(lines[i]);
            if (const auto wanted = defaults.find(prefix); wanted != defaults.end()) {
                // In the reference an option line is followed by an empty line and then by its
                // default, indented by two spaces, which makes the default the entry at i + 2. The
                // assertion keeps that index within the vector when an option line stands near the
                // end.
                ASSERT_LT(i + 2, lines.size());
                EXPECT_EQ(lines[i + 2], "  Default value: `" + wanted->second + "`") << prefix;
            }
        }
        // An option that appears nowhere would otherwise say little in its failure: the variant
        // count alone would report 0 instead of 1. This check says outright that the prefix was
        // not seen.
        EXPECT_GE(seen, 1u) << prefix;
        EXPECT_EQ(variants.size(), 1u) << prefix;
    }
}

TEST(PublishedDocumentsTest, ExitCodesMeanTheSameInTheSkillAndTheReference) {
    // The meanings are written in lowercase because both documents are lowered before the search.
    // Each one is the beginning of the wording and not necessarily all of it, as the searches
    // below do not look at what follows.
    const std::pair<int, const char*> codes[] = {
        {0, "success"},   {1, "analysis or script failure"}, {2, "usage or i/o error"},
        {3, "not found"}, {4, "configuration required"},     {5, "ffmpeg missing or failed"},
    };
    auto lower = [](std::string text) {
        // Works on the copy passed in. The characters go through unsigned char because
        // std::tolower is undefined for negative values other than EOF, and the bytes of
        // characters beyond ASCII are negative where char is signed.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const auto skill = lower(std::string(skill_text("kelvanor-cli")));
    const auto reference = lower(std::string(cli_reference_text()));
    for (const auto& [code, meaning] : codes) {
        const auto number = std::to_string(code);
        // The skill lists its codes as items and the reference as table rows, hence the two
        // shapes: for code 3 the searches are for "- 3: not found" here and "| 3 | not found" in
        // the next check.
        EXPECT_NE(skill.find("- " + number + ": " + meaning), std::string::npos) << code;
        EXPECT_NE(reference.find("| " + number + " | " + meaning), std::string::npos) << code;
    }
    std::set<std::string> table;
    // Takes the number from a table row whose first cell holds nothing but digits. The header and
    // the separator row do not match. Since the loop reads the entire reference, a numbered row in
    // any other table would land in the same set and fail the comparison below.
    static const std::regex row(R"(\| (\d+) \| .*)");
    static const std::regex named(R"(code (\d+))");
    for (const auto& line : lines_of(cli_reference_text())) {
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            table.insert(match[1]);
        }
    }
    // The set has to match exactly, so a new exit code fails until it is added here. Code 70 is
    // required as a row of the reference, but it is not in the list at the top, so neither its
    // wording nor a mention in the skill is checked.
    EXPECT_EQ(table, (std::set<std::string>{"0", "1", "2", "3", "4", "5", "70"}));
    // Goes through each mention of "code" followed by a number in the lowered reference, so a
    // capital at the start of a sentence makes no difference, and requires a row for that number.
    // The iterator keeps pointing into the searched string, which is why it runs over the named
    // variable and not over a temporary.
    for (auto it = std::sregex_iterator(reference.begin(), reference.end(), named);
         it != std::sregex_iterator(); ++it) {
        EXPECT_TRUE(table.contains((*it)[1])) << (*it)[0];
    }
}

// Every tool name and value that the documents promise, by document.
// A skill that cites an enumeration names every value the program publishes
// for it, in the one paragraph that cites it.
TEST(PublishedDocumentsTest, CitedEnumerationsListEveryPublishedName) {
    // Copies the views, not the characters behind them. The names themselves therefore have to
    // outlive the table of cases built from them.
    auto names_of = [](const application::UnitEnumSpec& spec) {
        return std::vector<std::string_view>(spec.names.begin(), spec.names.end());
    };
    // One enumeration and the paragraph that has to cite it. The paragraph is found by its first
    // words, not by its number, so paragraphs may be added around it without a change here.
    struct Case {
        std::string_view skill;
        std::string_view paragraph_start;
        std::vector<std::string_view> names;
    };
    // The names come from the program's own lists and not from literals. When a state, tab or axis
    // is added there, this test fails until the skill's paragraph names it too. It works in one
    // direction: a name that the skill cites and the program no longer has is not noticed here.
    const Case cases[] = {
        {"kelvanor",
         "Command jobs.",
         {application::command_job_states.begin(), application::command_job_states.end()}},
        {"kelvanor", "Scripts window.",
         names_of(unit_enum_spec(application::records::script_navigation::Tab{}))},
        {"kelvanor", "`comparison_axis__set`",
         names_of(unit_enum_spec(application::records::cursor::Axis{}))},
    };
    for (const auto& c : cases) {
        const auto paragraphs = paragraphs_of(body_of(skill_text(c.skill)));
        // Takes the first paragraph with that beginning. If a second one started with the same
        // words it would never be looked at, so the beginnings in the table have to be
        // distinctive.
        const auto found = std::find_if(paragraphs.begin(), paragraphs.end(), [&](const auto& p) {
            return std::string_view(p).starts_with(c.paragraph_start);
        });
        // Stops the test when no paragraph starts that way, because the loop below dereferences
        // the iterator, and the end iterator must not be dereferenced.
        ASSERT_NE(found, paragraphs.end()) << c.paragraph_start;
        for (const auto name : c.names) {
            // The backquotes belong to the search so that one name cannot stand in for another:
            // the bare word distance would also be found inside track_distance, while `distance`
            // with its quotes is not.
            EXPECT_NE(found->find("`" + std::string(name) + "`"), std::string::npos)
                << c.paragraph_start << " omits " << name;
        }
    }
}

TEST(PublishedDocumentsTest, DocumentsStateTheirToolsAndValues) {
    // Pairs of a document and a phrase it must contain. The phrase is matched exactly, including
    // case, punctuation and backquotes, and a tool written with a dot is a different text from the
    // same tool with two underscores. A phrase split over several literals here is joined without
    // a line break, so it also has to stand on one line in the document. When a limit or a tool
    // name changes, the document and its entry change together.
    const std::pair<const char*, const char*> needles[] = {
        // base skill: tools and the limits the desktop program's operations honour
        {"kelvanor", "`kelvanor__connect`"},
        {"kelvanor", "never starts the application"},
        {"kelvanor", "Do not start Kelvanor only to analyze files."},
        {"kelvanor", "a model-supplied flag is not consent"},
        {"kelvanor", "never invent a missing operation"},
        {"kelvanor", "`kelvanor-cli`"},
        {"kelvanor", "never overwrite the user's newer change"},
        {"kelvanor", "`pages__compose`"},
        {"kelvanor", "`widgets__kinds`"},
        {"kelvanor", "`pages__replace`"},
        {"kelvanor", "`layout_configuration__read_page`"},
        {"kelvanor", "one visible commit, with one assistant recovery entry"},
        {"kelvanor", "give fresh UUIDs only to new objects"},
        {"kelvanor", "`lap_presentation__configure`"},
        {"kelvanor",
         "Time offsets are in seconds and distance offsets in metres whatever the "
         "display units"},
        {"kelvanor", "`outing_color_index`"},
        {"kelvanor", "`source_configuration__configure`"},
        {"kelvanor", "`requires_import_units` is true"},
        {"kelvanor",
         "`preserve_exact` keeps the selected sample intervals or fails with a "
         "conflict"},
        {"kelvanor", "Missing values are not zero."},
        {"kelvanor", "more than four of its sample intervals, and at least 0.25 s, without data"},
        {"kelvanor", "`cloud_catalog__status`"},
        {"kelvanor", "`cloud_catalog__organizations`"},
        {"kelvanor", "`cloud_catalog__filter_options`"},
        {"kelvanor", "`cloud_catalog__list`"},
        {"kelvanor", "`cloud_catalog__detail`"},
        {"kelvanor", "honour the returned cursor"},
        {"kelvanor",
         "Never request access tokens or attempt to read the application's credential "
         "store."},
        {"kelvanor", "`cloud_catalog__live_devices`"},
        {"kelvanor", "neither subscribes nor controls recording"},
        {"kelvanor", "`cloud_catalog__download_artifact`"},
        {"kelvanor", "a completed file is never replaced"},
        {"kelvanor", "lasts one hour in the application session and at most 128 are kept"},
        {"kelvanor", "`ticket_checksum_verified`"},
        {"kelvanor", "`device__list_outings`"},
        {"kelvanor", "`device__inspect_outing`"},
        {"kelvanor", "`expected_device_id`"},
        {"kelvanor", "`catalog_revision`"},
        {"kelvanor", "`device__download_outing`"},
        {"kelvanor",
         "The assistant transfer limit is 32 MiB decoded; larger files use native export."},
        {"kelvanor", "`imports__inspect_file`"},
        {"kelvanor", "inspection loads nothing"},
        {"kelvanor", "`next_offset` and the same `file_revision`"},
        {"kelvanor", "`imports__load_file`"},
        {"kelvanor", "`tracks__inspect`"},
        {"kelvanor", "Loading selects no laps and saves no mapping preferences"},
        {"kelvanor", "File loading is outside the assistant history"},
        {"kelvanor", "`app_settings__inspect`"},
        {"kelvanor", "`app_settings__set_font_size`"},
        {"kelvanor", "`unit_system__set`"},
        {"kelvanor", "`settings_navigation__inspect`"},
        {"kelvanor", "`settings_navigation__open`"},
        {"kelvanor", "query values are already converted"},
        {"kelvanor", "General, Satellite View, AI assistants and Page"},
        {"kelvanor",
         "queue in arrival order and return a command job when they take longer "
         "than about two seconds"},
        {"kelvanor", "`state__inspect`"},
        {"kelvanor", "`state__wait_for_change`"},
        {"kelvanor", "`analysis__wait_for_job`"},
        {"kelvanor", "`analysis__job_status`"},
        {"kelvanor", "`allow_older`"},
        {"kelvanor", "`include_result=false` gives progress only"},
        {"kelvanor", "`tracks__query_geometry`"},
        {"kelvanor", "`track_library__list`"},
        {"kelvanor", "`track_library__inspect_file`"},
        {"kelvanor", "`track_definition`"},
        {"kelvanor", "`tracks__set_active`"},
        {"kelvanor", "Keep `selection: preserve_exact`"},
        {"kelvanor", "Track edits change lap identities"},
        {"kelvanor", "`telemetry__list_outings`"},
        {"kelvanor", "`telemetry__snapshot`"},
        {"kelvanor", "keeps its track context for up to 30 seconds"},
        {"kelvanor", "for live sources it counts accepted frames"},
        {"kelvanor", "`telemetry__query_raw`"},
        {"kelvanor", "`telemetry__list_laps`"},
        {"kelvanor", "`telemetry__query_events`"},
        {"kelvanor", "`telemetry__evaluate`"},
        {"kelvanor", "percentages as fractions from 0 to 1, pressure in bar"},
        {"kelvanor", "above 16,384 candidates or 16 MiB must be narrowed and is never truncated"},
        {"kelvanor", "revision-bound confirmation by the user"},
        {"kelvanor", "the outcome of a commit is uncertain"},
        {"kelvanor", "`workspace__inspect`"},
        {"kelvanor", "`layout__inspect`"},
        {"kelvanor", "`workspace__batch`"},
        {"kelvanor", "Reordering lists every item of the container exactly once"},
        {"kelvanor", "`navigation__expand`"},
        {"kelvanor", "`navigation__collapse`"},
        {"kelvanor", "`cursor__seek`"},
        {"kelvanor", "`cursor__set_viewport`"},
        {"kelvanor", "`cursor__set_comparison_range`"},
        {"kelvanor", "`lap_selection__set`"},
        {"kelvanor", "`optimal_laps__inspect`"},
        {"kelvanor",
         "`current`, `outdated`, `modules_outdated`, `not_in_library`, "
         "`library_error` or `embedded_only`"},
        {"kelvanor", "`widget_data__read_many` for up to sixteen widgets"},
        {"kelvanor", "`pending: true`"},
        {"kelvanor", "`pages__create`"},
        {"kelvanor", "`pages__remove_empty`"},
        {"kelvanor", "`plot_axis__configure`"},
        {"kelvanor", "`widget_events__configure`"},
        {"kelvanor", "an open native settings editor takes precedence and causes a conflict"},
        {"kelvanor", "an empty filter list accepts all events; several rules combine with OR"},
        {"kelvanor", "`history__inspect`"},
        {"kelvanor", "`history__undo`"},
        {"kelvanor", "`history__redo`"},
        {"kelvanor", "`responsiveness__inspect`"},
        {"kelvanor", "History covers assistant changes only"},
        {"kelvanor", "math channels, event scripts"},
        {"kelvanor", "engineer, driver, coach, presenting analysis"},
        {"kelvanor", "`widgets__create`"},
        {"kelvanor", "one per Y axis (one to four)"},
        {"kelvanor", "`widgets__duplicate`"},
        {"kelvanor", "`widgets__remove`"},
        {"kelvanor", "`widget_table__configure`"},
        {"kelvanor", "Table `scope` is `selected` or `all`"},
        {"kelvanor", "sixteen loaded outings and 128 enabled laps"},
        {"kelvanor", "`pages__duplicate`"},
        {"kelvanor", "`pages__remove`"},
        {"kelvanor", "ten rows, sixteen plots/widgets and thirty-two channels per page operation"},
        {"kelvanor", "`commands__wait_for_job`"},
        {"kelvanor", "`commands__cancel_job`"},
        {"kelvanor", "`queued` (with `queued_ahead`), `running`, `deferred_for_interaction`"},
        {"kelvanor", "`waiting_for_dialog`"},
        {"kelvanor", "Completed results expire after sixty seconds or sixteen commands."},
        {"kelvanor", "`layout_transfer__move_row`"},
        {"kelvanor", "`widget_transfer__move`"},
        {"kelvanor", "`layout__reorder_rows`"},
        {"kelvanor", "`layout__reorder_widgets`"},
        {"kelvanor", "Identities, bindings and caches are kept"},
        {"kelvanor", "`plot_channels__configure`"},
        {"kelvanor", "`plot_channels__units`"},
        {"kelvanor", "`plot_channels__add`"},
        {"kelvanor", "`plot_channels__remove`"},
        {"kelvanor", "`plot_channels__reorder`"},
        {"kelvanor", "`plot_trace__configure`"},
        {"kelvanor", "`smoothness` (from zero through one)"},
        {"kelvanor", "`automatic` restores native units"},
        {"kelvanor", "`widget_channels__configure`"},
        {"kelvanor", "scatter uses x = 0 and its Y axes 1 to 4"},
        {"kelvanor", "`selection__inspect`"},
        {"kelvanor", "Unavailable live or optimal identities are never guessed"},
        {"kelvanor", "`pages.load`"},
        {"kelvanor", "`layout_configuration.read_page`, giving fresh IDs"},
        {"kelvanor", "`telemetry.query_batch`"},
        {"kelvanor", "up to sixteen queries across four outings in one analysis job"},
        {"kelvanor", "`telemetry__channel_catalog`"},
        {"kelvanor", "`telemetry__channels`"},
        {"kelvanor", "`requires_lap_context`"},
        {"kelvanor", "under the reserved system `math`"},
        {"kelvanor", "at most 8 math channels per outing; completed outings only"},
        {"kelvanor", "go into a new ZIP destination with a manifest"},
        {"kelvanor", "lap queries keep every original row"},
        {"kelvanor", "`telemetry__query_with_reference`"},
        {"kelvanor", "no clock synchronisation between recordings"},
        {"kelvanor", "`plot_axes.add`"},
        {"kelvanor", "`plot_axis.configure`"},
        {"kelvanor", "`plot_channels.add`"},
        {"kelvanor", "`plot_axes.reorder`"},
        {"kelvanor", "at most four axes and eight traces"},
        {"kelvanor", "Respect the four-axis/eight-trace limits."},
        {"kelvanor", "`vehicle_geometry__configure`"},
        {"kelvanor",
         "`settings.car_width_m`, `settings.gps_sensor_offset_x_m` and "
         "`settings.gps_sensor_offset_y_m`, always in metres, positive X right of "
         "the car's centre and positive Y forward"},
        {"kelvanor", "a width of 0 restores the default"},
        {"kelvanor", "`windows__inspect`"},
        {"kelvanor",
         "logical desktop pixels, possibly with negative origins, with a separate "
         "DPI scale"},
        {"kelvanor", "`script_settings__inspect`"},
        {"kelvanor", "`setting_overrides__set`"},
        {"kelvanor", "`setting = \"<name>\"`"},
        {"kelvanor", "use the global values without page overrides"},
        {"kelvanor", "`scripts__read`"},
        {"kelvanor", "`scripts__edit`"},
        {"kelvanor", "`old_text`/`new_text` replacements"},
        {"kelvanor", "each `old_text` must match once"},
        {"kelvanor", "`scripts_window__inspect`"},
        {"kelvanor", "`scripts_window__select_tab`"},
        {"kelvanor", "`scripts_window__open_editor`"},
        {"kelvanor", "`math`, `events`, `aggregations` and `modules`"},
        {"kelvanor", "its source limit is 128 KiB"},
        {"kelvanor", "`context_links__create`"},
        {"kelvanor", "links do not survive source reloads"},
        {"kelvanor", "`live__inspect`"},
        {"kelvanor", "`live__set_following`"},
        {"kelvanor", "`live__disconnect`"},
        {"kelvanor", "`live__connect`"},
        {"kelvanor", "disconnecting never stops device recording"},
        {"kelvanor", "`playback__inspect`"},
        {"kelvanor", "`playback__configure`"},
        {"kelvanor", "the speed from 0.25 to 4, the volume from 0 to 1"},
        {"kelvanor", "Pause playback before `cursor__seek`"},
        {"kelvanor", "`reference__set`"},
        {"kelvanor", "an eligible selected lap ID"},
        {"kelvanor",
         "`comparison_axis__set` chooses `time` (seconds), `distance` or "
         "`track_distance` (metres)"},
        {"kelvanor", "only for the needed `features`"},
        {"kelvanor", "`features: []` waits for a revision without the workspace payload"},
        // math channels
        {"kelvanor-math-channels", "[callback SDK](references/README.md)"},
        {"kelvanor-math-channels", "[type definitions](references/kelvanor.d.luau)"},
        {"kelvanor-math-channels", "Do not convert callbacks to the obsolete compute(args) API."},
        {"kelvanor-math-channels", "`on_sample(state, sample, emit)`"},
        {"kelvanor-math-channels",
         "`{\"script\":\"braking/pedal.luau\",\"script_revision\":\"<current SHA-256>\"}`"},
        {"kelvanor-math-channels", "`{\"channel\":{\"system\":\"Logger\",\"name\":\"Pedal\"}}`"},
        {"kelvanor", "`{\"system\":\"math\",\"name\":\"<script name>\"}`"},
        {"kelvanor", "`{\"old_text\",\"new_text\",\"replace_all\"?}`"},
        {"kelvanor", "`{\"script\":\"<path>\",\"script_revision\"?,\"arguments\"?:{...}}`"},
        {"kelvanor-math-channels", "There is no `aggregate` function."},
        {"kelvanor-math-channels", "`init(params)`"},
        {"kelvanor-math-channels", "`on_gap`"},
        {"kelvanor-math-channels", "`on_end`"},
        {"kelvanor-math-channels", "`sample.time` is seconds since the outing start"},
        {"kelvanor-math-channels", "emits nil for known gaps"},
        {"kelvanor-math-channels", "more than four sample intervals, at least 0.25 s"},
        {"kelvanor-math-channels", "`sample.predefined`"},
        {"kelvanor-math-channels", "Never substitute zero for an absent pedal"},
        {"kelvanor-math-channels", "Pressure and percentage are different dimensions"},
        {"kelvanor-math-channels", "`{predefined=\"throttle\"}`"},
        {"kelvanor-math-channels", "`{channel=\"Brake Pressure Front\",system=\"Logger\"}`"},
        {"kelvanor-math-channels", "Use `optional=true` only where the calculation handles nil"},
        {"kelvanor-math-channels",
         "time, distance_traveled (the normal distance axis) or "
         "track_distance"},
        {"kelvanor-math-channels", "integrals default to lap scope"},
        {"kelvanor-math-channels", "`require(\"@lib/name\")`"},
        {"kelvanor-math-channels", "`require(\"./name\")`"},
        {"kelvanor-math-channels", "Requires are string literals"},
        {"kelvanor-math-channels", "`scripts__list`"},
        {"kelvanor-math-channels", "`scripts__validate`"},
        {"kelvanor-math-channels", "`telemetry__preview_script`"},
        {"kelvanor-math-channels", "`telemetry__export_script`"},
        {"kelvanor-math-channels",
         "Saving a module rebuilds every plot and detector that "
         "requires it"},
        {"kelvanor-math-channels", "the reserved system `math`"},
        {"kelvanor-math-channels", "the request's `math` array"},
        {"kelvanor-math-channels", "never other math channels"},
        {"kelvanor-math-channels", "`setting = \"car_mass\"`"},
        {"kelvanor-math-channels", "A setting without `default` is required"},
        {"kelvanor-math-channels", "preview on real outings and laps, missing inputs included"},
        {"kelvanor-math-channels", "an explicit `max_points` budget"},
        {"kelvanor-math-channels", "Live previews use confirmed input only"},
        {"kelvanor-math-channels", "a sealed lap from the same snapshot"},
        {"kelvanor-math-channels", "Previews align by time only"},
        {"kelvanor-math-channels", "`plots__create`"},
        {"kelvanor-math-channels", "`scripts__read`"},
        {"kelvanor-math-channels", "`script_revision` (the current SHA-256)"},
        {"kelvanor-math-channels", "`input_controls`"},
        {"kelvanor-math-channels", "`overrides`"},
        {"kelvanor-math-channels", "`responsiveness.inspect`"},
        {"kelvanor-math-channels", "`layout_configuration.read_page`"},
        {"kelvanor-math-channels", "every script reports `status: \"current\"`"},
        {"kelvanor-math-channels", "`telemetry__query_with_reference`"},
        {"kelvanor-math-channels",
         "A memory or time limit is a failure, never a partial "
         "result"},
        {"kelvanor-math-channels",
         "`sample.unix_time` is optional, nil without a recording "
         "origin"},
        {"kelvanor-math-channels", "fractions from 0 to 1 everywhere (0.05 is 5 %)"},
        {"kelvanor-math-channels", "`description`"},
        {"kelvanor-math-channels", "`default`, `min` and `max`"},
        {"kelvanor-math-channels", "Scripts receive canonical values (m/s, bar, fractions)"},
        {"kelvanor-math-channels", "`kind = \"aggregation\"`"},
        {"kelvanor-math-channels", "an optional `init(args)`"},
        {"kelvanor-math-channels", "`on_sample(state, sample, args)`"},
        {"kelvanor-math-channels", "`on_gap(state, gap, args)`"},
        {"kelvanor-math-channels", "`result(state, args)`"},
        {"kelvanor-math-channels", "`\"value\"`, `\"value*s\"`, `\"s\"` or `\"none\"`"},
        {"kelvanor-math-channels", "`result` must not change the state"},
        // event scripts
        {"kelvanor-event-scripts", "[callback SDK](references/README.md)"},
        {"kelvanor-event-scripts", "Modules run once per detector instance"},
        {"kelvanor-event-scripts", "`kind=\"events\"`"},
        {"kelvanor-event-scripts", "independent state per outing and detector"},
        {"kelvanor-event-scripts",
         "`{timestamp=start,end_timestamp=finish,type=\"analysis.braking\",text=\"...\","
         "value={value=...,unit=\"...\"}}`"},
        {"kelvanor-event-scripts",
         "`{\"source\":\"outing-id\",\"snapshot\":\"snapshot-id\",\"lap\":\"lap-id\"}`"},
        {"kelvanor-event-scripts", "a point event without `end_timestamp`"},
        {"kelvanor-event-scripts", "Never emit future timestamps"},
        {"kelvanor-event-scripts", "missing inputs produce no detections"},
        {"kelvanor-event-scripts", "An unclosed candidate interval is not a confirmed event"},
        {"kelvanor-event-scripts", "keep them apart"},
        {"kelvanor-event-scripts", "status `embedded`"},
        {"kelvanor-event-scripts", "`page_events.inspect`"},
        {"kelvanor-event-scripts", "`page_events.add_detector`"},
        {"kelvanor-event-scripts", "`configure_detector`"},
        {"kelvanor-event-scripts", "`page_events.configure_markers`"},
        {"kelvanor-event-scripts", "`detector_events.query`"},
        {"kelvanor-event-scripts", "neither enables the detector nor publishes"},
        {"kelvanor-event-scripts", "time comparison axis only"},
        {"kelvanor-event-scripts", "Limits are as for math previews"},
        {"kelvanor-event-scripts", "Timestamps are in outing seconds"},
        {"kelvanor-event-scripts", "fractions from 0 to 1 (0.05 is 5 %)"},
        // role skills
        {"kelvanor-engineer", "positive means slower"},
        {"kelvanor-engineer", "a composite"},
        {"kelvanor-engineer", "reproducible manifest"},
        {"kelvanor-engineer", "`telemetry__query_lap_channels`"},
        {"kelvanor-engineer", "`telemetry__query_raw`"},
        {"kelvanor-engineer", "`telemetry__compare_laps`"},
        {"kelvanor-engineer", "`telemetry__optimal_lap`"},
        {"kelvanor-engineer",
         "`telemetry__query_with_reference` compares against an explicit sealed reference lap"},
        {"kelvanor-engineer",
         "`telemetry__optimal_lap_across_outings` combines 1 to 4 distinct "
         "outings and 1 to 8 distinct sealed laps in total"},
        {"kelvanor-engineer", "`telemetry__query_optimal_channels`"},
        {"kelvanor-engineer", "`telemetry__aggregate`"},
        {"kelvanor-engineer", "`max_interpolation_gap_s`"},
        {"kelvanor-engineer", "`query_plot` is for display only"},
        {"kelvanor-engineer", "`query_resampled`"},
        {"kelvanor-driver", "Missing throttle or brake data is unknown, not zero input"},
        {"kelvanor-driver", "one or two practice goals"},
        {"kelvanor-driver", "observable success criterion"},
        {"kelvanor-driver", "Never prescribe a risky manoeuvre"},
        {"kelvanor-coach", "representative baseline"},
        {"kelvanor-coach",
         "observation, its likely consequence, a question for the driver and "
         "a measurable next goal"},
        {"kelvanor-coach", "share nothing with third parties without the user's authorisation"},
        // presentation
        {"kelvanor-present-analysis", "one undoable batch"},
        {"kelvanor-present-analysis", "`pages__compose`"},
        {"kelvanor-present-analysis", "`pages__replace`"},
        {"kelvanor-present-analysis", "ten rows, sixteen views and thirty-two channels"},
        {"kelvanor-present-analysis",
         "`plots__create` makes a plot with one to four axes and "
         "at most eight traces"},
        {"kelvanor-present-analysis", "`capture__window`"},
        {"kelvanor-present-analysis", "`view.png` and `manifest.json`"},
        {"kelvanor-present-analysis", "The view must be visible"},
        {"kelvanor-present-analysis", "`widget_data__read` and `pending: false`"},
        {"kelvanor-present-analysis", "\"…\""},
        {"kelvanor-present-analysis", "`telemetry__export_channels`"},
        {"kelvanor-present-analysis", "`telemetry__export_lap_channels`"},
        {"kelvanor-present-analysis", "`telemetry__export_with_reference`"},
        {"kelvanor-present-analysis", "`telemetry__export_script`"},
        {"kelvanor-present-analysis", "At most 20000 selected outputs"},
        {"kelvanor-present-analysis", "`telemetry__export_optimal_channels`"},
        {"kelvanor-present-analysis", "It never overwrites a file"},
        {"kelvanor-present-analysis", "`context_links__create`"},
        // command-line skill
        {"kelvanor-cli", "`kelvanor open FILE`"},
        {"kelvanor-cli", "`Documents\\Kelvanor\\tracks`"},
        {"kelvanor-cli", "`Documents\\Kelvanor\\math-channels`"},
        {"kelvanor-cli", "`references/install.json`"},
        {"kelvanor-cli", "`kelvanor.exe`"},
        {"kelvanor-cli", "`kelvanor-mcp.exe`"},
        {"kelvanor-cli", "`kelvanor --version`"},
        {"kelvanor-cli", "`references/commands.md`"},
        {"kelvanor-cli", "`{command, schema_version, inputs, result, warnings?}`"},
        {"kelvanor-cli", "`--format csv` or `--format ndjson`"},
        {"kelvanor-cli", "`-o FILE` writes UTF-8"},
        {"kelvanor-cli", "(metric by default)"},
        {"kelvanor-cli", "`--units si`"},
        {"kelvanor-cli", "Missing samples are `null` (empty in CSV), never zero"},
        {"kelvanor-cli", "`{\"error\": {code, message, details}}`"},
        {"kelvanor-cli", "pass `--ffmpeg PATH`"},
        {"kelvanor-cli", "Terminal tables of `data` show 200 rows"},
        {"kelvanor-cli", "(at least 80% coverage)"},
        {"kelvanor-cli", "`best`, `last`"},
        {"kelvanor-cli", "`track create"},
        {"kelvanor-cli", "`SYSTEM::NAME`"},
        {"kelvanor-cli", "`math::NAME`"},
        {"kelvanor-cli", "Lap-calculated channels need `--lap`"},
        {"kelvanor-cli", "`script run"},
        {"kelvanor-cli", "`--math`"},
        {"kelvanor-cli", "`--events-script`"},
        {"kelvanor-cli", "`--setting NAME=VALUE[UNIT]`"},
        {"kelvanor-cli", "`--agg-script`"},
        {"kelvanor-cli", "`script eval`"},
        {"kelvanor-cli", "`script check`"},
        {"kelvanor-cli", "`script list`"},
        {"kelvanor-cli", "`script sdk`"},
        {"kelvanor-cli", "`export outing` and `export lap`"},
        {"kelvanor-cli", "`export events`"},
        {"kelvanor-cli",
         "`.kln` data, `.xkln` data with synchronised video, `.mp4` video, and "
         "`.csv`, `.json` or `.ndjson` samples"},
        {"kelvanor-cli", "never replaced without `--force`"},
        {"kelvanor-cli", "`video info`"},
        {"kelvanor-cli", "`video frame`"},
        {"kelvanor-cli", "--distance 1200"},
        // script guide: the gap rule, units, calculus and aggregation facts
        {"README.md", "The old compute(args) interface is no longer supported."},
        {"README.md", "`kind = \"math\"` or `kind = \"events\"`"},
        {"README.md",
         "seconds, metres, m/s, degrees, deg/s, m/s^2, bar, Celsius and 0–1 "
         "fractions for percentage channels"},
        {"README.md", "arrives as 27.78 m/s"},
        {"README.md", "\"Settings → Scripts\""},
        {"README.md", "\"Settings → Page\""},
        {"README.md",
         "A channel is periodic when at least 60% of its sample intervals (at least 16) lie "
         "within 0.67–1.5 times the median interval; it has a gap wherever more than four "
         "median intervals, and at least 0.25 s, pass without a sample, and values are held no "
         "further than that beyond its first and last sample."},
        {"README.md", "an explicit nil emission is always a gap"},
        {"README.md", "Gaps add no time to means, integrals or time histograms."},
        {"README.md", "VBO data without a recording date"},
        {"README.md",
         "speed, heading, latitude, longitude, distance, throttle, brake, clutch, "
         "gear, rpm, steering_angle, lateral_g, longitudinal_g, vertical_g, "
         "yaw_rate"},
        {"README.md",
         "distance_traveled, track_distance, delta_t, time_gain, lateral_offset, "
         "elapsed_time, computed_lateral_g, computed_longitudinal_g, horizontal_g, "
         "computed_yaw_rate"},
        {"README.md", "in m/s² despite the `_g` names"},
        {"README.md", "5% is 0.05"},
        {"README.md", "throttle > 0.05 and brake > 0.05"},
        {"README.md",
         "\"time\" (seconds, the default), \"distance_traveled\" (outing metres) or "
         "\"track_distance\" (projected track metres)"},
        {"README.md", "\"lap\" (the default) or \"outing\""},
        {"README.md", "`helper:push(sample, value)`"},
        {"README.md", "`helper:flush()`"},
        {"README.md", "currently about two seconds behind reception"},
        {"README.md", "\"value\" (the default"},
        {"README.md", "\"value*s\""},
        {"README.md", "\"s\" (a duration) or \"none\" (dimensionless)"},
        {"README.md", "0.95 for 95% on a pedal"},
        {"README.md", "\"…\""},
        {"README.md", "time-above-threshold, rms and speed-while-braking"},
        {"README.md", "`@self/name`"},
        {"README.md", "filters and smoothed-speed"},
        {"README.md", "math-check"},
        {"README.md", "SDK examples are reference files, not automatically enabled detectors."},
        {"kelvanor.d.luau", "\"luau-lsp.types.definitionFiles\""},
        {"kelvanor.d.luau", "0.2 = 20%, 1 = 100%"},
        {"kelvanor.d.luau", "Inputs use the same aliases for every sample."},
        {"kelvanor.d.luau",
         "Must not change the state; its top-level fields are read-only "
         "during the call."},
        {"kelvanor.d.luau", "declare function series("},
        {"kelvanor.d.luau", "declare calculus: {"},
        {"kelvanor.d.luau", "(\"time\" | \"distance_traveled\" | \"track_distance\")?"},
        {"kelvanor.d.luau", "(\"lap\" | \"outing\")?"},
        {"kelvanor.d.luau", "(\"value\" | \"value*s\" | \"s\" | \"none\")?"},
        // command-line reference
        {"commands.md", "There are no result size limits."},
        {"commands.md", "`{command, schema_version, inputs, result}`"},
        {"commands.md",
         "Supported files: `.kln`, `.xkln`, `.vbo`, `.ibt`, Le Mans Ultimate `.duckdb`, `.csv`, "
         "PI `.xls` and PI text."},
        {"commands.md", "Default value: `Documents\\Kelvanor\\tracks`"},
        {"commands.md", "Default value: `Documents\\Kelvanor\\math-channels`"},
        {"commands.md", "Default value: `4GiB`"},
        {"commands.md", "more than 50 km from the file"},
        {"commands.md", "(four intervals, at least 0.25 s; irregular channels have no limit"},
        {"commands.md", "within 40 m"},
        {"commands.md", "at least 80% of its line"},
        {"commands.md",
         "at least 50 m apart and at least 50 m before the finish; a track has "
         "at most 64 sectors"},
        {"commands.md", "Default value: `S1`"},
        {"commands.md", "Terminal tables show the first 200 rows"},
        {"commands.md", "Default value: `min,mean,max`"},
        {"commands.md", "`KELVANOR_TRACK_LIBRARY`"},
        {"commands.md", "`KELVANOR_SCRIPT_LIBRARY`"},
        {"commands.md", "up to 2 s (or 50 m) later and is reported as inexact"},
        {"commands.md", "(2 or more)"},
        {"commands.md", "`numeric.mean`, `numeric.min`, `numeric.max`"},
        {"commands.md", "`kelvanor.d.luau`, `.luaurc`, the authoring README and example scripts"},
        {"commands.md", "Out-String | Invoke-Expression"},
        {"commands.md", "`bash`, `elvish`, `fish`, `powershell` or `zsh`"},
        {"commands.md", "combined-g.luau"},
        {"commands.md", "threshold-events.luau"},
        {"commands.md", "predefined-acceleration.luau"},
        {"commands.md", "consistency.luau"},
        {"commands.md", "brake-energy.luau"},
        {"commands.md", "time-above-threshold"},
        {"commands.md", "speed-while-braking"},
    };
    // The expectation inside does not stop the loop, so one run reports all phrases that are
    // missing, each with its document. Only the presence of a phrase counts, not its place or how
    // often it occurs.
    for (const auto& [name, needle] : needles) {
        EXPECT_NE(document(name).find(needle), std::string_view::npos)
            << name << " lacks: " << needle;
    }
}

}  // namespace
}  // namespace kelvanor::mcp
