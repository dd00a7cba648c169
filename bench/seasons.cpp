// Seasons a second in memory: the bundled example (N and P on, no daily
// variables kept) simulated again and again through the library, on one
// thread and on many, each thread with seasons of its own from the same
// inputs. Prints a signature of what was simulated (the yield and the days
// of a season) so that a benchmark of something else is caught.
//   seasons EXPERIMENT [SECONDS_PER_POINT] [THREADS...]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "paddy/paddy.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seasons simulated by `threads` threads in about `seconds`, per second.
double Rate(const paddy::Inputs& in, int threads, double seconds) {
  std::atomic<long> done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  const auto start = Clock::now();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        paddy::Result r = paddy::Simulate(in);
        if (r.error) std::abort();
        done.fetch_add(1, std::memory_order_relaxed);
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& t : pool) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(done.load()) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seasons EXPERIMENT [SECONDS_PER_POINT] [THREADS...]\n");
    return 2;
  }
  paddy::Expected<paddy::Inputs> in = paddy::Inputs::FromFiles(argv[1]);
  if (!in) {
    std::fputs(in.error().text.c_str(), stderr);
    return 1;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
  std::vector<int> threads;
  for (int i = 3; i < argc; ++i) threads.push_back(std::atoi(argv[i]));
  if (threads.empty()) threads = {1, static_cast<int>(std::thread::hardware_concurrency())};

  const paddy::Result first = paddy::Simulate(in.value());
  if (first.error || first.years.empty()) {
    std::fputs(first.error ? first.error->text.c_str() : "no season\n", stderr);
    return 1;
  }
  const paddy::Year& y = first.years[0];
  const double start = y.summary("SDAT"), end = y.summary("HDAT");
  std::printf("signature: seasons %zu, yield %.0f kg/ha, days %.0f\n", first.years.size(), y.summary("HWAM"),
              std::fmod(end, 1000) - std::fmod(start, 1000) + 1);
  double one = 0;
  for (int t : threads) {
    const double rate = Rate(in.value(), t, seconds);
    if (t == 1) one = rate;
    if (one > 0 && t > 1)
      std::printf("threads %3d: %9.0f seasons/s  (%.2f x one thread, %.0f %% of linear)\n", t, rate,
                  rate / one, 100 * rate / one / t);
    else
      std::printf("threads %3d: %9.0f seasons/s  (%.3f ms a season)\n", t, rate, 1000 / rate);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("             peak resident memory so far %.1f MiB\n",
                static_cast<double>(u.ru_maxrss) / 1024);
    std::fflush(stdout);
  }
  return 0;
}
