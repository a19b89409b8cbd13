#pragma once
// An immutable string shared by reference: copies are cheap, so element trees rebuilt every frame
// can hold labels and ids without reallocating them.

#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kui {

class SharedString {
  public:
    SharedString() = default;
    SharedString(const char* text) : SharedString(std::string_view(text)) {}
    SharedString(std::string_view text);
    SharedString(std::string text);

    std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    const std::string& str() const;
    operator std::string_view() const { return view(); }
    bool empty() const { return view().empty(); }
    std::size_t size() const { return view().size(); }
    // Two copies of one string share the same storage.
    bool shares_storage_with(const SharedString& other) const { return text_ == other.text_; }

    friend bool operator==(const SharedString& a, const SharedString& b) {
        return a.view() == b.view();
    }
    friend auto operator<=>(const SharedString& a, const SharedString& b) {
        return a.view() <=> b.view();
    }

  private:
    std::shared_ptr<const std::string> text_;
};

}  // namespace kui

template <>
struct std::hash<kui::SharedString> {
    std::size_t operator()(const kui::SharedString& s) const noexcept {
        return std::hash<std::string_view>{}(s.view());
    }
};
