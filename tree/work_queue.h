// The queue between the walk, which hands batches over, and the threads that
// take their files: the digest threads and the readers.
#ifndef OMNISUM_TREE_WORK_QUEUE_H_
#define OMNISUM_TREE_WORK_QUEUE_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tree/tree_digest.h"

namespace omnisum {

// A file a reader opened and found too large for it, for a digest thread.
struct HandedFile {
  FileBatch* batch = nullptr;
  std::size_t index = 0;
  int fd = -1;  // -1: the reader could not open it for want of descriptors.
};

struct WorkQueue {
  std::mutex mutex;
  std::condition_variable work;    // A batch is ready, a file handed over, or the walk ended.
  std::condition_variable room;    // A batch or a handed file left the queue.
  std::condition_variable cold;    // A digest thread found a file not in memory, or the end.
  std::size_t next = 0;            // The first batch with a file no thread has taken.
  bool ended = false;              // No more batches come.
  bool stop = false;               // The rest need not be digested.
  std::atomic<unsigned> idle{0};   // Digest threads waiting for work.
  std::uint64_t cold_finds = 0;    // Files a digest thread found not in memory.
  std::vector<HandedFile> handed;  // At most one a digest thread.
  std::atomic<bool> any_handed{false};
  unsigned readers_busy = 0;  // Readers holding a file they may hand over.
  // Started by the first digest thread that finds a file not in memory, at
  // most readers_room of them; joined after the digest threads.
  std::vector<std::thread> readers;
  unsigned readers_room = 0;
  bool readers_started = false;
};

// Yields the first batch of `batches` in the queue with a file no thread has
// taken, letting the batches before it out of the queue; nullptr when there
// is none. Called with the queue's mutex held.
FileBatch* FirstUntaken(const std::vector<std::unique_ptr<FileBatch>>& batches, WorkQueue* queue);

// Stops every thread, and the walk at its next batch, for want of memory.
void StopForMemory(TreeDigest* tree, WorkQueue* queue);

}  // namespace omnisum

#endif  // OMNISUM_TREE_WORK_QUEUE_H_
