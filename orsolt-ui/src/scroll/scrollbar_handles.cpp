// The three scroll sources a scrollbar reads and moves: a plain scroll container, the kit's
// virtual list and a uniform list. None of them needs to know when a thumb drag starts or ends.

#include "orsolt-ui/scroll/scrollbar.hpp"

namespace orsolt::ui {

namespace {

class BaseScrollSource final : public ScrollbarHandle {
  public:
    explicit BaseScrollSource(kui::ScrollHandle handle) : handle_(std::move(handle)) {}
    kui::Point offset() const override { return handle_.offset(); }
    void set_offset(kui::Point offset) override { handle_.set_offset(offset); }
    kui::Size content_size() const override {
        kui::Size max = handle_.max_offset();
        kui::Size view = handle_.bounds().size;
        return {max.width + view.width, max.height + view.height};
    }

  private:
    kui::ScrollHandle handle_;
};

}  // namespace

std::shared_ptr<ScrollbarHandle> scrollbar_handle(const kui::ScrollHandle& handle) {
    return std::make_shared<BaseScrollSource>(handle);
}

std::shared_ptr<ScrollbarHandle> scrollbar_handle(const VirtualListScrollHandle& handle) {
    return std::make_shared<BaseScrollSource>(handle.base);
}

std::shared_ptr<ScrollbarHandle> scrollbar_handle(const kui::UniformListScrollHandle& handle) {
    return std::make_shared<BaseScrollSource>(handle.base());
}

}  // namespace orsolt::ui
