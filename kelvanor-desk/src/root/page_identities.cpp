/*
 * Renews the "id" members of saved records in three ways built on one recursive walk: a fresh UUID
 * for each id, equal new ids for equal old ones, or new ids only where one is nil or repeated. The
 * walk finds the ids and a callback decides what replaces them. An "id" that is not a UUID string
 * stays as it is.
 */
#include "kelvanor-desk/root/page_identities.hpp"

#include <algorithm>
#include <array>

namespace kelvanor::desk::root {
namespace {

constexpr std::string_view id_key = "id";

bool holds_uuid(const application::Json& value) {
    return value.is_string() && application::parse_uuid(value.get<std::string>()).has_value();
}

template <class Renew>
void renew_ids(application::Json& value, const Renew& renew) {
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (key == id_key && holds_uuid(member)) {
                member = renew(member.template get<std::string>());
            } else {
                renew_ids(member, renew);
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value) {
            renew_ids(element, renew);
        }
    }
}

// A page's members that hold identities, in the order they are visited: its own, then its rows,
// its side column, its older plot list and its event detectors.
constexpr std::array<std::string_view, 5> page_members_in_order = {"id", "rows", "column", "plots",
                                                                   "events"};

// The visiting order decides which of two equal ids make_identities_unique keeps, so the page's
// own id goes first however the members are stored. Members outside the list come last.
template <class Renew>
void renew_page_ids(application::Json& page, const Renew& renew) {
    if (!page.is_object()) {
        renew_ids(page, renew);
        return;
    }
    for (const std::string_view key : page_members_in_order) {
        const auto found = page.find(std::string(key));
        if (found == page.end())
            continue;
        if (key == id_key) {
            if (holds_uuid(*found))
                *found = renew(found->template get<std::string>());
        } else {
            renew_ids(*found, renew);
        }
    }
    for (auto& [key, member] : page.items()) {
        if (std::ranges::find(page_members_in_order, key) == page_members_in_order.end())
            renew_ids(member, renew);
    }
}

}  // namespace

application::Json with_fresh_identities(application::Json record) {
    renew_ids(record,
              [](const std::string&) { return application::Uuid::random_v4().to_string(); });
    return record;
}

// The map outlives the call, so passing it on with the next record keeps ids equal across records:
// if A became X in the first, it becomes X in the second.
application::Json with_fresh_identities(application::Json record,
                                        std::map<std::string, std::string>& renewed) {
    renew_ids(record, [&](const std::string& id) {
        auto [found, added] = renewed.try_emplace(id, std::string());
        if (added)
            found->second = application::Uuid::random_v4().to_string();
        return found->second;
    });
    return record;
}

// The set grows with each id kept, so sharing it between pages makes ids unique among them. With A
// already seen, a page holding A, B, B keeps the first B and gets fresh ids for A and the second
// B.
void make_identities_unique(application::Json& record, std::set<std::string>& seen) {
    const std::string nil = application::Uuid::nil().to_string();
    renew_page_ids(record, [&](const std::string& id) {
        std::string kept = id;
        // A fresh id has to pass the same test before it is taken.
        while (kept == nil || seen.contains(kept)) {
            kept = application::Uuid::random_v4().to_string();
        }
        seen.insert(kept);
        return kept;
    });
}

}  // namespace kelvanor::desk::root
