#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kelvanor::application {

using Ipv4Address = std::array<std::uint8_t, 4>;
using Ipv6Address = std::array<std::uint16_t, 8>;

// An absolute URL ("scheme://user:password@host:port/path?query#fragment"), parsed strictly by
// the URL Standard's reading: the scheme is lower-cased and so is the host of a web scheme (http,
// https, ws, wss, ftp, file), whose numeric host is read as an IPv4 address the way browsers read
// it (so "127.1" and "0x7f.0.0.1" name 127.0.0.1), and a bracketed host as an IPv6 address. A web
// scheme other than file always has a host, also when the slashes before it are missing
// ("http:host" is "http://host"); other URLs may have none ("mailto:x", "x:///path"). Text that
// browsers would first clean up or re-encode (spaces, control characters, backslashes,
// non-ASCII, percent signs in a host, dot segments in the path) is refused rather than guessed
// at, so a check on the parts sees what a download would reach.
struct AbsoluteUrl {
    std::string scheme;
    std::string username;
    std::optional<std::string> password;
    std::string host;  // empty when there is none; an IPv6 address keeps its brackets
    std::variant<std::monostate, Ipv4Address, Ipv6Address> address;  // a numeric host
    std::optional<std::uint16_t> port;
    std::string path;  // as written, from its first slash or all of an opaque path
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    // A path that is no list of segments ("x" in "mailto:x"), so no base for a relative one.
    bool opaque_path = false;
};

// The parser's description of what is wrong, e.g. "relative URL without a base".
std::expected<AbsoluteUrl, std::string> parse_absolute_url(std::string_view text);

// The pairs of an application/x-www-form-urlencoded query, in order: plus signs decode as
// spaces and percent-escapes as bytes; a pair without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> decode_form_query(std::string_view query);

}  // namespace kelvanor::application
