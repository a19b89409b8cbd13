/*
 * Checks how a skill's description is read from its text, that the table of skills is consistent,
 * and how a workflow text is put together: header, base skill, the skill's own text, closing.
 * Table rows are addressed by position, so reordering the table breaks these tests.
 */
#include "kelvanor-mcp/server/skill_texts.hpp"

#include <gtest/gtest.h>

namespace kelvanor::mcp {
namespace {

constexpr std::string_view header = "Kelvanor workflow version 1.4.0.\n\n";
// Both counts take in whatever separates the skill text from its closing, since the sums below add
// nothing else for it.
constexpr std::size_t general_closing_bytes = 304;
constexpr std::size_t cli_closing_bytes = 146;

// The key needs its space but no surrounding fences, and the value ends at a line break, with a
// carriage return dropped, or at the end of the text. A present but empty value stays empty; a
// missing one gives the fallback.
TEST(SkillTextsTest, DescriptionsComeFromTheFirstDescriptionLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"---\nname: x\ndescription: Does x.\n---\n", "Does x."},
        {"---\n\nname: x\n\ndescription: Spaced.\n\n---\n", "Spaced."},
        {"description: \n", ""},
        {"description: windows\r\nrest", "windows"},
        {"description: last line without end", "last line without end"},
        {"no description here\n", "Kelvanor workflow"},
        {"description:missing space\n", "Kelvanor workflow"},
        {"", "Kelvanor workflow"},
    };
    for (const auto& [document, description] : cases) {
        EXPECT_EQ(skill_description(document), description) << document;
    }
}

TEST(SkillTextsTest, EverySkillNamesItselfAndCarriesItsDescription) {
    for (const auto& skill : skill_texts()) {
        EXPECT_NE(skill.text.find("name: " + std::string(skill.name) + "\n"),
                  std::string_view::npos)
            << skill.name;
        // Getting the fallback would mean that the text has no description line.
        EXPECT_NE(skill_description(skill.text), "Kelvanor workflow") << skill.name;
        EXPECT_TRUE(skill.text.ends_with('\n')) << skill.name;
    }
    EXPECT_EQ(
        skill_description(skill_texts()[1].text),
        "Create, edit, validate, and preview Kelvanor Luau math channels, including automatic "
        "inputs, units, gaps, and time or distance calculus.");
}

TEST(SkillTextsTest, WorkflowTextsCarryTheBaseSkillBeforeTheirOwn) {
    const auto& table = skill_texts();
    const auto base = table[0].text;
    const auto driver = compose_workflow_text("kelvanor-driver");
    ASSERT_TRUE(driver);
    EXPECT_TRUE(driver->starts_with(std::string(header) + "---\nname: kelvanor\n"));
    EXPECT_NE(driver->find(std::string(base) + "\n\n---\nname: kelvanor-driver"),
              std::string::npos);
    // The 2 is the pair of newlines between base and own text.
    EXPECT_EQ(driver->size(),
              header.size() + base.size() + 2 + table[4].text.size() + general_closing_bytes);

    const auto cli = compose_workflow_text("kelvanor-cli");
    ASSERT_TRUE(cli);
    // The cli workflow goes without the base skill and has a shorter closing.
    EXPECT_EQ(cli->find(base), std::string::npos);
    EXPECT_EQ(cli->size(), header.size() + table[7].text.size() + cli_closing_bytes);
    EXPECT_TRUE(cli->ends_with("If no task was supplied, ask what the user wants to do.\n"));

    const auto alone = compose_workflow_text("kelvanor");
    ASSERT_TRUE(alone);
    // Asked for by itself, the base is counted once, not placed before itself.
    EXPECT_EQ(alone->size(), header.size() + base.size() + general_closing_bytes);
    EXPECT_TRUE(
        alone->ends_with("loading a workflow alone does not authorize workspace changes.\n"));

    // Names match exactly: case and a trailing space both count.
    for (const char* unknown : {"Kelvanor", "kelvanor ", ""}) {
        EXPECT_FALSE(compose_workflow_text(unknown)) << unknown;
    }
}

}  // namespace
}  // namespace kelvanor::mcp
