#pragma once

// A `kelvanor://analysis?` link to an existing view: a persisted page, at most
// one plot or widget on it, and the loaded outings the view needs. URL form:
// "kelvanor://analysis?v=1&page=<id>" then "&target=<id>" when there is a
// target and "&source=<id>" per source, identities in lower-case hyphenated
// form. Every refusal is invalid_arguments "Invalid analysis link. Use a link
// created by Kelvanor for an existing page, plot or widget.".

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application::records::context_links {

inline constexpr std::size_t view_link_source_limit = 16;
inline constexpr std::size_t view_link_text_limit = 4096;

struct ViewLink {
    std::vector<Uuid> sources;
    Uuid page;
    std::optional<Uuid> target;

    // Non-nil identities and at most 16 distinct sources.
    static std::expected<void, ApplicationError> check(const ViewLink& link);
    static std::expected<std::string, ApplicationError> to_url(const ViewLink& link);
    static std::expected<ViewLink, ApplicationError> parse(std::string_view text);
    // {"page", "target", "sources"}.
    static Json to_json(const ViewLink& link);
};

}  // namespace kelvanor::application::records::context_links
