#include "orsolt-api-client/api_url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "kelvanor-application/devices/absolute_url.hpp"

namespace orsolt::api {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

constexpr char hex_digits[] = "0123456789ABCDEF";

bool is_ascii_alnum(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9');
}

void append_escape(std::string& out, unsigned char byte) {
    out += '%';
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0x0f];
}

// A refusal is told in the URL standard's words (no scheme, no host, a port, address or host name
// that is none); one the standard has no word for (a scheme the library does not speak, bytes it
// will not take in a path) keeps the library's own.
std::string parser_message(CURLUcode code) {
    switch (code) {
        case CURLUE_MALFORMED_INPUT:
        case CURLUE_BAD_SCHEME:
        case CURLUE_NO_SCHEME:
            return "relative URL without a base";
        case CURLUE_NO_HOST:
            return "empty host";
        case CURLUE_BAD_PORT_NUMBER:
            return "invalid port number";
        case CURLUE_BAD_IPV6:
            return "invalid IPv6 address";
        case CURLUE_BAD_HOSTNAME:
            return "invalid domain character";
        case CURLUE_LACKS_IDN:
            return "invalid international domain name";
        default:
            return curl_url_strerror(code);
    }
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the host's last label (one trailing full stop aside) is a number, decimal or "0x" hex:
// such a host names an IPv4 address or nothing.
bool ends_in_number(std::string_view host) {
    if (host.ends_with('.'))
        host.remove_suffix(1);
    std::string_view last = host.substr(host.rfind('.') + 1);
    if (!last.empty() && std::ranges::all_of(last, [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return (last.starts_with("0x") || last.starts_with("0X")) &&
           std::ranges::all_of(last.substr(2), is_hex_digit);
}

// The library takes a numeric host that is no IPv4 address ("999.1.1.1") for a name to look up;
// the URL standard refuses it, and so does the base here.
std::optional<std::string> numeric_host_refusal(CURLU* url) {
    char* host = nullptr;
    if (curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return std::nullopt;
    const std::string text(host);
    curl_free(host);
    if (text.starts_with('[') || !ends_in_number(text))
        return std::nullopt;
    auto read = kelvanor::application::parse_absolute_url("http://" + text + "/");
    if (read)
        return std::nullopt;
    return std::move(read.error());
}

std::expected<std::string, std::string> url_text(CURLU* url) {
    char* text = nullptr;
    if (const CURLUcode got = curl_url_get(url, CURLUPART_URL, &text, 0); got != CURLUE_OK) {
        return std::unexpected(parser_message(got));
    }
    std::string result(text);
    curl_free(text);
    return result;
}

std::expected<UrlHandle, std::string> parsed(const std::string& text) {
    UrlHandle url(curl_url(), curl_url_cleanup);
    if (!url) {
        return std::unexpected("out of memory");
    }
    if (const CURLUcode set = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0);
        set != CURLUE_OK) {
        return std::unexpected(parser_message(set));
    }
    if (auto refused = numeric_host_refusal(url.get())) {
        return std::unexpected(std::move(*refused));
    }
    return url;
}

}  // namespace

std::string form_query(const QueryPairs& query) {
    std::string text;
    for (const auto& [key, value] : query) {
        if (!text.empty()) {
            text += '&';
        }
        text += form_encode(key) + "=" + form_encode(value);
    }
    return text;
}

std::string form_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_ascii_alnum(byte) || byte == '*' || byte == '-' || byte == '.' || byte == '_') {
            out += c;
        } else if (byte == ' ') {
            out += '+';
        } else {
            append_escape(out, byte);
        }
    }
    return out;
}

std::string escape_path_segment(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_ascii_alnum(byte) || byte == '-' || byte == '_') {
            out += c;
        } else {
            append_escape(out, byte);
        }
    }
    return out;
}

std::expected<std::string, std::string> api_base_url(std::string_view text) {
    auto url = parsed(std::string(text));
    if (!url) {
        return std::unexpected(url.error());
    }
    char* path = nullptr;
    curl_url_get(url->get(), CURLUPART_PATH, &path, 0);
    std::string path_text = path ? path : "";
    curl_free(path);
    if (!path_text.ends_with('/')) {
        path_text += '/';
        curl_url_set(url->get(), CURLUPART_PATH, path_text.c_str(), 0);
    }
    return url_text(url->get());
}

std::expected<std::string, std::string> resolve_api_url(const std::string& base,
                                                        std::string_view path,
                                                        const QueryPairs& query) {
    auto url = parsed(base);
    if (!url) {
        return std::unexpected(url.error());
    }
    while (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    // An empty reference would keep the base's query: the base path itself.
    const std::string reference = path.empty() ? "./" : std::string(path);
    if (const CURLUcode set = curl_url_set(url->get(), CURLUPART_URL, reference.c_str(), 0);
        set != CURLUE_OK) {
        return std::unexpected(parser_message(set));
    }
    auto text = url_text(url->get());
    // Appended as written: the parser would lower-case the escapes' digits.
    if (text && !query.empty()) {
        *text += (text->find('?') == std::string::npos ? '?' : '&') + form_query(query);
    }
    return text;
}

}  // namespace orsolt::api
