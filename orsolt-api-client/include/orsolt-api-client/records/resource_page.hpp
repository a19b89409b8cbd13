#pragma once

// One page of a catalog listing, generic over its item record, the page
// with only a next cursor, and the reply that is only a list. The cursors
// and the revision are opaque texts, carried exactly as the service sent
// them. Unknown keys are skipped; an
// absent cursor is none and is written as null.

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/record_declaration.hpp"

namespace orsolt::api::records {

using kelvanor::application::Record;
using kelvanor::application::RecordSpec;

template <typename Item>
struct ResourcePage {
    std::vector<Item> items{};
    std::optional<std::string> next_cursor{};
    std::optional<std::string> previous_cursor{};
    std::string revision{};

    static const RecordSpec<ResourcePage>& spec() {
        namespace kinds = kelvanor::application::kinds;
        using kelvanor::application::field;
        using R = ResourcePage;
        static const std::string identity =
            "orsolt_api::ResourcePage<" + std::string(Item::spec().head.name) + ">";
        static const auto spec = kelvanor::application::declare_record<R>(
            {.name = "ResourcePage",
             .identity = identity,
             .unknown_keys = kelvanor::application::UnknownKeys::skip},
            {field<&R::items, kinds::List<Record<Item>>>("items"),
             field<&R::next_cursor, kinds::Optional<kinds::Text>>("nextCursor"),
             field<&R::previous_cursor, kinds::Optional<kinds::Text>>("previousCursor"),
             field<&R::revision, kinds::Text>("revision")});
        return spec;
    }
};

// A page that has only a next cursor: live devices and upload options.
template <typename Item>
struct Page {
    std::vector<Item> items{};
    std::optional<std::string> next_cursor{};

    static const RecordSpec<Page>& spec() {
        namespace kinds = kelvanor::application::kinds;
        using kelvanor::application::field;
        using R = Page;
        static const std::string identity =
            "orsolt_api::Page<" + std::string(Item::spec().head.name) + ">";
        static const auto spec = kelvanor::application::declare_record<R>(
            {.name = "Page",
             .identity = identity,
             .unknown_keys = kelvanor::application::UnknownKeys::skip},
            {field<&R::items, kinds::List<Record<Item>>>("items"),
             field<&R::next_cursor, kinds::Optional<kinds::Text>>("nextCursor")});
        return spec;
    }
};

template <typename Item>
struct Items {
    std::vector<Item> items{};

    static const RecordSpec<Items>& spec() {
        namespace kinds = kelvanor::application::kinds;
        using kelvanor::application::field;
        using R = Items;
        static const std::string identity =
            "orsolt_api::Items<" + std::string(Item::spec().head.name) + ">";
        static const auto spec = kelvanor::application::declare_record<R>(
            {.name = "Items",
             .identity = identity,
             .unknown_keys = kelvanor::application::UnknownKeys::skip},
            {field<&R::items, kinds::List<Record<Item>>>("items")});
        return spec;
    }
};

}  // namespace orsolt::api::records
