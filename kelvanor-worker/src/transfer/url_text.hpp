#pragma once

// The text of a parsed URL, and the pieces that are put into one: the
// serialisation a request is sent to (default ports left out), form-encoded
// query pairs and escaped path segments.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvanor-application/devices/absolute_url.hpp"

namespace kelvanor::worker::transfer {

std::string url_text(const application::AbsoluteUrl& url);

// application/x-www-form-urlencoded: letters, digits and *-._ kept, a space
// as "+", every other byte percent-encoded.
std::string form_encode(std::string_view text);
std::string form_query(const std::vector<std::pair<std::string, std::string>>& pairs);

// A path segment: unreserved characters kept, every other byte percent-encoded.
std::string path_segment(std::string_view text);

}  // namespace kelvanor::worker::transfer
