/*
 * Builds the web addresses for cloud content and live devices. Each address starts from a checked
 * base, to which ids are added either as path segments or as query values, and the two places need
 * different encodings. Callers pass raw ids, since encoding happens here and text already encoded
 * would be encoded twice.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_web_links.hpp"

#include "ui-framework/fatal.hpp"

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

bool is_alphanumeric(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string percent(unsigned char c) {
    return fmt::format("%{:02X}", static_cast<unsigned>(c));
}

// The path percent-encode set, with the slash, the percent sign and the backslash added so that
// a segment never splits in two.
bool encoded_in_segment(unsigned char c) {
    // Control characters and every byte of a non-ASCII character are encoded, so UTF-8 text goes
    // out byte by byte.
    if (c < 0x20 || c > 0x7E)
        return true;
    switch (c) {
        case ' ':
        case '"':
        case '#':
        case '<':
        case '>':
        case '?':
        case '`':
        case '{':
        case '}':
        case '/':
        case '%':
        case '\\':
            return true;
        default:
            return false;
    }
}

// Encodes one segment, never a whole path: "a/b c" becomes "a%2Fb%20c".
std::string path_segment(std::string_view text) {
    std::string out;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        out += encoded_in_segment(c) ? percent(c) : std::string(1, byte);
    }
    return out;
}

// For query names and values, where a space is written as a plus and a real plus must be escaped:
// "a b+c" becomes "a+b%2Bc".
std::string form_encoded(std::string_view text) {
    std::string out;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (is_alphanumeric(c) || c == '*' || c == '-' || c == '.' || c == '_')
            out += byte;
        else if (c == ' ')
            out += '+';
        else
            out += percent(c);
    }
    return out;
}

// The built-in address without its trailing slash; anything else stops the program.
std::string_view checked_address(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    if (!address.starts_with(scheme))
        kui::fatal("configured Cloud URL");
    std::string_view rest = address.substr(scheme.size());
    if (rest.ends_with('/'))
        rest.remove_suffix(1);
    // After the one trailing slash is gone only a host, with a port if need be, may remain,
    // because paths and queries are appended directly to it.
    if (rest.empty() || rest.find_first_of("/?#\\ ") != std::string_view::npos)
        kui::fatal("Cloud URL supports resource paths");
    // The result is a view into the argument, which must outlive it.
    return address.substr(0, scheme.size() + rest.size());
}

}  // namespace

std::string cloud_web_url(std::string_view address, std::string_view kind, std::string_view id) {
    std::string url(checked_address(address));
    if (kind == "live")
        return url + "/live?device=" + form_encoded(id);
    // Dot segments are left out because URL parsers resolve them as path steps: kind "laps" with
    // id ".." gives an address ending in "/laps".
    for (const std::string_view segment : {kind, id}) {
        if (segment == "." || segment == "..")
            continue;
        url += '/';
        url += path_segment(segment);
    }
    if (url.size() == checked_address(address).size())
        url += '/';  // an address with no segment pushed keeps its root path
    return url;
}

std::string live_device_web_url(std::string_view device_id,
                                const std::optional<std::string>& team_id) {
    // The address already holds "?device=", so the team is joined with "&".
    std::string url = cloud_web_url(cloud_web_app_address, "live", device_id);
    return team_id ? with_query_pair(std::move(url), "organization", *team_id) : url;
}

std::optional<std::string> downloaded_content_web_url(const ManagedResourceKey& key) {
    // Any environment other than "development" gets the main address.
    const char* address =
        key.environment == "development" ? development_web_app_address : cloud_web_app_address;
    switch (key.kind) {
        case ManagedResourceKind::Lap:
            return cloud_web_url(address, "laps", key.resource_id);
        case ManagedResourceKind::Outing:
            return cloud_web_url(address, "outings", key.resource_id);
        // Track definitions get no link, so callers must handle an empty result.
        case ManagedResourceKind::TrackDefinition:
            break;
    }
    return std::nullopt;
}

// The first pair added to a plain address opens the query with "?", later ones follow with "&".
// Name and value are encoded here.
std::string with_query_pair(std::string url, std::string_view name, std::string_view value) {
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += form_encoded(name);
    url += '=';
    url += form_encoded(value);
    return url;
}

}  // namespace kelvanor::desk
