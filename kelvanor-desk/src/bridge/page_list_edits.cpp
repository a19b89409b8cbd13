/*
 * Works out a new page list without touching the caller's, and gives none when the pages have
 * moved on since the change was prepared. Both layout functions match pages by record_id and
 * compare contents through normal_record, so a difference in written form alone is no conflict.
 * One rebuilds the list in a new order, the other swaps records in place.
 */
#include "bridge/page_list_edits.hpp"

#include <map>

#include "kelvanor-desk/page/structural/page_model_edits.hpp"

namespace kelvanor::desk {

using application::Json;
using application::Uuid;

std::optional<Uuid> record_id(const Json& record) {
    const auto found = record.is_object() ? record.find("id") : record.end();
    if (found == record.end() || !found->is_string())
        return std::nullopt;
    auto id = application::parse_uuid(found->get<std::string>());
    return id ? std::optional<Uuid>(*id) : std::nullopt;
}

std::optional<Json> normal_record(const Json& record) {
    auto decoded = structural::decode_persisted_telemetry_page(record);
    if (!decoded)
        return std::nullopt;
    auto written = structural::persisted_page_to_json(*decoded);
    return written ? std::optional<Json>(std::move(*written)) : std::nullopt;
}

std::optional<root::LayoutRecord> edited_layout(const root::LayoutRecord& current,
                                                const structural::Edit& edit) {
    std::map<Uuid, Json> records;
    std::vector<Uuid> order;
    for (const Json& record : current.pages) {
        auto id = record_id(record);
        if (!id)
            return std::nullopt;
        order.push_back(*id);
        records.emplace(*id, record);
    }
    auto page = record_id(edit.page);
    // The whole order must match, so a page added, closed or moved since preparation refuses the
    // edit.
    if (order != edit.before_order || !page)
        return std::nullopt;
    const Json& expected = edit.replacement ? edit.replacement->page : edit.page;
    if (auto found = records.find(*page); found != records.end()) {
        // A plain insert must bring a new identity; one already in the list refuses it.
        if (edit.insert && !edit.replacement)
            return std::nullopt;
        // A record that does not read as a page gives none here, which equals no page, so it
        // refuses too.
        if (normal_record(found->second) != expected)
            return std::nullopt;
    }
    if (edit.insert || edit.replacement)
        records.insert_or_assign(*page, edit.page);
    root::LayoutRecord next;
    for (const Uuid& id : edit.after_order) {
        auto found = records.find(id);
        if (found == records.end())
            return std::nullopt;
        // Taken before the push, the size is this page's index: for the order B, A with A active,
        // B is already in and active becomes 1.
        if (edit.after_active == id)
            next.active = next.pages.size();
        next.pages.push_back(found->second);
    }
    return next;
}

std::optional<root::LayoutRecord> moved_layout(root::LayoutRecord layout,
                                               const std::vector<structural::Version>& before,
                                               const std::vector<structural::Version>& after) {
    std::size_t replaced = 0;
    for (Json& record : layout.pages) {
        auto id = record_id(record);
        for (std::size_t i = 0; id && i < before.size() && i < after.size(); ++i) {
            if (record_id(before[i].model) != id) {
                continue;
            }
            if (normal_record(record) != before[i].model) {
                return std::nullopt;
            }
            record = after[i].model;
            ++replaced;
        }
    }
    // With two versions and one of their pages gone, replaced is 1 and the whole change is
    // refused, not half applied.
    return replaced == before.size() ? std::optional(std::move(layout)) : std::nullopt;
}

}  // namespace kelvanor::desk
