// Start-up cost of commands against a baseline, measured side by side: each
// round runs every command once, in a fresh random order (so that no command
// always follows the same one and pays for what it left), with standard input
// from a file and output discarded. Prints, per command, the median wall
// time, the median of its per-round ratio to the first command, and the
// median count of minor page faults.
//
//   startup_ratio ROUNDS INPUT BASELINE [ARG...] -- COMMAND [ARG...] [-- ...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double micros;
  long minor_faults;
};

bool RunOnce(char** argv, const char* input, Sample* sample) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int status;
  rusage usage;
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  sample->micros = std::chrono::duration<double, std::micro>(end - start).count();
  sample->minor_faults = usage.ru_minflt;
  return true;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ROUNDS INPUT BASELINE [ARG...] -- COMMAND [ARG...] ...\n",
                 argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const char* input = argv[2];
  std::vector<char**> commands;
  commands.push_back(argv + 3);
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      argv[i] = nullptr;
      if (i + 1 < argc) commands.push_back(argv + i + 1);
    }
  }
  const std::size_t n = commands.size();
  std::vector<std::vector<double>> times(n), ratios(n);
  std::vector<std::vector<long>> faults(n);
  std::mt19937 random(20261216);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  for (int round = 0; round < rounds; ++round) {
    std::vector<Sample> samples(n);
    std::shuffle(order.begin(), order.end(), random);
    for (const std::size_t c : order) {
      if (!RunOnce(commands[c], input, &samples[c])) {
        std::perror(commands[c][0]);
        return 1;
      }
    }
    for (std::size_t c = 0; c < n; ++c) {
      times[c].push_back(samples[c].micros);
      ratios[c].push_back(samples[c].micros / samples[0].micros);
      faults[c].push_back(samples[c].minor_faults);
    }
  }
  for (std::size_t c = 0; c < n; ++c) {
    std::printf("%.1f %.3f %ld\n", Median(times[c]), Median(ratios[c]), Median(faults[c]));
  }
  return 0;
}
