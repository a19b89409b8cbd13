/*
 * Turns the program's arguments into a settings record, or into an exit status with the text to
 * print. One table of options drives everything: lookup by name, the choice between flag and
 * valued option, the check for repeats, the names in error messages and the help listing. The
 * parser walks the arguments once from left to right; an option may consume the argument after it,
 * so the position is shared between the loop and the option handling. The first error stops the
 * walk, and so does a request for help or version.
 */
#include "kelvanor-desk/main/command_line.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

// Ties a table entry to the code that stores it: valued options are handled in store_value, flags
// in take_flag. Both ignore a value they have no case for, so a new option needs its case there as
// well as its table entry.
enum class Argument {
    open_url,
    design_gallery,
    track,
    maps_proxy_url,
    maps_cache_size_mb,
    maps_tile_rate_limit_per_minute,
    maps_metadata_rate_limit_per_minute,
    disable_satellite_map,
    help,
    version,
};

// An empty `value_name` is what makes an option a flag, and a `short_name` of 0 means it has none.
struct OptionSpec {
    Argument argument;
    std::string_view long_name;
    char short_name = 0;
    std::string_view value_name;  // empty for a flag
    std::string_view help;
    bool repeatable = false;
};

// The order here is the order of the help listing, and an entry's position is also its index in
// Parser::seen.
constexpr std::array<OptionSpec, 10> options{{
    {Argument::open_url, "open-url", 0, "OPEN_URLS",
     "Open an outing directly from a Orsolt device (registered kelvanor:// handler)", true},
    {Argument::design_gallery, "design-gallery", 0, "",
     "Open the shared design gallery without loading or changing a workspace"},
    {Argument::track, "track", 0, "TRACK", "Optional JSON track file to load and apply on startup"},
    {Argument::maps_proxy_url, "maps-proxy-url", 0, "MAPS_PROXY_URL",
     "Cloudflare Worker proxy URL for satellite map tiles"},
    {Argument::maps_cache_size_mb, "maps-cache-size-mb", 0, "MAPS_CACHE_SIZE_MB",
     "Maximum satellite tile cache size on disk, in MiB"},
    {Argument::maps_tile_rate_limit_per_minute, "maps-tile-rate-limit-per-minute", 0,
     "MAPS_TILE_RATE_LIMIT_PER_MINUTE",
     "Maximum satellite tile requests to send to the maps proxy per minute"},
    {Argument::maps_metadata_rate_limit_per_minute, "maps-metadata-rate-limit-per-minute", 0,
     "MAPS_METADATA_RATE_LIMIT_PER_MINUTE",
     "Maximum satellite metadata requests to send to the maps proxy per minute"},
    {Argument::disable_satellite_map, "disable-satellite-map", 0, "",
     "Hide and disable the satellite map toggle"},
    {Argument::help, "help", 'h', "", "Print help"},
    {Argument::version, "version", 'V', "", "Print version"},
}};

// The widest option name beside which its help text still starts in the help column.
constexpr std::size_t help_name_limit = 40;

constexpr std::string_view positional_name = "data file";
constexpr std::string_view positional_help = "data files to open on startup";

std::string usage_line() {
    return fmt::format("Usage: {} [OPTIONS] [{}]...", program_name, positional_name);
}

// Wraps a bare message with the usage line and a pointer to the help; the functions below return
// only the message itself.
CommandLineExit usage_error(const std::string& message) {
    return CommandLineExit{usage_error_status,
                           fmt::format("error: {}\n\n{}\n\nFor more information, try '--help'.\n",
                                       message, usage_line())};
}

std::string display_name(const OptionSpec& spec) {
    if (spec.value_name.empty()) {
        return fmt::format("--{}", spec.long_name);
    }
    return fmt::format("--{} <{}>", spec.long_name, spec.value_name);
}

// An option's names as the help lists them, the long ones in one column.
std::string help_name(const OptionSpec& spec) {
    // Both forms put four characters before the long name, "-h, " or four spaces, which lines the
    // long names up.
    return spec.short_name != 0 ? fmt::format("-{}, {}", spec.short_name, display_name(spec))
                                : fmt::format("    {}", display_name(spec));
}

// Matches the exact name only, so an abbreviation such as "--vers" is not found. The result points
// into the static table, which take_option relies on to work out the index.
const OptionSpec* find_long(std::string_view name) {
    for (const auto& spec : options) {
        if (spec.long_name == name) {
            return &spec;
        }
    }
    return nullptr;
}

const OptionSpec* find_short(char name) {
    for (const auto& spec : options) {
        // Without the test for 0, a NUL character would match the first option that has no short
        // name.
        if (spec.short_name != 0 && spec.short_name == name) {
            return &spec;
        }
    }
    return nullptr;
}

// Reads an unsigned decimal that must fill the whole text. For 32 bits, "60" gives 60,
// "4294967296" is too large, and "60s", "+5" and "-5" are invalid digits.
template <typename Number>
std::expected<Number, std::string> parse_decimal(std::string_view text) {
    if (text.empty()) {
        return std::unexpected(std::string("cannot parse integer from empty string"));
    }
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Tested before the leftover characters, so a number that is too large is reported as such
    // even with text after it.
    if (error == std::errc::result_out_of_range) {
        return std::unexpected(std::string("number too large to fit in target type"));
    }
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-') {
        return std::unexpected(std::string("invalid digit found in string"));
    }
    return value;
}

// Stores one option's value in the record, or says why the value is refused.
std::expected<void, std::string> store_value(Cli& cli, const OptionSpec& spec,
                                             const std::string& value) {
    // Names the option as the help shows it, so the message reads like "invalid value 'x' for
    // '--maps-cache-size-mb <MAPS_CACHE_SIZE_MB>': invalid digit found in string".
    const auto number_error = [&](const std::string& why) {
        return std::unexpected(
            fmt::format("invalid value '{}' for '{}': {}", value, display_name(spec), why));
    };
    // A number is parsed fully before it is assigned, so a refused value leaves the record
    // unchanged.
    switch (spec.argument) {
        case Argument::open_url:
            cli.open_urls.push_back(value);
            return {};
        case Argument::track:
            cli.track = std::filesystem::path(value);
            return {};
        case Argument::maps_proxy_url:
            cli.maps_proxy_url = value;
            return {};
        case Argument::maps_cache_size_mb: {
            auto parsed = parse_decimal<std::uint64_t>(value);
            if (!parsed) {
                return number_error(parsed.error());
            }
            cli.maps_cache_size_mb = *parsed;
            return {};
        }
        // The two rate limits share type and checks; the conditional below picks which field of
        // the record is assigned.
        case Argument::maps_tile_rate_limit_per_minute:
        case Argument::maps_metadata_rate_limit_per_minute: {
            auto parsed = parse_decimal<std::uint32_t>(value);
            if (!parsed) {
                return number_error(parsed.error());
            }
            (spec.argument == Argument::maps_tile_rate_limit_per_minute
                 ? cli.maps_tile_rate_limit_per_minute
                 : cli.maps_metadata_rate_limit_per_minute) = *parsed;
            return {};
        }
        // Flags end here, but take_option sends them to take_flag before this function is reached.
        default:
            return {};
    }
}

// State of one pass over the arguments. `next` is the index of the first argument not yet
// consumed, and `early_exit` is set once help or version has been asked for.
struct Parser {
    std::span<const std::string> arguments;
    std::size_t next = 0;
    Cli cli;
    std::array<int, options.size()> seen{};
    std::optional<CommandLineExit> early_exit;

    // `attached` is the text after '=' and is empty as an optional when there was no '='.
    // "--track=" therefore supplies an empty value, while "--track" alone takes the following
    // argument.
    std::expected<void, std::string> take_option(const OptionSpec& spec,
                                                 std::optional<std::string> attached) {
        // The subtraction gives the table position only because `spec` refers to an element of
        // `options`; a copy of the entry would make it meaningless.
        const auto index = static_cast<std::size_t>(&spec - options.data());
        // Counted before the check, so the second use of a non-repeatable option, flags included,
        // is the one refused.
        if (++seen[index] > 1 && !spec.repeatable) {
            return std::unexpected(
                fmt::format("the argument '{}' cannot be used multiple times", display_name(spec)));
        }
        if (spec.value_name.empty()) {
            if (attached) {
                return std::unexpected(
                    fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                *attached, display_name(spec)));
            }
            take_flag(spec);
            return {};
        }
        if (!attached) {
            if (next >= arguments.size()) {
                return std::unexpected(fmt::format(
                    "a value is required for '{}' but none was supplied", display_name(spec)));
            }
            // Advancing `next` keeps the main loop from reading the value again as an argument of
            // its own.
            attached = arguments[next++];
        }
        return store_value(cli, spec, *attached);
    }

    // Help and version only record their output here; the main loop sees `early_exit` after this
    // argument and ends the parse.
    void take_flag(const OptionSpec& spec) {
        switch (spec.argument) {
            case Argument::design_gallery:
                cli.design_gallery = true;
                break;
            case Argument::disable_satellite_map:
                cli.disable_satellite_map = true;
                break;
            case Argument::help:
                early_exit = CommandLineExit{0, command_line_help()};
                break;
            case Argument::version:
                early_exit =
                    CommandLineExit{0, fmt::format("{} {}\n", program_name, program_version)};
                break;
            default:
                break;
        }
    }

    // Sorts one argument into data file, long option or short option. A lone "-" and anything
    // after "--" are data files, even if they look like options.
    std::expected<void, std::string> take(const std::string& argument, bool options_ended) {
        if (options_ended || argument == "-" || !argument.starts_with('-')) {
            cli.telemetry_files.emplace_back(argument);
            return {};
        }
        if (argument.starts_with("--")) {
            const std::string_view body = std::string_view(argument).substr(2);
            // Only the first '=' separates, so a URL value may contain more of them. Without one,
            // the npos length makes the whole body the name.
            const auto equals = body.find('=');
            const OptionSpec* spec = find_long(body.substr(0, equals));
            if (spec == nullptr) {
                return std::unexpected(fmt::format("unexpected argument '{}' found", argument));
            }
            std::optional<std::string> attached;
            if (equals != std::string_view::npos) {
                attached = std::string(body.substr(equals + 1));
            }
            return take_option(*spec, std::move(attached));
        }
        // A short option is exactly a dash and one letter; a cluster like "-hV" or an attached
        // value is reported as unexpected.
        const OptionSpec* spec = argument.size() == 2 ? find_short(argument[1]) : nullptr;
        if (spec == nullptr) {
            return std::unexpected(fmt::format("unexpected argument '{}' found", argument));
        }
        return take_option(*spec, std::nullopt);
    }
};

}  // namespace

// The error side also carries the help and version output, with status 0, so a caller must go by
// the status and not treat each one as a failure.
std::expected<Cli, CommandLineExit> parse_command_line(std::span<const std::string> arguments) {
    Parser parser;
    parser.arguments = arguments;
    bool options_ended = false;
    while (parser.next < arguments.size()) {
        const std::string& argument = arguments[parser.next++];
        // Only the first "--" is dropped; a second one arrives with `options_ended` set and
        // becomes a data file.
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        // Errors are met in argument order: "--bogus --help" fails on the first, while "--help
        // --bogus" prints the help.
        if (auto taken = parser.take(argument, options_ended); !taken) {
            return std::unexpected(usage_error(taken.error()));
        }
        // Help and version answer at once, whatever follows them.
        if (parser.early_exit) {
            return std::unexpected(std::move(*parser.early_exit));
        }
    }
    return std::move(parser.cli);
}

std::string command_line_help() {
    std::string text = fmt::format("{}\n\n{}\n\nArguments:\n  [{}]...  {}\n\nOptions:\n",
                                   program_about, usage_line(), positional_name, positional_help);
    // The help texts start in one column, after the widest name that leaves them room on the
    // line; a wider name has its help on the next line, in that column.
    std::size_t column = 0;
    for (const auto& spec : options) {
        // The name "    --maps-proxy-url <MAPS_PROXY_URL>" is 37 wide and sets the column, while
        // --maps-cache-size-mb with its value name comes to 45, over the limit of 40, and is left
        // out.
        const std::size_t width = help_name(spec).size();
        if (width <= help_name_limit)
            column = std::max(column, width);
    }
    for (const auto& spec : options) {
        const std::string name = help_name(spec);
        // Two spaces of indent and two of gap put every help text after 2 + 37 + 2 = 41
        // characters; the wider names pad an empty string to reach the same place on their second
        // line.
        if (name.size() <= column)
            text += fmt::format("  {:<{}}  {}\n", name, column, spec.help);
        else
            text += fmt::format("  {}\n  {:<{}}  {}\n", name, "", column, spec.help);
    }
    return text;
}

}  // namespace kelvanor::desk
