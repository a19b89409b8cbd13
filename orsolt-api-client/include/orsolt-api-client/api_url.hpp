#pragma once

// The cloud API's URLs, parsed and joined by the HTTP library's URL parser:
// a base whose path always ends with a slash, request paths resolved below
// it as relative references, and query pairs appended form-encoded.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orsolt::api {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The URL as the parser writes it, its path ending with a slash (one is
// appended to an empty path or one that lacks it); the parser's message when
// the text is no absolute http or https URL.
std::expected<std::string, std::string> api_base_url(std::string_view text);

// `path` with its leading slashes removed, resolved against the base as a
// relative reference, then the pairs appended in order to its query; no
// question mark when there are no pairs.
std::expected<std::string, std::string> resolve_api_url(const std::string& base,
                                                        std::string_view path,
                                                        const QueryPairs& query);

// application/x-www-form-urlencoded: ASCII letters, digits and "*-._" stay,
// a space becomes "+", every other byte "%XX" with upper-case digits.
std::string form_encode(std::string_view text);

// The pairs form-encoded and joined by "&", in order.
std::string form_query(const QueryPairs& query);

// One path segment: ASCII letters, digits, "-" and "_" stay, every other
// byte becomes "%XX" with upper-case digits (so "." gives "%2E", "/" "%2F").
std::string escape_path_segment(std::string_view text);

}  // namespace orsolt::api
