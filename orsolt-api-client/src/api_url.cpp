#include "orsolt-api-client/api_url.hpp"

#include <curl/curl.h>

#include <memory>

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

std::string parser_message(CURLUcode code) {
    return curl_url_strerror(code);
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
    char* scheme = nullptr;
    curl_url_get(url->get(), CURLUPART_SCHEME, &scheme, 0);
    const std::string scheme_text = scheme ? scheme : "";
    curl_free(scheme);
    if (scheme_text != "http" && scheme_text != "https") {
        return std::unexpected(parser_message(CURLUE_UNSUPPORTED_SCHEME));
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
