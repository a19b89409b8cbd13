/*
 * Turns a view link into its URL text and back, and into JSON. `check` holds the rules for a
 * finished link, and both `to_url` and `parse` run it, so a link that breaks them is neither
 * written nor accepted. `parse` cuts the query at the ampersands and hands the pieces to
 * `take_piece`, which collects them in ParsedPieces; the first bad piece ends the parse with the
 * same error as any other failure.
 */
#include "kelvanor-application/records/context_links/view_link.hpp"

#include <algorithm>
#include <set>

namespace kelvanor::application::records::context_links {
namespace {

constexpr std::string_view link_prefix = "kelvanor://analysis?";

ApplicationError invalid_link() {
    return ApplicationError::make(
        ErrorCode::invalid_arguments,
        "Invalid analysis link. Use a link created by Kelvanor for an existing page, plot or "
        "widget.");
}

// Only the canonical spelling of a non-nil identity is part of a link.
std::optional<Uuid> canonical_uuid(std::string_view text) {
    auto id = parse_uuid(text);
    if (!id || id->is_nil() || id->to_string() != text) {
        return std::nullopt;
    }
    return *id;
}

// What the pieces of a link's query have given so far.
struct ParsedPieces {
    // Set once `v=1` has been seen, so that a second one can be refused and a missing one noticed.
    bool version = false;
    std::optional<Uuid> page;
    std::optional<Uuid> target;
    std::vector<Uuid> sources;
};

// Pieces may come in any order. The value is all that follows the first equals sign, so `page=A=B`
// gives the value `A=B`, which is no canonical identity and is refused.
bool take_piece(ParsedPieces& parsed, std::string_view piece) {
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view key = piece.substr(0, equals);
    const std::string_view value = piece.substr(equals + 1);
    if (key == "v") {
        if (parsed.version || value != "1") {
            return false;
        }
        parsed.version = true;
        return true;
    }
    if (key != "page" && key != "target" && key != "source") {
        return false;
    }
    const auto id = canonical_uuid(value);
    if (!id) {
        return false;
    }
    if (key == "page" || key == "target") {
        std::optional<Uuid>& slot = key == "page" ? parsed.page : parsed.target;
        if (slot) {
            return false;
        }
        slot = *id;
        return true;
    }
    // Refusing a source here keeps the list within the limit while parsing, which also bounds the
    // linear search for duplicates.
    if (parsed.sources.size() >= view_link_source_limit ||
        std::find(parsed.sources.begin(), parsed.sources.end(), *id) != parsed.sources.end()) {
        return false;
    }
    parsed.sources.push_back(*id);
    return true;
}

}  // namespace

// A set drops repeats, so differing sizes reveal a duplicate: sources A, B, A give 2 distinct
// against 3 listed.
std::expected<void, ApplicationError> ViewLink::check(const ViewLink& link) {
    const std::set<Uuid> distinct(link.sources.begin(), link.sources.end());
    const bool nil_source = std::any_of(link.sources.begin(), link.sources.end(),
                                        [](const Uuid& id) { return id.is_nil(); });
    if (link.page.is_nil() || (link.target && link.target->is_nil()) || nil_source ||
        link.sources.size() > view_link_source_limit || distinct.size() != link.sources.size()) {
        return std::unexpected(invalid_link());
    }
    return {};
}

std::expected<std::string, ApplicationError> ViewLink::to_url(const ViewLink& link) {
    if (auto checked = check(link); !checked) {
        return std::unexpected(checked.error());
    }
    std::string url(link_prefix);
    url += "v=1&page=" + link.page.to_string();
    if (link.target) {
        url += "&target=" + link.target->to_string();
    }
    for (const Uuid& source : link.sources) {
        url += "&source=" + source.to_string();
    }
    return url;
}

std::expected<ViewLink, ApplicationError> ViewLink::parse(std::string_view text) {
    if (text.size() > view_link_text_limit || !text.starts_with(link_prefix)) {
        return std::unexpected(invalid_link());
    }
    ParsedPieces parsed;
    std::string_view rest = text.substr(link_prefix.size());
    // For `v=1&page=P` the first ampersand is at 3, so the pieces are `v=1` and then `page=P`,
    // where no ampersand is left and the loop ends. An empty query or a trailing ampersand yields
    // an empty piece, which has no equals sign and fails.
    while (true) {
        const auto ampersand = rest.find('&');
        if (!take_piece(parsed, rest.substr(0, ampersand))) {
            return std::unexpected(invalid_link());
        }
        if (ampersand == std::string_view::npos) {
            break;
        }
        rest = rest.substr(ampersand + 1);
    }
    // Has to come before the link is built, because that step dereferences `parsed.page`.
    if (!parsed.version || !parsed.page) {
        return std::unexpected(invalid_link());
    }
    ViewLink link{
        .sources = std::move(parsed.sources), .page = *parsed.page, .target = parsed.target};
    if (auto checked = check(link); !checked) {
        return std::unexpected(checked.error());
    }
    return link;
}

// `target` is written as null when absent, so the key is present either way. Starting from an
// explicit array keeps an empty source list as an empty array instead of null.
Json ViewLink::to_json(const ViewLink& link) {
    Json value = Json::object();
    value["page"] = link.page.to_string();
    value["target"] = link.target ? Json(link.target->to_string()) : Json(nullptr);
    Json sources = Json::array();
    for (const Uuid& source : link.sources) {
        sources.push_back(source.to_string());
    }
    value["sources"] = std::move(sources);
    return value;
}

}  // namespace kelvanor::application::records::context_links
