/*
 * Joins the parts of a parsed URL into text, and escapes raw text that is to be put into one.
 * url_text copies user, path, query and fragment as they stand, so escaping belongs to an earlier
 * step: form_query for a query, path_segment for one piece of a path.
 */
#include "url_text.hpp"

#include <variant>

namespace kelvanor::worker::transfer {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

bool is_alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void append_escaped(std::string& out, unsigned char c) {
    out += '%';
    // The high four bits pick the first digit and the low four the second: "/" is 0x2F, which
    // gives 2 and 15, so "%2F".
    out += hex_digits[c >> 4];
    out += hex_digits[c & 15];
}

bool is_default_port(const application::AbsoluteUrl& url) {
    return (url.scheme == "http" && url.port == 80) || (url.scheme == "https" && url.port == 443);
}

std::string host_text(const application::AbsoluteUrl& url) {
    // A parsed IPv4 address is written from its four numbers, so the result is dotted decimal
    // however url.host spells it.
    if (const auto* v4 = std::get_if<application::Ipv4Address>(&url.address)) {
        return std::to_string((*v4)[0]) + "." + std::to_string((*v4)[1]) + "." +
               std::to_string((*v4)[2]) + "." + std::to_string((*v4)[3]);
    }
    return url.host;
}

}  // namespace

std::string url_text(const application::AbsoluteUrl& url) {
    std::string out = url.scheme + "://";
    // A password without a user name still needs this part and comes out as ":password@".
    if (!url.username.empty() || url.password) {
        out += url.username;
        if (url.password) {
            out += ":" + *url.password;
        }
        out += "@";
    }
    out += host_text(url);
    // The port is dropped only beside its own scheme: 443 vanishes after https but stays as ":443"
    // after http.
    if (url.port && !is_default_port(url)) {
        out += ":" + std::to_string(*url.port);
    }
    out += url.path.empty() ? "/" : url.path;
    if (url.query) {
        out += "?" + *url.query;
    }
    if (url.fragment) {
        out += "#" + *url.fragment;
    }
    return out;
}

std::string form_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char raw : text) {
        const auto c = static_cast<unsigned char>(raw);
        if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += raw;
        } else if (c == ' ') {
            out += '+';
        } else {
            append_escaped(out, c);
        }
    }
    return out;
}

std::string form_query(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        // Even an empty pair adds "=", so out is empty only before the first pair.
        if (!out.empty()) {
            out += '&';
        }
        out += form_encode(key) + "=" + form_encode(value);
    }
    return out;
}

std::string path_segment(std::string_view text) {
    std::string out;
    for (const char raw : text) {
        const auto c = static_cast<unsigned char>(raw);
        // Unlike form_encode, this keeps "~", escapes "*" and turns a space into "%20", since "+"
        // in a path is a literal plus.
        if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += raw;
        } else {
            append_escaped(out, c);
        }
    }
    return out;
}

}  // namespace kelvanor::worker::transfer
