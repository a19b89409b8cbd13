#include "kelvanor-desk/root/page_identities.hpp"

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

}  // namespace

application::Json with_fresh_identities(application::Json record) {
    renew_ids(record,
              [](const std::string&) { return application::Uuid::random_v4().to_string(); });
    return record;
}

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

void make_identities_unique(application::Json& record, std::set<std::string>& seen) {
    const std::string nil = application::Uuid::nil().to_string();
    renew_ids(record, [&](const std::string& id) {
        std::string kept = id;
        while (kept == nil || seen.contains(kept)) {
            kept = application::Uuid::random_v4().to_string();
        }
        seen.insert(kept);
        return kept;
    });
}

}  // namespace kelvanor::desk::root
