/*
 * Finds the page, and then the item on it, that a link points to in a published workspace held as
 * JSON. Both lookups compare canonical identity text and return a pointer into the caller's
 * document, so nothing found is copied and the pointer is valid only while that document lives
 * unchanged. The page lookup comes first, as its result is what the item lookup searches.
 */
#include "kelvanor-application/records/context_links/linked_item.hpp"

#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::records::context_links {
namespace {

// An element matches only when its `id` is exactly the canonical text: no
// other spelling of the same identity, no other JSON type.
const Json* first_with_id(const Json& elements, const std::string& id) {
    // Anything but an array counts as having no match, so a document of the wrong shape ends in
    // the callers' not-found error.
    if (!elements.is_array()) {
        return nullptr;
    }
    for (const auto& element : elements) {
        if (!element.is_object()) {
            continue;
        }
        const auto member = element.find("id");
        // The string check has to come before get_ref, which throws on a value of another type.
        if (member != element.end() && member->is_string() &&
            member->get_ref<const std::string&>() == id) {
            return &element;
        }
    }
    return nullptr;
}

// Lists what is refused, so a kind newly added to LayoutKind can be linked unless it is named
// here.
bool may_be_linked(layout::LayoutKind kind) {
    using layout::LayoutKind;
    return kind != LayoutKind::widget_row && kind != LayoutKind::axis && kind != LayoutKind::trace;
}

}  // namespace

std::expected<const Json*, ApplicationError> find_linked_page(const Json& published_workspace,
                                                              const Uuid& page) {
    const Json* pages = nullptr;
    if (published_workspace.is_object()) {
        const auto member = published_workspace.find("pages");
        pages = member == published_workspace.end() ? nullptr : &*member;
    }
    const Json* found = pages == nullptr ? nullptr : first_with_id(*pages, page.to_string());
    if (found == nullptr) {
        return std::unexpected(ApplicationError::make(ErrorCode::not_found,
                                                      "The linked page is no longer available."));
    }
    return found;
}

std::expected<const Json*, ApplicationError> find_linked_item(const Json& page,
                                                              const Uuid& target) {
    const auto items = page.find("items");
    const Json* found = items == page.end() ? nullptr : first_with_id(*items, target.to_string());
    if (found == nullptr) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::not_found, "The linked plot or widget is not in this page."));
    }
    const auto kind_member = found->find("kind");
    // A missing kind becomes JSON null and goes through the same decoder as a present one, so the
    // decoder alone judges it and its error is passed on.
    Json kind_value = kind_member == found->end() ? Json() : *kind_member;
    auto kind = decode_operation_arguments<UnitEnum<layout::LayoutKind>>(std::move(kind_value));
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (!may_be_linked(*kind)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "Link to a plot or widget, not an axis, trace or row."));
    }
    return found;
}

}  // namespace kelvanor::application::records::context_links
