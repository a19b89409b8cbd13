#pragma once

// Runs file work on the feature's blocking pool and resumes the calling task
// on its own executor, so the service's threads never wait on disk.

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <type_traits>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"

namespace kelvanor::application {

// `work` returns a std::expected<T, ApplicationError>; a task that ends
// abnormally becomes `internal` with the failure's text.
template <typename Work>
Task<std::invoke_result_t<Work>> run_blocking(asio::thread_pool& pool, Work work) {
    using Result = std::invoke_result_t<Work>;
    auto executor = co_await asio::this_coro::executor;
    co_await asio::post(pool, asio::use_awaitable);
    Result result = [&]() -> Result {
        try {
            return work();
        } catch (const std::exception& failure) {
            return std::unexpected(ApplicationError::make(ErrorCode::internal, failure.what()));
        }
    }();
    co_await asio::post(executor, asio::use_awaitable);
    co_return result;
}

}  // namespace kelvanor::application
