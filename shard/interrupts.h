// HUP, INT and TERM: waited for by a thread of their own, which undoes what
// the run has left on the way (a temporary file, a progress line, processes
// it started) before the signal ends the process.
#ifndef OMNISUM_SHARD_INTERRUPTS_H_
#define OMNISUM_SHARD_INTERRUPTS_H_

#include <sys/types.h>

#include <functional>
#include <string>

#include "base/result.h"

namespace omnisum {

// Blocks HUP, INT and TERM in the calling thread, and so in every thread it
// starts after, and starts the thread that waits for them; one that was
// ignored on entry is left ignored and never waited for. Call it first,
// before any other thread exists. Yields the cause when that thread could
// not start.
Error WatchInterrupts();

// Runs `step` with interrupts held off: a signal that comes meanwhile is
// acted on after it. Steps that create or remove what an interrupt must
// undo run so, registering it below in the same step.
void WithoutInterrupts(const std::function<void()>& step);

// Runs `step`, which must not wait for an interrupt's undo steps: the first
// interrupt that comes meanwhile is acted on once it has ended, so that what
// it writes goes out whole; a second one is acted on at once.
void FinishBeforeInterrupts(const std::function<void()>& step);

// Whether an interrupt has come, pending or being acted on. A step that an
// interrupt must prevent (the rename of -o) asks inside WithoutInterrupts
// and, when one has come, calls AwaitInterrupt after the step instead.
bool InterruptArrived();

// Waits for the interrupt that has come to end the process.
[[noreturn]] void AwaitInterrupt();

// What an interrupt undoes. Each is set or cleared inside WithoutInterrupts.
// The file `name` in the folder open as `folder_fd` ("" for none).
void RemoveOnInterrupt(int folder_fd, const std::string& name);
void KillOnInterrupt(pid_t group);     // 0 for none: a process group.
void CallOnInterrupt(void (*undo)());  // nullptr for none.

// Does what an interrupt would undo, for a run that ends early another way.
void UndoBeforeExit();

// Sends the leader `leader` a TERM and waits a bounded while for it to end,
// then kills the process group `group`, waits for the leader, and a bounded
// while for the group to empty.
void KillGroup(pid_t group, pid_t leader);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_INTERRUPTS_H_
