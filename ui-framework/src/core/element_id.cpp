/*
 * Makes element ids from source positions, and gives ids and paths of ids their hashes and ids
 * their readable text. The hashes fold in one part after another, so the order of a path counts.
 */
#include "ui-framework/element_id.hpp"

#include <string>

namespace kui {

namespace {

std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

}  // namespace

ElementId ElementId::at(std::source_location where) {
    ElementId id;
    id.kind_ = Kind::location;
    id.name_ = SharedString(std::string(where.file_name()));
    id.integer_ = (static_cast<std::uint64_t>(where.line()) << 32) | where.column();
    return id;
}

std::size_t ElementId::hash() const {
    // The kind is mixed in so that ids of different kinds with equal contents tend to hash apart.
    std::size_t h = std::hash<int>{}(static_cast<int>(kind_));
    h = combine(h, std::hash<std::string_view>{}(name_.view()));
    return combine(h, std::hash<std::uint64_t>{}(integer_));
}

std::string ElementId::to_string() const {
    switch (kind_) {
        case Kind::name:
            return std::string(name_.view());
        case Kind::integer:
            return std::to_string(integer_);
        case Kind::named_integer:
            return std::string(name_.view()) + "-" + std::to_string(integer_);
        case Kind::location:
            return std::string(name_.view()) + ":" + std::to_string(integer_ >> 32) + ":" +
                   std::to_string(integer_ & 0xffffffffu);
    }
    return {};
}

std::size_t GlobalElementId::hash() const {
    std::size_t h = path.size();
    for (const auto& id : path)
        h = combine(h, id.hash());
    return h;
}

}  // namespace kui
