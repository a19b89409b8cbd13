#include "kelvanor-desk/bridge/redraw_coalescer.hpp"

namespace kelvanor::desk {

std::shared_ptr<RedrawCoalescer> RedrawCoalescer::create(kui::ForegroundExecutor& ui,
                                                         std::function<void()> refresh_all) {
    return std::make_shared<RedrawCoalescer>(ui, std::move(refresh_all));
}

RedrawCoalescer::RedrawCoalescer(kui::ForegroundExecutor& ui, std::function<void()> refresh_all)
    : ui_(&ui), refresh_all_(std::move(refresh_all)) {}

void RedrawCoalescer::request() {
    if (closed_.load() || armed_.exchange(true))
        return;  // the waiting burst takes this request too
    ui_->post([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->arm_on_ui_thread();
    });
}

std::function<void()> RedrawCoalescer::sender() {
    return [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->request();
    };
}

void RedrawCoalescer::close() {
    closed_.store(true);
}

void RedrawCoalescer::arm_on_ui_thread() {
    ui_->post_after(redraw_coalesce_wait, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before the refresh: a request that comes while it runs needs a frame of its own.
        self->armed_.store(false);
        if (!self->closed_.load())
            self->refresh_all_();
    });
}

}  // namespace kelvanor::desk
