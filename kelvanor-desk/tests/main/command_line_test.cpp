/*
 * Parses argument lists held in memory and compares either the accepted options or the exit they
 * end in. A parse gives a Cli on success and otherwise a CommandLineExit with a status and a text;
 * help and version take this second path too, with status 0. Accepted map options go on through
 * maps_of into GlobalMapsConfig, where defaults, trimming and the conversion to bytes are checked.
 */
#include "kelvanor-desk/main/command_line.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kelvanor::desk {
namespace {

// The list holds the arguments alone, without the program's name in front.
std::expected<Cli, CommandLineExit> parse(std::vector<std::string> arguments) {
    return parse_command_line(arguments);
}

// Hands the fields over by position. Three neighbouring ones are numeric, so a swapped pair could
// compile unnoticed.
GlobalMapsConfig maps_of(const Cli& cli) {
    return GlobalMapsConfig::from_cli(
        cli.maps_proxy_url, cli.maps_cache_size_mb, cli.maps_tile_rate_limit_per_minute,
        cli.maps_metadata_rate_limit_per_minute, cli.disable_satellite_map);
}

TEST(CommandLine, NoArgumentsGiveAnEmptyRequestAndTheDefaultMapSettings) {
    auto cli = parse({});
    ASSERT_TRUE(cli.has_value());
    EXPECT_TRUE(cli->telemetry_files.empty());
    EXPECT_TRUE(cli->open_urls.empty());
    EXPECT_FALSE(cli->track);
    EXPECT_FALSE(cli->design_gallery);
    const GlobalMapsConfig maps = maps_of(*cli);
    // 512 MiB: 512 x 1,048,576 bytes.
    EXPECT_EQ(maps.cache_size_bytes, 536'870'912u);
    EXPECT_EQ(maps.tile_requests_per_minute, 180u);
    EXPECT_EQ(maps.metadata_requests_per_minute, 20u);
    EXPECT_FALSE(maps.satellite_disabled);
    EXPECT_EQ(maps.proxy_url, default_maps_proxy_url);
}

TEST(CommandLine, EveryOptionIsReadInBothSpellings) {
    // The address option appears once with its value as the next argument and once after an equals
    // sign. Files may stand between options, and both lists keep the order of appearance. After
    // the bare -- an argument is a file even if it starts with dashes, so the last one lands in
    // telemetry_files instead of being refused as unknown.
    auto cli = parse({"--open-url", "kelvanor://device/1", "a.ibt", "--track=t.json",
                      "--maps-proxy-url", "https://tiles.example", "--maps-cache-size-mb=64",
                      "--maps-tile-rate-limit-per-minute", "7",
                      "--maps-metadata-rate-limit-per-minute=3", "--disable-satellite-map",
                      "--open-url=kelvanor://device/2", "b.vbo", "--", "--not-an-option"});
    ASSERT_TRUE(cli.has_value()) << cli.error().text;
    EXPECT_EQ(cli->open_urls,
              (std::vector<std::string>{"kelvanor://device/1", "kelvanor://device/2"}));
    EXPECT_EQ(cli->telemetry_files,
              (std::vector<std::filesystem::path>{"a.ibt", "b.vbo", "--not-an-option"}));
    EXPECT_EQ(cli->track, std::filesystem::path("t.json"));
    EXPECT_EQ(cli->maps_proxy_url, "https://tiles.example");
    EXPECT_EQ(cli->maps_cache_size_mb, 64u);
    EXPECT_EQ(cli->maps_tile_rate_limit_per_minute, 7u);
    EXPECT_EQ(cli->maps_metadata_rate_limit_per_minute, 3u);
    EXPECT_TRUE(cli->disable_satellite_map);
    EXPECT_FALSE(cli->design_gallery);
    EXPECT_TRUE(parse({"--design-gallery", "x.ibt"})->design_gallery);
}

TEST(CommandLine, HelpAndVersionEndWithStatusZeroOnStandardOutput) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expected_text;
    };
    // In the last case help comes before an unknown option and wins: the exit is the help text
    // with status 0, not a usage error.
    const std::vector<Case> cases = {
        {{"--version"}, "kelvanor 0.2.0\n"},
        {{"-V"}, "kelvanor 0.2.0\n"},
        {{"--help"}, "Hide and disable the satellite map toggle"},
        {{"-h", "--frobnicate"}, "Optional JSON track file to load and apply on startup"},
    };
    for (const auto& c : cases) {
        auto cli = parse(c.arguments);
        ASSERT_FALSE(cli.has_value()) << c.arguments.front();
        EXPECT_EQ(cli.error().status, 0);
        EXPECT_TRUE(cli.error().to_standard_output());
        EXPECT_NE(cli.error().text.find(c.expected_text), std::string::npos) << cli.error().text;
    }
}

// However long an option's name, its help text starts in the column of all the others.
TEST(CommandLine, EveryHelpTextStartsInOneColumn) {
    const std::string help = command_line_help();
    // Counts the characters between the preceding line break and the text: a break at 100 and the
    // text at 130 give column 29. On the first line rfind gives npos, and the unsigned arithmetic
    // wraps round to the position itself, which is still the column.
    const auto column_of = [&](std::string_view text) {
        const std::size_t at = help.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        return at - help.rfind('\n', at) - 1;
    };
    const std::size_t column = column_of("Print help");
    for (const char* text : {"Open an outing directly from a Orsolt device",
                             "Maximum satellite tile cache size on disk, in MiB",
                             "Maximum satellite tile requests to send to the maps proxy per minute",
                             "Maximum satellite metadata requests to send to the maps proxy",
                             "Hide and disable the satellite map toggle", "Print version"})
        EXPECT_EQ(column_of(text), column) << text << "\n" << help;
    // Equal columns alone would also hold if one long option pushed every text far to the right.
    EXPECT_LT(column, 48u) << help;
}

TEST(CommandLine, UsageErrorsEndWithStatusTwoAndSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expected_text;
    };
    // The two large numbers are 2^32 and 2^64, each one past the largest unsigned integer of 32
    // and 64 bits. An empty value after an equals sign is not a missing value: it reaches the
    // number parser and fails there. A minus sign fails as an invalid digit.
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "unexpected argument '--frobnicate' found"},
        {{"-x"}, "unexpected argument '-x' found"},
        {{"--track"}, "a value is required for '--track <TRACK>' but none was supplied"},
        {{"--maps-tile-rate-limit-per-minute", "4294967296"},
         "invalid value '4294967296' for '--maps-tile-rate-limit-per-minute "
         "<MAPS_TILE_RATE_LIMIT_PER_MINUTE>': number too large to fit in target type"},
        {{"--maps-cache-size-mb", "18446744073709551616"}, "number too large to fit"},
        {{"--maps-cache-size-mb", "12MiB"}, "invalid digit found in string"},
        {{"--maps-metadata-rate-limit-per-minute", "-1"}, "invalid digit found in string"},
        {{"--maps-cache-size-mb="}, "cannot parse integer from empty string"},
        {{"--design-gallery=yes"}, "unexpected value 'yes' for '--design-gallery'"},
        {{"--track", "a.json", "--track", "b.json"},
         "the argument '--track <TRACK>' cannot be used multiple times"},
    };
    for (const auto& c : cases) {
        auto cli = parse(c.arguments);
        ASSERT_FALSE(cli.has_value()) << c.expected_text;
        EXPECT_EQ(cli.error().status, usage_error_status);
        EXPECT_FALSE(cli.error().to_standard_output());
        EXPECT_NE(cli.error().text.find(c.expected_text), std::string::npos) << cli.error().text;
        EXPECT_NE(cli.error().text.find("Usage: kelvanor"), std::string::npos);
    }
}

TEST(GlobalMapsConfig, TrimsTheProxyAddressAndSaturatesTheCacheSize) {
    const auto maps = GlobalMapsConfig::from_cli("  https://proxy.example///  ", 0, 1, 2, true);
    EXPECT_EQ(maps.proxy_url, "https://proxy.example");
    // A size of zero stays zero and does not fall back to the default.
    EXPECT_EQ(maps.cache_size_bytes, 0u);
    EXPECT_TRUE(maps.satellite_disabled);
    // The size is 2^44 - 1 MiB, and a MiB is 2^20 bytes, so the product 2^64 - 2^20 still fits in
    // 64 bits. One MiB more would be exactly 2^64 and wrap to 0, which is why the next case
    // expects the maximum instead.
    EXPECT_EQ(GlobalMapsConfig::from_cli("", 17'592'186'044'415u, 0, 0, false).cache_size_bytes,
              17'592'186'044'415u * 1'048'576u);
    EXPECT_EQ(GlobalMapsConfig::from_cli("", 17'592'186'044'416u, 0, 0, false).cache_size_bytes,
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(GlobalMapsConfig::from_cli(" / ", 1, 0, 0, false).proxy_url, "");
}

}  // namespace
}  // namespace kelvanor::desk
