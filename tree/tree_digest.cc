// DigestTree: the walk in the calling thread hands batches of names to the
// workers through one queue; the workers take the first batch's files one by
// one and digest each into the batch.
#include "tree/tree_digest.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "base/sys_io.h"
#include "digest/engine.h"
#include "digest/file_digest.h"

namespace omnisum {
namespace {

// Reads of 128 KiB: fewer calls for a large file, and the buffer still fits
// the processor's caches.
constexpr std::size_t kReadSize = std::size_t{128} * 1024;
// A batch holds a worker for a while and the walker hands one over as soon
// as a worker waits, so the names of small folders and the files of large
// ones both spread over every worker.
constexpr unsigned kDefaultBatchNames = 64;
// Batches ready ahead of the workers, for each worker: each holds a folder
// open, so the count bounds the descriptors the run holds.
constexpr std::size_t kQueuedPerWorker = 4;
// Batches handed over early may be as small as one name until this many
// names a batch have been found.
constexpr std::size_t kSmallBatchesBefore = 1024;

struct WorkQueue {
  std::mutex mutex;
  std::condition_variable work;  // A batch is ready, or the walk ended.
  std::condition_variable room;  // A batch left the queue.
  std::size_t next = 0;          // The first batch with a file no worker has taken.
  bool ended = false;            // No more batches come.
  bool stop = false;             // The rest need not be digested.
  std::atomic<unsigned> idle{0};
};

// Digests files of `batch` that no worker has taken yet, one at a time,
// until none is left, reading into `buffer`. Every worker that finds the
// batch first in the queue takes its files too, so that a batch of large
// files handed over while all were busy spreads over every worker; the
// last file's worker lets the folder go.
void DigestShare(AlgorithmName algorithm, std::size_t digest_size, FileBatch* batch,
                 std::vector<unsigned char>* buffer, ProgressCounts* counters) {
  const std::size_t count = batch->starts.size() - 1;
  std::string name;
  for (;;) {
    const std::size_t i = batch->taken.fetch_add(1, std::memory_order_relaxed);
    if (i >= count) return;
    name.assign(batch->names, batch->starts[i], batch->starts[i + 1] - batch->starts[i]);
    Error& error = batch->errors[i];
    std::uint64_t size = 0;
    const Result<int> fd = OpenFileBelow(batch->folder->fd, name.c_str());
    if (fd.error != kNoError) {
      error = fd.error;
    } else {
      const Result<struct stat> status = StatDescriptor(fd.value);
      if (status.error != kNoError) {
        error = status.error;
      } else if (!S_ISREG(status.value.st_mode)) {
        error = kNoLongerAFile;
      } else {
        size = static_cast<std::uint64_t>(status.value.st_size);
        if (size > buffer->size()) AdviseSequential(fd.value);
        const Result<DigestBytes> digest =
            DigestContent(algorithm, fd.value, buffer->data(), buffer->size(), size);
        error = digest.error;
        if (error == kNoError) {
          std::copy_n(digest.value.bytes, digest_size,
                      batch->digests.begin() + static_cast<std::ptrdiff_t>(i * digest_size));
        }
      }
      CloseDescriptor(fd.value);
    }
    if (counters != nullptr) {
      counters->files_done.fetch_add(1, std::memory_order_relaxed);
      counters->bytes_done.fetch_add(size, std::memory_order_relaxed);
    }
    if (batch->left.fetch_sub(1, std::memory_order_acq_rel) == 1) batch->folder.reset();
  }
}

void DigestBatches(const TreeOptions& options, ProgressCounts* counts, TreeDigest* tree,
                   WorkQueue* queue) {
  std::vector<unsigned char> buffer(kReadSize);
  std::unique_lock lock(queue->mutex);
  for (;;) {
    // A batch whose every file a worker has taken leaves the queue.
    bool passed = false;
    while (queue->next < tree->batches.size()) {
      const FileBatch& first = *tree->batches[queue->next];
      if (first.taken.load(std::memory_order_relaxed) < first.starts.size() - 1) break;
      ++queue->next;
      passed = true;
    }
    if (passed) queue->room.notify_one();
    if (queue->next == tree->batches.size() && !queue->stop && !queue->ended) {
      queue->idle.fetch_add(1);
      queue->work.wait(lock);
      queue->idle.fetch_sub(1);
      continue;
    }
    if (queue->stop || queue->next == tree->batches.size()) return;
    FileBatch* batch = tree->batches[queue->next].get();
    lock.unlock();
    DigestShare(options.algorithm, tree->digest_size, batch, &buffer, counts);
    lock.lock();
  }
}

// A worker's thread: an allocation that fails stops every worker, and the
// walk, at the next batch.
void RunWorker(const TreeOptions& options, ProgressCounts* counts, TreeDigest* tree,
               WorkQueue* queue) {
  try {
    DigestBatches(options, counts, tree, queue);
  } catch (const std::bad_alloc&) {
    {
      const std::lock_guard lock(queue->mutex);
      queue->stop = true;
      tree->out_of_memory = true;
    }
    queue->work.notify_all();
    queue->room.notify_all();
  }
}

// Hands `batch` to the workers, waiting while enough are ready.
void QueueBatch(std::unique_ptr<FileBatch> batch, std::size_t most_queued, TreeDigest* tree,
                WorkQueue* queue) {
  const std::size_t count = batch->starts.size();
  batch->starts.push_back(static_cast<std::uint32_t>(batch->names.size()));
  batch->digests.assign(count * tree->digest_size, 0);
  batch->errors.assign(count, kNoError);
  batch->left.store(count, std::memory_order_relaxed);
  {
    std::unique_lock lock(queue->mutex);
    queue->room.wait(
        lock, [&] { return queue->stop || tree->batches.size() - queue->next < most_queued; });
    if (queue->stop) throw std::bad_alloc();
    tree->batches.push_back(std::move(batch));
  }
  // Every waiting worker may take a file of a batch of several.
  if (count > 1) {
    queue->work.notify_all();
  } else {
    queue->work.notify_one();
  }
}

// Walks the tree, handing its files to the workers in batches of one
// folder's names; keeps the walk's failure in `tree`.
void WalkIntoBatches(int root_fd, const TreeOptions& options, ProgressCounts* counts,
                     std::size_t most_queued, TreeDigest* tree, WorkQueue* queue) {
  const unsigned batch_names = options.batch_names != 0 ? options.batch_names : kDefaultBatchNames;
  std::unique_ptr<FileBatch> batch;
  std::size_t found = 0;
  tree->failure = WalkTree(root_fd, options.walk, [&](const FoundFile& file) {
    // A worker that waits gets what there is, but no less than a share that
    // grows with the files found, so that a large tree is not held as many
    // small batches.
    ++found;
    const std::size_t least = std::clamp<std::size_t>(found / kSmallBatchesBefore, 1, batch_names);
    if (batch != nullptr &&
        (batch->folder != file.folder || batch->starts.size() >= batch_names ||
         (batch->starts.size() >= least && queue->idle.load(std::memory_order_relaxed) > 0))) {
      QueueBatch(std::move(batch), most_queued, tree, queue);
      batch = nullptr;
    }
    if (batch == nullptr) {
      batch = std::make_unique<FileBatch>();
      batch->folder = file.folder;
      batch->prefix = file.prefix;
    }
    batch->starts.push_back(static_cast<std::uint32_t>(batch->names.size()));
    batch->names.append(file.name);
    if (counts != nullptr) {
      counts->files_found.fetch_add(1, std::memory_order_relaxed);
      counts->bytes_found.fetch_add(file.size, std::memory_order_relaxed);
    }
    return true;
  });
  if (batch != nullptr && tree->failure.error == kNoError) {
    QueueBatch(std::move(batch), most_queued, tree, queue);
  }
}

}  // namespace

TreeDigest DigestTree(int root_fd, const TreeOptions& options, ProgressCounts* counts) {
  TreeDigest tree;
  // The first start resolves the algorithm in the engine, once, before any
  // worker starts one.
  {
    const Result<std::size_t> size = DigestSize(options.algorithm);
    DigestStream probe;
    tree.engine_error =
        size.error != kNoError ? size.error : StartDigest(options.algorithm, &probe);
    if (tree.engine_error != kNoError) return tree;
    tree.digest_size = size.value;
  }
  const std::size_t most_queued = kQueuedPerWorker * options.jobs;
  WorkQueue queue;
  std::vector<std::thread> workers;
  workers.reserve(options.jobs);
  try {
    for (unsigned i = 0; i < options.jobs; ++i) {
      workers.emplace_back(RunWorker, std::cref(options), counts, &tree, &queue);
    }
  } catch (const std::system_error& error) {
    tree.thread_error = error.code().value();
  }
  if (tree.thread_error == kNoError) {
    try {
      WalkIntoBatches(root_fd, options, counts, most_queued, &tree, &queue);
    } catch (const std::bad_alloc&) {
      const std::lock_guard lock(queue.mutex);
      tree.out_of_memory = true;
    }
  }
  {
    std::lock_guard lock(queue.mutex);
    queue.ended = true;
    queue.stop =
        tree.failure.error != kNoError || tree.thread_error != kNoError || tree.out_of_memory;
  }
  if (counts != nullptr) counts->walk_ended.store(true);
  queue.work.notify_all();
  for (std::thread& worker : workers) worker.join();
  return tree;
}

void ForEachFile(const TreeDigest& tree,
                 const std::function<void(std::string_view prefix, std::string_view name,
                                          const unsigned char* digest, Error error)>& visit) {
  for (const std::unique_ptr<FileBatch>& batch : tree.batches) {
    const std::string_view names = batch->names;
    for (std::size_t i = 0; i + 1 < batch->starts.size(); ++i) {
      visit(batch->prefix, names.substr(batch->starts[i], batch->starts[i + 1] - batch->starts[i]),
            batch->digests.data() + i * tree.digest_size, batch->errors[i]);
    }
  }
}

}  // namespace omnisum
