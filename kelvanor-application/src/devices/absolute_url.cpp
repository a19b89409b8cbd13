// A strict reader of absolute URLs: the parts a download or a link check looks at, with
// numeric hosts read as browsers read them.
#include "kelvanor-application/devices/absolute_url.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace kelvanor::application {
namespace {

constexpr std::string_view relative_without_base = "relative URL without a base";
constexpr std::string_view invalid_port = "invalid port number";
constexpr std::string_view invalid_ipv4 = "invalid IPv4 address";
constexpr std::string_view invalid_ipv6 = "invalid IPv6 address";
constexpr std::string_view invalid_domain = "invalid domain character";
constexpr std::string_view empty_host = "empty host";

std::unexpected<std::string> failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// Bytes a browser would strip or re-encode before parsing; refused here.
bool has_unclean_byte(std::string_view text) {
    // Refuses control bytes, space, DEL and everything beyond ASCII, so later steps work on
    // printable ASCII.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte >= 0x7f || c == '\\';
    });
}

// Succeeds only if the whole text is consumed: from_chars stops at the first foreign character, so
// "12a" fails on the end check, and a number too large for 64 bits fails on the error.
std::optional<std::uint64_t> number_in_base(std::string_view digits, int base) {
    if (digits.empty()) {
        return 0;  // "0x" alone is zero
    }
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// One part of a numeric host: decimal, hexadecimal after "0x" or octal after a leading 0.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    // Order matters: "0x7f" is 127 and "010" is 8, while "08" fails as octal instead of falling
    // back to decimal. A lone "0" is too short for either prefix and is read as decimal.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        return number_in_base(part.substr(2), 16);
    }
    if (part.size() >= 2 && part[0] == '0') {
        return number_in_base(part.substr(1), 8);
    }
    return part.empty() ? std::nullopt : number_in_base(part, 10);
}

// The result has at least one part, also for empty text, and a trailing separator yields a final
// empty part. The parts are views into the text, so it must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

std::vector<std::string_view> host_labels(std::string_view host) {
    auto labels = split(host, '.');
    // "1.2.3.4." becomes four labels. A lone empty label stays, so callers may use back() on the
    // result.
    if (labels.size() > 1 && labels.back().empty()) {
        labels.pop_back();  // one trailing full stop
    }
    return labels;
}

// A host whose last label is a number is an IPv4 address or no host at all.
bool ends_in_number(std::string_view host) {
    const auto last = host_labels(host).back();
    // Digits alone are enough, even "08", which is no valid octal: such a host then fails in
    // parse_ipv4 rather than passing as a name. "0xzz" does not count and stays a name.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) {
        return true;
    }
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           ipv4_number(last).has_value();
}

std::optional<Ipv4Address> parse_ipv4(std::string_view host) {
    const auto labels = host_labels(host);
    if (labels.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (const auto label : labels) {
        const auto number = ipv4_number(label);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    // The last number fills every byte the earlier ones left.
    const std::size_t last_bytes = 5 - numbers.size();
    // With "1.2" two numbers are given, so the last may fill 3 bytes and must be below 16777216.
    // One number alone may fill 4 bytes, a limit of 2^32 that needs the 64-bit shift.
    if (numbers.back() >= (std::uint64_t{1} << (8 * last_bytes))) {
        return std::nullopt;
    }
    std::uint32_t value = static_cast<std::uint32_t>(numbers.back());
    // Earlier numbers go in from the top byte down. For "1.2.772" the last number is 3 * 256 + 4
    // and fills two bytes; adding 1 shifted by 24 and 2 shifted by 16 gives 1.2.3.4.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        value += static_cast<std::uint32_t>(numbers[i]) << (8 * (3 - i));
    }
    return Ipv4Address{static_cast<std::uint8_t>(value >> 24),
                       static_cast<std::uint8_t>(value >> 16),
                       static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// Four decimal numbers of at most 255 without leading zeros, as IPv6 text may end in.
std::optional<Ipv4Address> parse_dotted_quad(std::string_view text) {
    const auto parts = split(text, '.');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    Ipv4Address address{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto part = parts[i];
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
            !std::all_of(part.begin(), part.end(), is_digit)) {
            return std::nullopt;
        }
        const auto number = number_in_base(part, 10);
        if (!number || *number > 255) {
            return std::nullopt;
        }
        address[i] = static_cast<std::uint8_t>(*number);
    }
    return address;
}

std::optional<std::vector<std::uint16_t>> ipv6_pieces(std::string_view text, bool may_end_in_ipv4) {
    std::vector<std::uint16_t> pieces;
    if (text.empty()) {
        return pieces;
    }
    const auto parts = split(text, ':');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto part = parts[i];
        if (may_end_in_ipv4 && i + 1 == parts.size() && part.find('.') != std::string_view::npos) {
            const auto quad = parse_dotted_quad(part);
            if (!quad) {
                return std::nullopt;
            }
            pieces.push_back(static_cast<std::uint16_t>(((*quad)[0] << 8) | (*quad)[1]));
            pieces.push_back(static_cast<std::uint16_t>(((*quad)[2] << 8) | (*quad)[3]));
            continue;
        }
        // Four hex digits at most, so the value fits 16 bits. The test for an empty part is needed
        // because number_in_base reads empty text as 0; it rejects a stray single colon as in
        // ":1".
        const auto value = part.size() <= 4 ? number_in_base(part, 16) : std::nullopt;
        if (part.empty() || !value) {
            return std::nullopt;
        }
        pieces.push_back(static_cast<std::uint16_t>(*value));
    }
    return pieces;
}

std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
    const auto gap = text.find("::");
    const bool compressed = gap != std::string_view::npos;
    // The search restarts one character after the gap, so ":::" is refused along with a second
    // "::".
    if (compressed && text.find("::", gap + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    // The text before "::" may not hold a dotted quad, since those four bytes have to end the
    // address.
    const auto head = ipv6_pieces(compressed ? text.substr(0, gap) : text, !compressed);
    const auto tail = compressed
                          ? ipv6_pieces(text.substr(gap + 2), true)
                          : std::optional<std::vector<std::uint16_t>>(std::vector<std::uint16_t>{});
    if (!head || !tail) {
        return std::nullopt;
    }
    const std::size_t given = head->size() + tail->size();
    // A "::" has to stand for at least one zero piece, hence at most 7 given; without it all 8 are
    // required.
    if ((compressed && given > 7) || (!compressed && given != 8)) {
        return std::nullopt;
    }
    // The zeros set here are the gap. For "a::b" the head fills piece 0 and the tail piece 7,
    // leaving six zeros between.
    Ipv6Address address{};
    std::copy(head->begin(), head->end(), address.begin());
    std::copy(tail->begin(), tail->end(),
              address.end() - static_cast<std::ptrdiff_t>(tail->size()));
    return address;
}

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

bool is_domain_character(char c) {
    return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_';
}

// Needs url.scheme to be set and lowercase, as the scheme decides whether the host is folded and
// read as a number.
std::expected<void, std::string> read_host(std::string_view text, AbsoluteUrl& url) {
    if (text.empty()) {
        return failure(empty_host);
    }
    if (text.front() == '[') {
        // A lone "[" fails here, so the text below has both brackets and size() - 2 cannot wrap.
        if (text.back() != ']') {
            return failure(invalid_ipv6);
        }
        const auto address = parse_ipv6(text.substr(1, text.size() - 2));
        if (!address) {
            return failure(invalid_ipv6);
        }
        url.host = lowered(text);
        url.address = *address;
        return {};
    }
    if (!std::all_of(text.begin(), text.end(), is_domain_character)) {
        return failure(invalid_domain);
    }
    // Only the web's own schemes have host names, which ignore case and may be numbers;
    // any other scheme's host is kept as written.
    if (!is_special(url.scheme)) {
        url.host = std::string(text);
        return {};
    }
    url.host = lowered(text);
    if (ends_in_number(url.host)) {
        const auto address = parse_ipv4(url.host);
        if (!address) {
            return failure(invalid_ipv4);
        }
        url.address = *address;
    }
    return {};
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http") {
        return 80;
    }
    if (scheme == "https") {
        return 443;
    }
    return std::nullopt;
}

std::expected<void, std::string> read_port(std::string_view text, AbsoluteUrl& url) {
    // A colon with nothing after it counts as no port.
    if (text.empty()) {
        return {};
    }
    if (!std::all_of(text.begin(), text.end(), is_digit)) {
        return failure(invalid_port);
    }
    const auto value = number_in_base(text, 10);
    if (!value || *value > 65535) {
        return failure(invalid_port);
    }
    // A port equal to the scheme's default is left unset, so "https" with 443 reads like a URL
    // without a port. An empty default differs from every number, so other schemes keep the port
    // as given.
    if (default_port(url.scheme) != *value) {
        url.port = static_cast<std::uint16_t>(*value);
    }
    return {};
}

std::expected<void, std::string> read_authority(std::string_view authority, AbsoluteUrl& url) {
    // The last @ ends the user part and its first colon splits it: "u:p:q@h" gives user "u" and
    // password "p:q". Escapes in them are not decoded.
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const auto userinfo = authority.substr(0, at);
        const auto colon = userinfo.find(':');
        url.username = std::string(userinfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            url.password = std::string(userinfo.substr(colon + 1));
        }
        authority.remove_prefix(at + 1);
    }
    // The port follows the last colon, outside the brackets of an IPv6 address.
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // In "[a::b]" the last colon lies inside the brackets and is no port mark; in "[a::b]:80" it
    // follows them.
    const bool has_port =
        colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
    if (auto host = read_host(authority.substr(0, has_port ? colon : authority.size()), url);
        !host) {
        return host;
    }
    return has_port ? read_port(authority.substr(colon + 1), url)
                    : std::expected<void, std::string>();
}

// "." and ".." segments, also percent-escaped, would be resolved away by a browser.
bool has_dot_segment(std::string_view path) {
    for (const auto segment : split(path, '/')) {
        // Lowercasing makes "%2E" match too. Whole segments are compared, so "a..b" passes.
        const std::string text = lowered(segment);
        if (text == "." || text == ".." || text == "%2e" || text == ".%2e" || text == "%2e." ||
            text == "%2e%2e") {
            return true;
        }
    }
    return false;
}

// Plus signs as spaces, "%XX" as the byte; a percent sign without two hex digits stays.
std::string form_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign needs two characters after it. A decoded byte is appended directly, so
        // "%2B" ends as a plus sign while a bare "+" becomes a space.
        const auto escaped = text[i] == '%' && i + 2 < text.size()
                                 ? number_in_base(text.substr(i + 1, 2), 16)
                                 : std::nullopt;
        if (escaped) {
            out.push_back(static_cast<char>(*escaped));
            i += 2;
        } else {
            out.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return out;
}

// The authority runs up to the path, the query or the fragment.
std::string_view take_authority(std::string_view& rest) {
    // npos is the largest value, so min turns a missing delimiter into the whole text. The
    // delimiter stays at the front of rest for the caller.
    const auto end = std::min(rest.find_first_of("/?#"), rest.size());
    const auto authority = rest.substr(0, end);
    rest.remove_prefix(end);
    return authority;
}

bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// A file URL has a host only after "//", and "localhost" there names this machine as no
// host does; a drive letter in its place ("file://C:/x") begins the path.
std::expected<void, std::string> read_file_host(std::string_view& rest, AbsoluteUrl& url) {
    if (!rest.starts_with("//")) {
        return {};
    }
    rest.remove_prefix(2);
    // Works on a copy so that a drive letter is left in rest: "C:/x" stays there whole, and
    // hierarchical_path later makes it "/C:/x".
    std::string_view after = rest;
    const auto host = take_authority(after);
    if (is_windows_drive_letter(host)) {
        return {};
    }
    rest = after;
    if (host.empty()) {
        return {};
    }
    // read_host is called without read_authority, so a file URL with a user name or port is
    // refused.
    auto read = read_host(host, url);
    if (read && url.host == "localhost") {
        url.host.clear();
    }
    return read;
}

// A web scheme always has a host, however many slashes lead to it ("http:host" is
// "http://host"). Any other scheme has an authority only after "//", which may be empty
// ("x:///path"); without one its path is opaque ("mailto:x") unless it starts with a slash.
std::expected<void, std::string> read_host_part(std::string_view& rest, AbsoluteUrl& url) {
    if (url.scheme == "file") {
        return read_file_host(rest, url);
    }
    if (is_special(url.scheme)) {
        // If nothing but slashes follows, rest becomes empty and the empty authority fails as an
        // empty host.
        rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
        return read_authority(take_authority(rest), url);
    }
    if (!rest.starts_with("//")) {
        url.opaque_path = !rest.starts_with('/');
        return {};
    }
    rest.remove_prefix(2);
    const auto authority = take_authority(rest);
    // A user name or a port still needs a host.
    return authority.empty() ? std::expected<void, std::string>() : read_authority(authority, url);
}

// A web URL's path always starts with a slash, also when written without one ("file:x").
std::string hierarchical_path(std::string_view path, const AbsoluteUrl& url) {
    // An empty path stays empty, so a bare web host does not gain a slash.
    const bool needs_slash = is_special(url.scheme) && !path.empty() && !path.starts_with('/');
    return needs_slash ? "/" + std::string(path) : std::string(path);
}

}  // namespace

// Cuts the text down step by step: the scheme first, as the host rules depend on it, then the
// authority, the fragment and the query; what remains is the path. The first failure ends the
// parse with a short text. Query and fragment are kept undecoded.
std::expected<AbsoluteUrl, std::string> parse_absolute_url(std::string_view text) {
    if (text.empty() || !is_alpha(text.front())) {
        return failure(relative_without_base);
    }
    if (has_unclean_byte(text)) {
        return failure("invalid character");
    }
    const auto colon = text.find(':');
    const auto scheme = text.substr(0, colon);
    if (colon == std::string_view::npos || !std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
        })) {
        return failure(relative_without_base);
    }
    AbsoluteUrl url;
    url.scheme = lowered(scheme);
    std::string_view rest = text.substr(colon + 1);
    if (auto host = read_host_part(rest, url); !host) {
        return std::unexpected(host.error());
    }
    // The fragment is cut off before the query is sought, because a "?" after "#" belongs to the
    // fragment: "/a#b?c" has the fragment "b?c" and no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    // An opaque path has no segments to resolve.
    if (!url.opaque_path && has_dot_segment(rest)) {
        return failure("unsupported dot segment in path");
    }
    url.path = url.opaque_path ? std::string(rest) : hierarchical_path(rest, url);
    return url;
}

// Splitting comes before decoding, so an escaped separator stays inside its value: "a=1%262&b"
// gives ("a", "1&2") and ("b", ""). Repeated names are kept in order and empty pieces are skipped.
std::vector<std::pair<std::string, std::string>> decode_form_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto pair : split(query, '&')) {
        if (pair.empty()) {
            continue;
        }
        const auto equals = pair.find('=');
        pairs.emplace_back(form_decoded(pair.substr(0, equals)),
                           equals == std::string_view::npos
                               ? std::string()
                               : form_decoded(pair.substr(equals + 1)));
    }
    return pairs;
}

}  // namespace kelvanor::application
