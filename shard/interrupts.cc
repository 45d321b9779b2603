// The interrupt thread: sigwait, then the undo steps under the same lock as
// the steps that register them, then the signal itself, unblocked.
#include "shard/interrupts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/sys_io.h"

namespace omnisum {
namespace {

std::mutex undo_lock;
std::atomic<bool> interrupted{false};
// Under undo_lock: whether a step runs that an interrupt lets end first, and
// the interrupt that came meanwhile (0 for none).
bool finishing = false;
int deferred_signal = 0;
int temporary_folder = -1;
std::string temporary_name;
pid_t process_group = 0;
void (*undo_call)() = nullptr;

constexpr int kInterruptSignals[] = {SIGHUP, SIGINT, SIGTERM};

// The interrupts that were not ignored on entry: one ignored then (nohup, a
// shell's background job) stays ignored, and so is never waited for.
sigset_t watched;

// Whether `signal_number` was ignored when the process started; the
// disposition is only read.
bool IgnoredOnEntry(int signal_number) {
  struct sigaction action {};
  return sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

[[noreturn]] void EndBy(int signal_number) {
  (void)signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  // The signal goes to this thread, the one where it is unblocked.
  (void)raise(signal_number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + signal_number);  // Not reached: the signal is fatal now.
}

void Undo() {
  if (undo_call != nullptr) undo_call();
  if (process_group != 0) KillGroup(process_group, process_group);
  if (!temporary_name.empty()) (void)unlinkat(temporary_folder, temporary_name.c_str(), 0);
}

void WaitForInterrupts() {
  const sigset_t set = watched;
  int signal_number = 0;
  for (;;) {
    while (sigwait(&set, &signal_number) != 0) {
    }
    interrupted.store(true);
    // Held until the end: no step may begin anything new now.
    undo_lock.lock();
    if (!finishing || deferred_signal != 0) break;
    deferred_signal = signal_number;
    undo_lock.unlock();
  }
  Undo();
  EndBy(signal_number);
}

}  // namespace

Error WatchInterrupts() {
  sigemptyset(&watched);
  for (const int signal_number : kInterruptSignals) {
    if (!IgnoredOnEntry(signal_number)) sigaddset(&watched, signal_number);
  }
  if (const int error = pthread_sigmask(SIG_BLOCK, &watched, nullptr); error != 0) return error;
  try {
    std::thread(WaitForInterrupts).detach();
  } catch (const std::system_error& error) {
    return error.code().value();
  }
  return kNoError;
}

void WithoutInterrupts(const std::function<void()>& step) {
  const std::lock_guard lock(undo_lock);
  step();
}

void FinishBeforeInterrupts(const std::function<void()>& step) {
  WithoutInterrupts([] { finishing = true; });
  step();
  undo_lock.lock();
  finishing = false;
  if (deferred_signal == 0) {
    undo_lock.unlock();
    return;
  }
  // Held until the end, as the interrupt thread would hold it.
  Undo();
  EndBy(deferred_signal);
}

void UndoBeforeExit() {
  // The lock is held until the process ends, so that no interrupt undoes
  // anything twice.
  undo_lock.lock();
  Undo();
}

bool InterruptArrived() {
  if (interrupted.load()) return true;
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int signal_number : kInterruptSignals) {
    if (sigismember(&watched, signal_number) == 1 && sigismember(&pending, signal_number) == 1) {
      return true;
    }
  }
  return false;
}

void AwaitInterrupt() {
  // Every interrupt is blocked here: the thread that waits for them ends the
  // process.
  for (;;) pause();
}

void RemoveOnInterrupt(int folder_fd, const std::string& name) {
  temporary_folder = folder_fd;
  temporary_name = name;
}
void KillOnInterrupt(pid_t group) { process_group = group; }
void CallOnInterrupt(void (*undo)()) { undo_call = undo; }

void KillGroup(pid_t group, pid_t leader) {
  constexpr int kTries = 500;
  const timespec pause{0, 10'000'000};
  // GNU parallel starts each job in a process group of its own, which the
  // group's SIGKILL would not reach: a TERM first lets it end its jobs, and
  // the leader is waited for a bounded while.
  (void)kill(leader, SIGTERM);
  int status = 0;
  bool reaped = false;
  for (int i = 0; i < kTries && !reaped; ++i) {
    const pid_t got = waitpid(leader, &status, WNOHANG);
    reaped = got == leader || (got < 0 && errno != EINTR);
    if (!reaped) nanosleep(&pause, nullptr);
  }
  (void)kill(-group, SIGKILL);
  if (!reaped) (void)RetryInterrupted(pid_t{-1}, [&] { return waitpid(leader, &status, 0); });
  // Members that were not this process's children end by themselves, soon.
  for (int i = 0; i < kTries && kill(-group, 0) == 0; ++i) nanosleep(&pause, nullptr);
}

}  // namespace omnisum
