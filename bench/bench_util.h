#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace hueloft::bench {

// Median wall time in seconds of `runs` calls; `prepare` runs untimed before each.
inline double MedianSeconds(int runs, const std::function<void()>& work,
                            const std::function<void()>& prepare = [] {}) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        prepare();
        auto start = std::chrono::steady_clock::now();
        work();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Peak resident memory of this process so far, in MiB.
inline double PeakMiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace hueloft::bench
