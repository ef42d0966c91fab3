// How much longer than asked the chunk pause of a run sleeps: the same call, many times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const auto pause = std::chrono::milliseconds(10);
    std::vector<double> overshoot;
    overshoot.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(pause);
        const std::chrono::duration<double, std::micro> slept =
            std::chrono::steady_clock::now() - start;
        // The 10000 is the pause above in microseconds, so both must change together. A sleep of
        // 10,070 us counts as 70.
        overshoot.push_back(slept.count() - 10000.0);
    }
    // Sorted order puts the median in the middle and the maximum at the back. For 200 sleeps,
    // index 100 is the upper of the two middle values.
    std::sort(overshoot.begin(), overshoot.end());
    double sum = 0;
    for (const double value : overshoot)
        sum += value;
    std::printf("sleep of 10 ms x %d: overshoot mean %.1f us, median %.1f us, max %.1f us\n", count,
                sum / count, overshoot[overshoot.size() / 2], overshoot.back());
    return 0;
}
