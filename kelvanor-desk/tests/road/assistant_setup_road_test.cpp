// Setting up an assistant from Settings as a person does: the AI assistants page, the Claude
// row's Install menu, then the plugin the real Claude Code client (run offline against the
// program's private home) lists, and the notification that tells the user.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "kelvanor-application/assistants/client_commands.hpp"
#include "kelvanor-desk/bridge/assistant_setup.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "orsolt-ui/root/root.hpp"
#include "road/road_program.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

const fs::path claude_code =
    fs::path(KELVANOR_ASSISTANT_CLIENTS) / "@anthropic-ai/claude-code-linux-x64/claude";

// The client on a PATH of absolute folders, and the built programs as the installation.
struct AssistantHome {
    testing::ProgramHome home;
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    fs::path bin = home.root.path() / "bin";
    fs::path programs = KELVANOR_PROGRAMS_FOLDER;

    AssistantHome() {
        fs::create_directories(bin);
        fs::create_symlink(claude_code, bin / "claude");
        setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    ~AssistantHome() { setenv("PATH", saved_path.c_str(), 1); }

    bool lists_plugin() const {
        auto listed = application::list_client_plugins(bin / "claude");
        return listed && application::plugin_is_listed(*listed);
    }
};

// PATH set for the life of the value.
struct SearchPath {
    std::string saved = getenv("PATH") ? getenv("PATH") : "";
    explicit SearchPath(const std::string& path) { setenv("PATH", path.c_str(), 1); }
    ~SearchPath() { setenv("PATH", saved.c_str(), 1); }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;
};

bool open_install_menu(testing::RoadProgram& program) {
    const auto install = program.nodes(kui::AccessRole::button, "Install");
    return !install.empty() && program.click_node(install.front());  // Claude's row comes first
}

TEST(AssistantSetupRoad, InstallAndRemoveFromSettingsChangeTheClaudeCodePlugins) {
    if (!fs::exists(claude_code))
        GTEST_SKIP() << "scripts/setup installs the assistant clients";
    AssistantHome assistant;
    testing::RoadProgram program(assistant.home);
    // The built server and worker, not the test program, are the installation.
    program.app().set_global(AssistantSetupInstallation{
        .folder = assistant.programs, .application = assistant.programs / "kelvanor_desk"});
    open_settings_window(SettingsTab::assistants, program.window(), program.app());
    program.settle();
    ASSERT_TRUE(program.shows_text("Claude Code and Claude Desktop"));

    ASSERT_TRUE(open_install_menu(program));
    ASSERT_TRUE(program.click_text("Repair or update"));
    ASSERT_TRUE(program.settle_until(
        [&] { return program.shows_text("Kelvanor installed for Claude Code"); }));
    program.screenshot("assistant_installed");
    EXPECT_TRUE(program.shows_text("Start a new Claude Code session to use Kelvanor."));
    EXPECT_TRUE(assistant.lists_plugin());
    EXPECT_TRUE(fs::is_regular_file(assistant.home.root.path() /
                                    "data/Kelvanor/assistants/claude/plugins/kelvanor/.mcp.json"))
        << "the plugin folder lies in the program's assistants folder";

    ASSERT_TRUE(open_install_menu(program));
    ASSERT_TRUE(program.click_text("Remove"));
    ASSERT_TRUE(program.settle_until(
        [&] { return program.shows_text("Kelvanor removed from Claude Code"); }));
    EXPECT_TRUE(
        program.shows_text("Start a new Claude Code session to finish removing the connection."));
    EXPECT_FALSE(assistant.lists_plugin());
}

// On this system only the command-line client is set up from the Claude row: with no Claude Code
// program either, both actions end in one notice that tells the user what to do, and nothing
// about Claude Desktop.
TEST(AssistantSetupRoad, TheClaudeRowWithoutAnyClaudeProgramTellsTheUserWhatToDo) {
    testing::ProgramHome home;
    const SearchPath system_only("/usr/bin:/bin");
    struct Case {
        const char* action;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {"Repair or update", "Finish installing Kelvanor in Claude Code",
         "Install or update Claude Code, then try again."},
        {"Remove", "Kelvanor isn't installed in Claude Code",
         "Claude Code isn't installed, so there was nothing to remove."},
    };
    testing::RoadProgram program(home);
    const fs::path programs = KELVANOR_PROGRAMS_FOLDER;
    program.app().set_global(
        AssistantSetupInstallation{.folder = programs, .application = programs / "kelvanor_desk"});
    open_settings_window(SettingsTab::assistants, program.window(), program.app());
    program.settle();
    for (const Case& c : cases) {
        ASSERT_TRUE(open_install_menu(program)) << c.action;
        ASSERT_TRUE(program.click_text(c.action));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text(c.title); })) << c.action;
        ASSERT_TRUE(program.settle_until(
            [&] { return !assistant_setup_running(program.app(), AssistantFamily::claude); }));
        EXPECT_TRUE(program.shows_text(c.message)) << c.action;
        for (const char* desktop : {"Kelvanor installed for Claude Desktop",
                                    "Could not install Kelvanor for Claude Desktop",
                                    "Could not remove Kelvanor for Claude Desktop"})
            EXPECT_FALSE(program.shows_text(desktop)) << c.action;
    }
    EXPECT_TRUE(fs::is_regular_file(home.root.path() /
                                    "data/Kelvanor/assistants/claude/plugins/kelvanor/.mcp.json"))
        << "the plugin is written before the client is looked for";
}

// An installation without its MCP server or worker is told as such, client or none, and no
// plugin is written for it.
TEST(AssistantSetupRoad, ABrokenInstallationIsToldBeforeTheClientIsLookedFor) {
    testing::ProgramHome home;
    const SearchPath system_only("/usr/bin:/bin");
    testing::RoadProgram program(home);
    const fs::path empty = home.root.path() / "installation";
    fs::create_directories(empty);
    program.app().set_global(
        AssistantSetupInstallation{.folder = empty, .application = empty / "kelvanor_desk"});
    open_settings_window(SettingsTab::assistants, program.window(), program.app());
    program.settle();
    ASSERT_TRUE(open_install_menu(program));
    ASSERT_TRUE(program.click_text("Repair or update"));
    ASSERT_TRUE(program.settle_until(
        [&] { return !assistant_setup_running(program.app(), AssistantFamily::claude); }));
    std::vector<std::pair<std::string, std::string>> notices;
    const auto list = orsolt::ui::Root::read(program.window(), program.app()).notification_list();
    for (const auto& note : program.app().read(list).notifications()) {
        const auto& card = program.app().read(note);
        notices.emplace_back(card.title ? std::string(card.title->view()) : std::string(),
                             card.message ? std::string(card.message->view()) : std::string());
    }
    EXPECT_EQ(notices, (std::vector<std::pair<std::string, std::string>>{
                           {"Could not install Kelvanor for Claude Code",
                            std::string(missing_companions_message)}}));
    EXPECT_FALSE(fs::exists(home.root.path() / "data/Kelvanor/assistants/claude/plugins"));
}

// A client program that is found but refuses every change: the one notice of the setup is its
// outcome, shown once the client has answered; none comes before it while the client runs.
TEST(AssistantSetupRoad, TheOnlyNoticeOfASetupIsItsOutcome) {
    testing::ProgramHome home;
    const fs::path bin = home.root.path() / "bin";
    fs::create_directories(bin);
    {
        std::ofstream script(bin / "claude");
        script << "#!/bin/sh\n"
                  "[ \"$3\" = --help ] && exit 0\n"  // the probe that finds the client
                  "echo 'this client refuses every change' >&2\n"
                  "exit 1\n";
    }
    fs::permissions(bin / "claude", fs::perms::owner_all);
    const SearchPath with_client(bin.string() + ":/usr/bin:/bin");
    testing::RoadProgram program(home);
    const fs::path programs = KELVANOR_PROGRAMS_FOLDER;
    program.app().set_global(
        AssistantSetupInstallation{.folder = programs, .application = programs / "kelvanor_desk"});
    open_settings_window(SettingsTab::assistants, program.window(), program.app());
    program.settle();
    // Every card the window's notifications held while the setup ran.
    std::vector<std::string> titles;
    const auto list = orsolt::ui::Root::read(program.window(), program.app()).notification_list();
    const kui::Subscription watching =
        program.app().observe(list, [&](const auto& observed, kui::App& app) {
            for (const auto& note : app.read(observed).notifications())
                if (const auto& title = app.read(note).title;
                    title && std::ranges::find(titles, title->view()) == titles.end())
                    titles.emplace_back(title->view());
        });

    ASSERT_TRUE(open_install_menu(program));
    ASSERT_TRUE(program.click_text("Remove"));
    ASSERT_TRUE(program.settle_until(
        [&] { return !assistant_setup_running(program.app(), AssistantFamily::claude); }));
    EXPECT_EQ(titles, std::vector<std::string>{"Could not remove Kelvanor for Claude Code"});
}

}  // namespace
}  // namespace kelvanor::desk
