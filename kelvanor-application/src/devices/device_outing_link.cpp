#include "kelvanor-application/devices/device_outing_link.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace kelvanor::application {
namespace {

constexpr std::string_view default_outing_name = "Device outing";
constexpr std::string_view direct_address_text =
    "Use the device's direct HTTP or HTTPS download address.";

std::unexpected<std::string> failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        // Besides giving the right answer for short text, this keeps the iterator subtraction
        // below from going before the start of the text.
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

bool ipv4_is_local(const Ipv4Address& address) {
    return address[0] == 127 || address == Ipv4Address{0, 0, 0, 0};
}

bool ipv6_is_local(const Ipv6Address& address) {
    const bool leading_zeros = std::all_of(address.begin(), address.begin() + 5,
                                           [](std::uint16_t piece) { return piece == 0; });
    if (leading_zeros && address[5] == 0 && address[6] == 0 &&
        (address[7] == 0 || address[7] == 1)) {
        return true;  // :: and ::1
    }
    // An IPv4-mapped address is judged by the IPv4 address inside it. For ::ffff:7f00:1 the pieces
    // 0x7f00 and 0x0001 split into 127, 0, 0 and 1, so it is local like 127.0.0.1.
    if (leading_zeros && address[5] == 0xffff) {
        const Ipv4Address mapped{
            static_cast<std::uint8_t>(address[6] >> 8), static_cast<std::uint8_t>(address[6]),
            static_cast<std::uint8_t>(address[7] >> 8), static_cast<std::uint8_t>(address[7])};
        return ipv4_is_local(mapped);
    }
    return false;
}

bool host_is_local(const AbsoluteUrl& url) {
    if (const auto* v4 = std::get_if<Ipv4Address>(&url.address)) {
        return ipv4_is_local(*v4);
    }
    if (const auto* v6 = std::get_if<Ipv6Address>(&url.address)) {
        return ipv6_is_local(*v6);
    }
    // Trailing dots only mark a name as fully qualified, so "localhost." must be treated as
    // "localhost". The leading dot in the suffix makes "dev.localhost" local but leaves
    // "mylocalhost" alone.
    std::string_view name = url.host;
    while (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    return ends_with_ignoring_case(name, ".localhost") || name == "localhost";
}

bool is_id(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// The format a download path is exported in, or none for any other path.
std::optional<std::string_view> format_of_path(std::string_view path) {
    std::vector<std::string_view> segments;
    // Empty segments are kept: a leading slash gives an empty first segment, and a trailing slash
    // adds an empty last one. "/api/outings/a1/data" thus has 5 segments, while the same path with
    // a final slash has 6 and matches no format.
    for (std::size_t start = 0; start <= path.size();) {
        const auto slash = std::min(path.find('/', start), path.size());
        segments.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    auto at = [&](std::size_t i, std::string_view text) { return segments[i] == text; };
    // The size is tested first because the indexing that follows is unchecked.
    if (segments.size() == 5 && at(0, "") && at(1, "api") && at(2, "outings") &&
        is_id(segments[3]) && at(4, "data")) {
        return "kln";
    }
    if (segments.size() == 7 && at(0, "") && at(1, "api") && at(2, "outings") &&
        is_id(segments[3]) && at(4, "videos") && is_id(segments[5]) && at(6, "with-data")) {
        return "xkln";
    }
    return std::nullopt;
}

bool is_control(char32_t code_point) {
    return code_point <= 0x1f || (code_point >= 0x7f && code_point <= 0x9f);
}

// Control characters, also the two-byte UTF-8 forms of U+0080 to U+009F.
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80 && is_control(byte)) {
            return true;
        }
        // In UTF-8 the code points U+0080 to U+009F are the byte 0xc2 followed by 0x80 to 0x9f, so
        // U+0085 is found as c2 85. A lone 0xc2 at the end of the text is not reported.
        if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                return true;
            }
        }
    }
    return false;
}

bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

bool is_open_link(const AbsoluteUrl& url) {
    return url.scheme == "kelvanor" && url.host == "open" &&
           (url.path.empty() || url.path == "/") && !url.port && url.username.empty() &&
           !url.password && !url.fragment;
}

}  // namespace

// Requires a host, HTTP or HTTPS, and nothing beyond scheme, host, port and path. The path is left
// to the callers, who need opposite things of it: an origin must have none, an outing link must
// have an export path.
std::expected<void, std::string> check_device_download_address(const AbsoluteUrl& url) {
    if (url.host.empty()) {
        return failure("The device address is missing.");
    }
    if ((url.scheme != "http" && url.scheme != "https") || host_is_local(url) ||
        !url.username.empty() || url.password || url.query || url.fragment) {
        return failure(direct_address_text);
    }
    return {};
}

std::expected<DeviceOutingLink, std::string> parse_device_outing_link(std::string_view link) {
    if (link.size() > device_outing_link_limit) {
        return failure("The Kelvanor link is too long.");
    }
    const auto parsed = parse_absolute_url(link);
    if (!parsed) {
        return failure("Invalid Kelvanor link.");
    }
    if (!is_open_link(*parsed)) {
        return failure("Unsupported Kelvanor link.");
    }
    std::map<std::string, std::string> values;
    for (auto& [key, value] : decode_form_query(parsed->query.value_or(""))) {
        const bool known = key == "url" || key == "name" || key == "format";
        // Checking for the key before inserting it makes a repeated parameter an error, so neither
        // of two "url" values silently wins.
        if (!known || values.contains(key)) {
            return failure("Invalid or repeated Kelvanor link parameter.");
        }
        values.emplace(std::move(key), std::move(value));
    }
    if (!values.contains("url")) {
        return failure("The device download URL is missing.");
    }
    // The value was already percent-decoded with the query, so it is parsed as a URL in its own
    // right and must meet the address rules separately from the outer link.
    auto url = parse_absolute_url(values["url"]);
    if (!url) {
        return std::unexpected(url.error());
    }
    if (auto address = check_device_download_address(*url); !address) {
        return std::unexpected(address.error());
    }
    if (!values.contains("format")) {
        return failure("The download format is missing.");
    }
    // A path that matches no export gives an empty optional, which never equals the stated format,
    // so this one comparison refuses both unknown paths and wrong formats. "/api/outings/a1/data"
    // passes with "kln" and fails with "xkln".
    if (format_of_path(url->path) != std::optional<std::string_view>(values["format"])) {
        return failure("The link is not a supported device outing export.");
    }
    // A missing or blank name falls back to the default before the control-character test, so a
    // name of a single tab is replaced rather than refused.
    std::string name = values.contains("name") && !is_blank(values["name"])
                           ? values["name"]
                           : std::string(default_outing_name);
    if (name.size() > device_outing_name_limit || has_control_character(name)) {
        return failure("Invalid outing name.");
    }
    return DeviceOutingLink{std::move(*url), values["format"], std::move(name)};
}

}  // namespace kelvanor::application
