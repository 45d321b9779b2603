// RunReader: the turn taken under the queue's mutex, the file read outside it.
#include "tree/uncached_readers.h"

#include <sys/stat.h>

#include <cstdint>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "base/sys_io.h"
#include "tree/file_in_batch.h"

namespace omnisum {
namespace {

// One read of the digest threads' size: a file of more goes to them.
constexpr std::size_t kReadSize = std::size_t{128} * 1024;

// The mutex is held throughout except while a file is opened, read or digested. The outer loop
// sleeps until `cold_finds` moves past `seen`; the inner loop is one turn, taking a file per pass.
void ReadUncached(const TreeOptions& options, ProgressCounts* counts, TreeDigest* tree,
                  WorkQueue* queue) {
  std::vector<unsigned char> buffer(kReadSize);
  std::unique_lock lock(queue->mutex);
  // Starts at 0, so a reader started by the first call finds `cold_finds` at 1 and begins its turn
  // without waiting.
  std::uint64_t seen = 0;
  for (;;) {
    queue->cold.wait(lock,
                     [&] { return queue->stop || queue->ended || queue->cold_finds != seen; });
    // A call not yet answered still gets its turn after the walk has ended.
    if (queue->stop || (queue->ended && queue->cold_finds == seen)) return;
    seen = queue->cold_finds;
    for (bool in_turn = true; in_turn && !queue->stop;) {
      FileBatch* batch = FirstUntaken(tree->batches, queue);
      if (batch == nullptr) {
        if (queue->ended) return;
        queue->work.wait(lock);
        continue;
      }
      // FirstUntaken reserves nothing, so the index is checked again: 4 starts bound 3 names, and
      // an `i` of 3 or more is no file.
      const std::size_t i = batch->taken.fetch_add(1, std::memory_order_relaxed);
      if (i >= batch->starts.size() - 1) continue;
      ++queue->readers_busy;
      lock.unlock();
      const std::string name(batch->names, batch->starts[i],
                             batch->starts[i + 1] - batch->starts[i]);
      const Result<int> opened = OpenFileBelow(batch->folder->fd, name.c_str());
      const int fd = opened.error == kNoError ? opened.value : -1;
      bool hand_over = IsOutOfDescriptors(opened.error);
      if (fd >= 0) {
        const Result<struct stat> status = StatDescriptor(fd);
        // `status.value` is read only when the query succeeded. A file of exactly 131072 bytes
        // stays here; one byte more hands it over.
        hand_over = status.error != kNoError ||
                    static_cast<std::uint64_t>(status.value.st_size) > buffer.size();
      }
      if (!hand_over) {
        // Asked before digesting, since the read itself would bring the file into memory.
        in_turn = fd >= 0 && !StartIsCached(fd);
        DigestFileInBatch(options.algorithm, tree->digest_size, batch, i, fd, &buffer, counts);
      }
      lock.lock();
      if (hand_over) {
        queue->room.wait(lock, [&] { return queue->stop || queue->handed.size() < options.jobs; });
        if (queue->stop) {
          // No digest thread will take the file now, so its descriptor is closed here.
          if (fd >= 0) CloseDescriptor(fd);
        } else {
          // Room for one a digest thread was reserved: no allocation here.
          queue->handed.push_back({batch, i, fd});
          queue->any_handed.store(true, std::memory_order_relaxed);
        }
        in_turn = false;
      }
      // Lowered only after the push, under the same lock, so no thread sees zero busy readers
      // while a file is still on its way to `handed`.
      --queue->readers_busy;
      // A digest thread may wait for this file, or for the last reader to end.
      queue->work.notify_all();
    }
  }
}

}  // namespace

void CallReaders(const TreeOptions& options, ProgressCounts* counts, TreeDigest* tree,
                 WorkQueue* queue) {
  {
    const std::lock_guard lock(queue->mutex);
    ++queue->cold_finds;
    if (!queue->readers_started) {
      // Set before the loop, so a refused start is not tried again at later calls.
      queue->readers_started = true;
      for (unsigned i = 0; i < queue->readers_room; ++i) {
        try {
          queue->readers.emplace_back(RunReader, std::cref(options), counts, tree, queue);
        } catch (const std::system_error&) {
          break;
        } catch (const std::bad_alloc&) {
          break;
        }
      }
    }
  }
  queue->cold.notify_all();
}

void RunReader(const TreeOptions& options, ProgressCounts* counts, TreeDigest* tree,
               WorkQueue* queue) {
  try {
    ReadUncached(options, counts, tree, queue);
  } catch (const std::bad_alloc&) {
    // Unwinding has released ReadUncached's lock by now, so StopForMemory can take the mutex.
    StopForMemory(tree, queue);
  }
}

}  // namespace omnisum
