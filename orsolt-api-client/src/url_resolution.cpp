/*
 * Writes a parsed URL back as text and resolves a path against a base URL, keeping the base's
 * scheme, credentials, host and port.
 */
#include "orsolt-api-client/url_resolution.hpp"

#include <variant>

namespace orsolt::api {
namespace {

using kelvanor::application::Ipv4Address;

std::string host_text(const AbsoluteUrl& url) {
    if (const auto* v4 = std::get_if<Ipv4Address>(&url.address)) {
        return std::to_string((*v4)[0]) + "." + std::to_string((*v4)[1]) + "." +
               std::to_string((*v4)[2]) + "." + std::to_string((*v4)[3]);
    }
    return url.host;
}

bool is_default_port(const AbsoluteUrl& url) {
    return (url.scheme == "http" && url.port == 80) || (url.scheme == "https" && url.port == 443);
}

}  // namespace

std::string serialize_url(const AbsoluteUrl& url) {
    std::string text = url.scheme + "://";
    // An empty password differs from an absent one: user "u" gives "u:@" with the first and "u@"
    // with the second.
    if (!url.username.empty() || url.password) {
        text += url.username;
        if (url.password) {
            text += ":" + *url.password;
        }
        text += "@";
    }
    text += host_text(url);
    if (url.port && !is_default_port(url)) {
        text += ":" + std::to_string(*url.port);
    }
    text += url.path.empty() ? "/" : url.path;
    if (url.query) {
        text += "?" + *url.query;
    }
    if (url.fragment) {
        text += "#" + *url.fragment;
    }
    return text;
}

std::expected<AbsoluteUrl, std::string> resolve_path_reference(const AbsoluteUrl& base,
                                                               std::string_view reference) {
    if (base.opaque_path) {
        return std::unexpected("relative URL with a cannot-be-a-base base");
    }
    AbsoluteUrl resolved = base;
    const std::string path = base.path.empty() ? "/" : base.path;
    // Everything after the last slash gives way to the reference: "/a/b" with "c" gives "/a/c",
    // while "/a/b/" gives "/a/b/c". The reference is joined as it stands, so it must be a plain
    // relative path.
    resolved.path = path.substr(0, path.rfind('/') + 1) + std::string(reference);
    resolved.query.reset();
    resolved.fragment.reset();
    return resolved;
}

}  // namespace orsolt::api
