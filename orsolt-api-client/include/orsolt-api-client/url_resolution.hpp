#pragma once

// Resolving a relative path reference against an absolute base URL: the
// result keeps the base's scheme, credentials, host and port, replaces
// everything after the last slash of the base's path by the reference and
// drops the base's query and fragment ("/desktop-auth/" + "a/b" gives
// "/desktop-auth/a/b"; "/desktop-auth" + "a/b" gives "/a/b").

#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/devices/absolute_url.hpp"

namespace orsolt::api {

using kelvanor::application::AbsoluteUrl;

// The URL as text: default ports (80 for http, 443 for https) left out, a
// numeric IPv4 host written in dotted decimal.
std::string serialize_url(const AbsoluteUrl& url);

// `reference` is a path without a scheme, a leading slash, a query or a fragment. A base
// with an opaque path ("mailto:x") has no folder to resolve it in: "relative URL with a
// cannot-be-a-base base".
std::expected<AbsoluteUrl, std::string> resolve_path_reference(const AbsoluteUrl& base,
                                                               std::string_view reference);

}  // namespace orsolt::api
