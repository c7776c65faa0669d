#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace hueloft {

// Runs job(0) to job(count - 1) on two threads of their own (one job each at
// a time, a disc's files, say) and hands each result to `deliver` on the
// caller's thread in order of the jobs, as soon as the ones before it are
// delivered. While it waits it calls `idle` every tenth of a second. A job
// must not throw; `stop` tells a running job that no one waits for it any
// longer (after `deliver` or `idle` threw, or `deliver` returned false to end
// early). What deliver and idle throw comes out once both threads ended.
template <class Result>
void RunInOrder(std::size_t count, const std::function<Result(std::size_t index, const std::atomic<bool>& stop)>& job,
                const std::function<bool(std::size_t index, Result&& result)>& deliver,
                const std::function<void()>& idle = {}) {
    std::vector<std::optional<Result>> results(count);
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        for (std::size_t i; !stop && (i = next++) < count;) {
            Result result = job(i, stop);
            std::lock_guard<std::mutex> hold(lock);
            results[i] = std::move(result);
            finished.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const std::size_t helpers = count > 1 && std::thread::hardware_concurrency() > 1 ? 2 : 1;
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    std::exception_ptr failure;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            std::unique_lock<std::mutex> hold(lock);
            while (!results[i]) {
                finished.wait_for(hold, std::chrono::milliseconds(100));
                if (results[i] || !idle) continue;
                hold.unlock();
                idle();
                hold.lock();
            }
            Result result = std::move(*results[i]);
            results[i].reset();
            hold.unlock();
            if (!deliver(i, std::move(result))) break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace hueloft
