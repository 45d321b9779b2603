// Thin wrappers over the system calls the program makes. Every wrapper
// repeats a call that a signal interrupted; none of them prints anything.
#ifndef OMNISUM_BASE_SYS_IO_H_
#define OMNISUM_BASE_SYS_IO_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace omnisum {

inline constexpr int kStdin = 0;
inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

// Stands where a directory handle goes when there is none: a name given with
// it is a path, relative to the working directory or absolute. The *at calls
// take an int; AT_FDCWD is -100 on Linux but the unsigned 0xFFFAFDCD on
// DragonFly BSD, whose calls read it back as the same bits.
inline constexpr int kNoDirectoryHandle = static_cast<int>(AT_FDCWD);

// Yields what `call` yields, calling it again while it yields `failure` with
// errno set to EINTR.
template <typename Result, typename Call>
[[nodiscard]] Result RetryInterrupted(Result failure, Call call) {
  Result result;
  do {
    result = call();
  } while (result == failure && errno == EINTR);
  return result;
}

// Each wrapper that can fail yields the system's errno value as the cause
// (base/result.h).

// Opens `path` read-only, following symbolic links. Yields the descriptor.
Result<int> OpenForReading(const std::string& path);

// Opens `path` as a directory (following symbolic links). Yields the
// descriptor; ENOTDIR when the path is not a directory.
Result<int> OpenDirectory(const std::string& path);

// Reads up to `size` bytes. Yields the count read, 0 at end of data. A
// descriptor that would block is waited on and read again; a wait that fails
// is a failed read.
Result<std::size_t> ReadSome(int fd, void* buffer, std::size_t size);

// Reads up to `size` bytes at `offset` of the file open as `fd`, leaving
// its position as it was. Yields the count read, 0 at the file's end.
Result<std::size_t> ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);

// Reads up to `size` bytes once, an interrupted read repeated. Yields the
// count read, 0 at end of data; a descriptor that would block is the
// failure EAGAIN, never waited on.
Result<std::size_t> ReadNoWait(int fd, void* buffer, std::size_t size);

// Writes `text` whole, continuing partial writes; a descriptor that would
// block is waited on. If the reader of a pipe has gone, ends the process by
// SIGPIPE, whatever the signal's disposition was at start. Any other failure,
// a failed wait included, drops the rest of the text and is the cause
// yielded; a caller with nothing left to do about it may drop that.
Error WriteText(int fd, std::string_view text);

// As WriteText, but a pipe whose reader has gone is the failure EPIPE, for a
// writer that outlives its reader (another process's input).
Error WriteToPipe(int fd, std::string_view text);

// Opens `path`, relative to the directory open as `directory_fd`, read-only
// and without following a final symbolic link (ELOOP there). A named pipe
// opens without waiting for a writer. Yields the descriptor.
Result<int> OpenFileBelow(int directory_fd, const char* path);

// Opens the directory `name` in the directory open as `directory_fd` for
// listing, without following a symbolic link. Yields the descriptor; ENOTDIR
// when it is not a directory.
Result<int> OpenDirectoryBelow(int directory_fd, const char* name);

// Status of `name` in the directory open as `directory_fd`, not following a
// final symbolic link.
Result<struct stat> StatBelow(int directory_fd, const char* name);

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail with EFBIG, as
// any other failed write does, instead of ending the process by SIGXFSZ.
void IgnoreFileSizeSignal();

// Status of an open descriptor.
Result<struct stat> StatDescriptor(int fd);

// Status of `path`, following a final symbolic link.
Result<struct stat> StatPath(const std::string& path);

// Status of `path` itself, not following a final symbolic link.
Result<struct stat> StatLink(const std::string& path);

// Yields true when `error` says that no descriptor could be had: the process
// has as many open as its limit allows (EMFILE), or the system (ENFILE).
bool IsOutOfDescriptors(Error error);

// Opens the directory `path` (following symbolic links) as a handle to make
// entries in; where the system has O_PATH or O_SEARCH, reading it needs no
// permission (elsewhere EACCES for a directory its user may not read). Yields
// the descriptor; ENOTDIR when the path is not a directory.
Result<int> OpenDirectoryHandle(const std::string& path);

// Opens `path` (following symbolic links) as a handle that names the file,
// for its status or a link to it; it needs no permission to read. Yields the
// descriptor.
Result<int> OpenFileHandle(const std::string& path);

// Creates the hard link `name` in the directory open as `directory_fd` (or
// the path `name` when that is kNoDirectoryHandle) to `existing`, following
// `existing` when it is a symbolic link and `follow` is set. Never replaces
// an existing entry (EEXIST).
[[nodiscard]] Error MakeHardLinkIn(const std::string& existing, bool follow, int directory_fd,
                                   const std::string& name);

// Yields false when the system says that the first byte of the file open as
// `fd` is not in memory, so that reading it would wait for the storage (a
// read that does not wait, RWF_NOWAIT); true otherwise: it is, the file is
// empty, the query failed (the read that follows meets the failure), or the
// system cannot tell. Changes nothing that is read.
bool StartIsCached(int fd);

// Tells the kernel that `fd` is read from start to end once. Changes nothing
// that is read.
void AdviseSequential(int fd);

// Maps the first `size` bytes (more than 0) of the file open as `fd` for
// reading, every page present from the start where the system can do that
// (MAP_POPULATE): the file's bytes without a copy or a fault a page. A read
// past the file's end, after it shrinks, ends the process by SIGBUS. Yields
// the address.
Result<const char*> MapFile(int fd, std::size_t size);

// Unmaps the `size` bytes at `address` that MapFile mapped.
void Unmap(const char* address, std::size_t size);

// Closes `fd`; a failure is ignored, and the call is never repeated since the
// descriptor is gone either way.
void CloseDescriptor(int fd);

// The working directory as the system reports it.
Result<std::string> SystemWorkingDirectory();

}  // namespace omnisum

#endif  // OMNISUM_BASE_SYS_IO_H_
