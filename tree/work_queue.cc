// FirstUntaken and StopForMemory.
#include "tree/work_queue.h"

namespace omnisum {

// Keeps the queue's front and its stop flag, both changed under the mutex: FirstUntaken moves
// `next` past batches whose names are all taken, though perhaps still being read, and
// StopForMemory wakes every waiter.
FileBatch* FirstUntaken(const std::vector<std::unique_ptr<FileBatch>>& batches, WorkQueue* queue) {
  bool passed = false;
  FileBatch* first = nullptr;
  while (queue->next < batches.size()) {
    FileBatch& batch = *batches[queue->next];
    if (batch.taken.load(std::memory_order_relaxed) < batch.starts.size() - 1) {
      first = &batch;
      break;
    }
    ++queue->next;
    passed = true;
  }
  if (passed) queue->room.notify_all();
  return first;
}

void StopForMemory(TreeDigest* tree, WorkQueue* queue) {
  {
    const std::lock_guard lock(queue->mutex);
    // Set under the mutex, so no waiter can miss it between its check and its sleep.
    queue->stop = true;
    tree->out_of_memory = true;
  }
  queue->work.notify_all();
  queue->room.notify_all();
  queue->cold.notify_all();
}

}  // namespace omnisum
