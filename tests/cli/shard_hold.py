#!/usr/bin/env python3
"""What tests/cli/shard_tool_test.sh waits for in a run that strace holds, and
the run under a pseudo-terminal. Each wait is for a condition, bounded by a
minute that only a broken run reaches.

  shard_hold.py held PID NAME     a thread of PID stands in a call on NAME (a
                                  pointer to the name as its second argument,
                                  or a descriptor of the file NAME as its first;
                                  NAME may end in a star)
  shard_hold.py signal PID SIG    sends SIG to PID once a thread of it waits for
                                  signals, and waits for that thread to end;
                                  SIG may be a list (HUP,TERM), sent in order
  shard_hold.py deferred PID SIG  sends SIG to PID once a thread of it waits for
                                  signals, and waits until that thread has
                                  taken it and waits again, or the run ended
  shard_hold.py stopped PID       every thread of PID is stopped
  shard_hold.py piped OUT SIGS -- COMMAND...
      runs COMMAND with standard output a pipe that is not read until a
      thread of it stands in a write to that pipe; sends each signal of the
      list SIGS (TERM,TERM), waiting after each until it is taken; then reads
      the pipe into OUT and prints how COMMAND ended ("signal N", "status N").
  shard_hold.py can-pty           exits 0 when a pseudo-terminal can be made
                                  here, else prints why not and exits 1
  shard_hold.py pty OUT LOG [NAME TEXT] -- COMMAND...
      runs COMMAND with standard error on a pseudo-terminal and standard
      output into OUT; with NAME, COMMAND is held at NAME (strace -D): once it
      stands there and the terminal shows TEXT (none when empty), LOG gets
      the threads' count, and the run goes on. The terminal's bytes go to LOG.pty; exits with the
      run's status (128 + N after signal N).
"""
import fnmatch
import os
import pty
import select
import signal
import subprocess
import sys
import time

BOUND = 60


def await_condition(what, condition):
    end = time.monotonic() + BOUND
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.01)
    sys.exit(f"{what} never came")


def tasks(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except OSError:
        return []


def state(pid, tid):
    try:
        with open(f"/proc/{pid}/task/{tid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return ""


def held_at(pid, name):
    """Whether a thread of `pid` stands traced in a call on `name`, which
    may end in a star (a file whose name starts so)."""
    wanted = os.path.realpath(name.rstrip("*"))
    if name.endswith("*"):
        wanted += "*"
    for tid in tasks(pid):
        if state(pid, tid) != "t":
            continue
        try:
            with open(f"/proc/{pid}/task/{tid}/syscall") as call:
                words = call.read().split()
        except OSError:
            continue
        if len(words) < 3 or words[0] == "running":
            continue
        fd, pointer = int(words[1], 16), int(words[2], 16)
        try:
            if fd < 1 << 20 and fnmatch.fnmatchcase(os.readlink(f"/proc/{pid}/fd/{fd}"), wanted):
                return True
        except OSError:
            pass
        try:
            with open(f"/proc/{pid}/task/{tid}/mem", "rb") as mem:
                mem.seek(pointer)
                if mem.read(len(os.path.basename(name)) + 1) == os.fsencode(
                        os.path.basename(name)) + b"\0":
                    return True
        except (OSError, ValueError, OverflowError):
            pass
    return False


def waits_for_signals(pid, tid):
    try:
        with open(f"/proc/{pid}/task/{tid}/wchan") as wchan:
            return wchan.read().startswith("do_sigtimedwait")
    except OSError:
        return False


def signal_run(pid, name):
    """Sends the signal `name` to `pid`, whose thread that waits for signals
    must then end (the run ends by the signal); a held thread may stay."""
    waiting = []
    await_condition("a thread waiting for signals",
                    lambda: waiting.extend(t for t in tasks(pid) if waits_for_signals(pid, t))
                    or waiting)
    for one in name.split(","):
        os.kill(pid, getattr(signal, "SIG" + one))
    await_condition(f"the end of the run by SIG{name}",
                    lambda: state(pid, pid) in ("Z", "") or not os.path.exists(
                        f"/proc/{pid}/task/{waiting[0]}"))


def pending(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("ShdPnd:"):
                    return int(line.split()[1], 16)
    except OSError:
        pass
    return 0


def defer_signal(pid, name):
    """Sends the signal `name` to `pid` and waits until the thread that waits
    for signals has taken it and waits again (it put off acting on it), or
    the run has ended."""
    waiting = []
    await_condition("a thread waiting for signals",
                    lambda: waiting.extend(t for t in tasks(pid) if waits_for_signals(pid, t))
                    or waiting)
    number = getattr(signal, "SIG" + name)
    os.kill(pid, number)
    await_condition(f"SIG{name} taken",
                    lambda: state(pid, pid) in ("Z", "")
                    or not os.path.exists(f"/proc/{pid}/task/{waiting[0]}")
                    or (not pending(pid) & (1 << (number - 1))
                        and waits_for_signals(pid, waiting[0])))


def writes_to_pipe(pid):
    for tid in tasks(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/wchan") as wchan:
                if "pipe_write" in wchan.read():  # anon_pipe_write since Linux 6.x
                    return True
        except OSError:
            pass
    return False


def run_piped(out, names, command):
    reading, writing = os.pipe()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=writing)
    os.close(writing)
    await_condition("a write to the full pipe", lambda: writes_to_pipe(child.pid))
    for name in names.split(","):
        defer_signal(child.pid, name)
    with open(out, "wb") as kept:
        while data := os.read(reading, 1 << 16):
            kept.write(data)
    status = child.wait()
    print(f"signal {-status}" if status < 0 else f"status {status}")


def all_stopped(pid):
    states = [state(pid, tid) for tid in tasks(pid)]
    return bool(states) and all(s in ("t", "T") for s in states)


def release(pid):
    """Lets a run that strace -D holds go on: the tracer killed, the kernel
    detaches it and resumes the held call."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("TracerPid:") and int(line.split()[1]) != 0:
                os.kill(int(line.split()[1]), signal.SIGKILL)


def run_on_pty(out, log, name, text, command):
    master, slave = pty.openpty()
    with open(out, "wb") as stdout:
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=slave)
    os.close(slave)
    seen = bytearray()

    def read_some(timeout):
        ready, _, _ = select.select([master], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(master, 4096)
        except OSError:  # EIO: every holder of the terminal's other side is gone.
            data = b""
        seen.extend(data)
        return bool(data)

    if name is not None:
        await_condition(f"a hold at {name}", lambda: held_at(child.pid, name))
        if text:
            await_condition(f"{text!r} on the terminal",
                            lambda: read_some(0.01) and os.fsencode(text) in seen)
        with open(log, "w") as counts:
            counts.write(f"{len(tasks(child.pid))}\n")
        release(child.pid)
    end = time.monotonic() + BOUND
    while read_some(1) and time.monotonic() < end:
        pass
    status = child.wait()
    os.close(master)
    with open(log + ".pty", "wb") as transcript:
        transcript.write(seen)
    return 128 - status if status < 0 else status


def main():
    what = sys.argv[1]
    if what == "held":
        await_condition(f"a hold at {sys.argv[3]}", lambda: held_at(int(sys.argv[2]), sys.argv[3]))
    elif what == "signal":
        signal_run(int(sys.argv[2]), sys.argv[3])
    elif what == "deferred":
        defer_signal(int(sys.argv[2]), sys.argv[3])
    elif what == "stopped":
        await_condition("a stopped run", lambda: all_stopped(int(sys.argv[2])))
    elif what == "release":
        release(int(sys.argv[2]))
    elif what == "can-pty":
        try:
            for fd in pty.openpty():
                os.close(fd)
        except OSError as error:
            sys.exit(f"no pseudo-terminal can be made: {error}")
    elif what == "piped":
        split = sys.argv.index("--")
        run_piped(sys.argv[2], sys.argv[3], sys.argv[split + 1:])
    elif what == "pty":
        split = sys.argv.index("--")
        words = sys.argv[2:split]
        name, text = words[2:4] if len(words) > 2 else (None, "")
        sys.exit(run_on_pty(words[0], words[1], name, text, sys.argv[split + 1:]))
    else:
        sys.exit(f"unknown request {what}")


if __name__ == "__main__":
    main()
