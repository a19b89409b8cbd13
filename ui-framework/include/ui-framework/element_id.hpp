#pragma once
// Element ids name an element among its siblings; the path of ids from the window root (a global
// id) keys element state that must survive from one frame to the next.

#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include "ui-framework/shared_string.hpp"

namespace kui {

class ElementId {
  public:
    enum class Kind { name, integer, named_integer, location };

    ElementId(SharedString name) : kind_(Kind::name), name_(std::move(name)) {}
    ElementId(const char* name) : ElementId(SharedString(name)) {}
    ElementId(std::uint64_t n) : kind_(Kind::integer), integer_(n) {}
    ElementId(int n) : ElementId(static_cast<std::uint64_t>(n)) {}
    // A name paired with a number: one id per row of a list.
    ElementId(SharedString name, std::uint64_t n)
        : kind_(Kind::named_integer), name_(std::move(name)), integer_(n) {}
    // The place in the source that built the element.
    static ElementId at(std::source_location where = std::source_location::current());

    Kind kind() const { return kind_; }
    const SharedString& name() const { return name_; }
    std::uint64_t integer() const { return integer_; }
    std::size_t hash() const;
    std::string to_string() const;
    friend bool operator==(const ElementId&, const ElementId&) = default;

  private:
    ElementId() = default;
    Kind kind_ = Kind::name;
    SharedString name_;
    std::uint64_t integer_ = 0;
};

struct GlobalElementId {
    std::vector<ElementId> path;

    std::size_t hash() const;
    friend bool operator==(const GlobalElementId&, const GlobalElementId&) = default;
};

}  // namespace kui

template <>
struct std::hash<kui::ElementId> {
    std::size_t operator()(const kui::ElementId& id) const noexcept { return id.hash(); }
};
template <>
struct std::hash<kui::GlobalElementId> {
    std::size_t operator()(const kui::GlobalElementId& id) const noexcept { return id.hash(); }
};
