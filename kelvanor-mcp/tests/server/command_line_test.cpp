/*
 * Checks how the server's arguments are read and what the usage text says. Each parse result,
 * whether usage, version, serve options or an error, is flattened into one string, so a single
 * table can cover them all.
 */
#include "kelvanor-mcp/server/command_line.hpp"

#include <gtest/gtest.h>

namespace kelvanor::mcp {
namespace {

TEST(CommandLineTest, ReadsTheFourArguments) {
    struct Case {
        std::vector<std::string> arguments;
        std::string outcome;  // usage, version, serve:<path>:<auto>, or the error
    };
    // Arguments are taken from left to right. --help ends the reading, so a bad argument after it
    // goes unnoticed while one before it is reported. --application takes the next argument
    // whatever it looks like: with --no-start after it, that becomes the path and auto start stays
    // 1. When given twice, the last path wins.
    const Case cases[] = {
        {{"--help"}, "usage"},
        {{"--no-start", "--help"}, "usage"},
        {{"--help", "--bogus"}, "usage"},
        {{"--bogus", "--help"}, "Unknown argument: --bogus"},
        {{"--version"}, "version"},
        {{}, "serve:/opt/k/kelvanor_desk:1"},
        {{"--no-start", "--no-start"}, "serve:/opt/k/kelvanor_desk:0"},
        {{"--application"}, "--application requires an executable path"},
        {{"--application", "--no-start"}, "serve:--no-start:1"},
        {{"--application", "a", "--application", "b"}, "serve:b:1"},
        {{"--application=x"}, "Unknown argument: --application=x"},
        {{""}, "Unknown argument: "},
    };
    for (const auto& c : cases) {
        // The second argument is the default application path, seen in the outcome when
        // --application is not given.
        auto parsed = parse_command_line(c.arguments, "/opt/k/kelvanor_desk");
        std::string outcome;
        if (!parsed) {
            outcome = parsed.error();
        } else if (std::holds_alternative<ShowUsage>(*parsed)) {
            outcome = "usage";
        } else if (std::holds_alternative<ShowVersion>(*parsed)) {
            outcome = "version";
        } else {
            const auto& serve = std::get<ServeOptions>(*parsed);
            outcome = "serve:" + serve.application.string() + ":" + (serve.auto_start ? "1" : "0");
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(CommandLineTest, UsageIsTwoLines) {
    EXPECT_EQ(
        usage_text(),
        "kelvanor-mcp [--application PATH] [--no-start]\n"
        "Native local stdio MCP server. Discovery never starts Kelvanor; an explicit tool call "
        "starts or attaches to the corresponding installation. --no-start attaches only.\n");
}

}  // namespace
}  // namespace kelvanor::mcp
