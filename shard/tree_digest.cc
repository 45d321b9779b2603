// DigestTree: the walk in the calling thread hands batches of names to the
// workers through one queue; the workers take the first batch's files one by
// one and digest each into the batch.
#include "shard/tree_digest.h"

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
#include "shard/descriptor_room.h"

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
// Folders listed ahead and not yet reached, for each lister: enough that a
// lister finds the next folder free while the walk takes the one before.
constexpr unsigned kHeldPerLister = 4;

// Files that a worker checks for being in memory: one in this many, so that a
// warm run pays one small read in a few hundred microseconds of work.
constexpr unsigned kCheckEvery = 8;

// A file a reader opened and found too large for it, for a worker to digest.
struct HandedFile {
  FileBatch* batch = nullptr;
  std::size_t index = 0;
  int fd = -1;  // -1: the reader could not open it for want of descriptors.
};

struct WorkQueue {
  std::mutex mutex;
  std::condition_variable work;  // A batch is ready, a file handed, or the walk ended.
  std::condition_variable room;  // A batch or a handed file left the queue.
  std::condition_variable cold;  // A worker found a file not in memory, or the run ends.
  std::size_t next = 0;          // The first batch with a file no thread has taken.
  bool ended = false;            // No more batches come.
  bool stop = false;             // The rest need not be digested.
  std::atomic<unsigned> idle{0};
  std::uint64_t cold_finds = 0;     // Times a worker found a file not in memory.
  std::vector<HandedFile> handed;   // At most the workers' count.
  std::atomic<bool> any_handed{false};
  unsigned readers_busy = 0;        // Readers holding a file they may hand over.
};

// Opens file `i` of `batch` unless `fd` is open already, digests it into
// the batch and closes it; the last file's thread lets the folder go. Where
// `check` and the system says the file is not in memory, sets `*not_cached`.
void DigestFile(AlgorithmName algorithm, std::size_t digest_size, FileBatch* batch,
                std::size_t i, int fd, std::vector<unsigned char>* buffer,
                ShardCounters* counters, bool* not_cached = nullptr) {
  Error& error = batch->errors[i];
  std::uint64_t size = 0;
  if (fd < 0) {
    const std::string name(batch->names, batch->starts[i], batch->starts[i + 1] - batch->starts[i]);
    const Result<int> opened = OpenFileBelow(batch->folder->fd, name.c_str());
    fd = opened.value;
    error = opened.error;
  }
  if (error == kNoError) {
    const Result<struct stat> status = StatDescriptor(fd);
    if (status.error != kNoError) {
      error = status.error;
    } else if (!S_ISREG(status.value.st_mode)) {
      error = kNoLongerAFile;
    } else {
      size = static_cast<std::uint64_t>(status.value.st_size);
      if (not_cached != nullptr && !StartIsCached(fd)) *not_cached = true;
      if (size > buffer->size()) AdviseSequential(fd);
      const Result<DigestBytes> digest =
          DigestContent(algorithm, fd, buffer->data(), buffer->size(), size);
      error = digest.error;
      if (error == kNoError) {
        std::copy_n(digest.value.bytes, digest_size,
                    batch->digests.begin() + static_cast<std::ptrdiff_t>(i * digest_size));
      }
    }
    CloseDescriptor(fd);
  }
  if (counters != nullptr) {
    counters->files_done.fetch_add(1, std::memory_order_relaxed);
    counters->bytes_done.fetch_add(size, std::memory_order_relaxed);
  }
  if (batch->left.fetch_sub(1, std::memory_order_acq_rel) == 1) batch->folder.reset();
}

// Tells the readers that files are not in memory.
void CallReaders(WorkQueue* queue) {
  {
    const std::lock_guard lock(queue->mutex);
    ++queue->cold_finds;
  }
  queue->cold.notify_all();
}

// Digests files of `batch` that no thread has taken yet, one at a time,
// until none is left or a reader handed a file over, reading into `buffer`.
// Every worker that finds the batch first in the queue takes its files too,
// so that a batch of large files handed over while all were busy spreads
// over every worker.
void DigestShare(const TreeDigestPlan& plan, std::size_t digest_size, FileBatch* batch,
                 std::vector<unsigned char>* buffer, unsigned* checked, WorkQueue* queue) {
  const std::size_t count = batch->starts.size() - 1;
  while (!queue->any_handed.load(std::memory_order_relaxed)) {
    const std::size_t i = batch->taken.fetch_add(1, std::memory_order_relaxed);
    if (i >= count) return;
    bool not_cached = false;
    const bool check = plan.readers > 0 && ++*checked % kCheckEvery == 1;
    DigestFile(plan.algorithm, digest_size, batch, i, -1, buffer, plan.counters,
               check ? &not_cached : nullptr);
    if (not_cached) CallReaders(queue);
  }
}

// The first batch in the queue with a file no thread has taken, the batches
// before it let out of the queue; nullptr when there is none. Called with
// the queue's mutex held.
FileBatch* FirstUntaken(TreeDigest* tree, WorkQueue* queue) {
  bool passed = false;
  FileBatch* first = nullptr;
  while (queue->next < tree->batches.size()) {
    FileBatch& batch = *tree->batches[queue->next];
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

void DigestBatches(const TreeDigestPlan& plan, TreeDigest* tree, WorkQueue* queue) {
  std::vector<unsigned char> buffer(kReadSize);
  unsigned checked = 0;
  std::unique_lock lock(queue->mutex);
  for (;;) {
    if (queue->stop) return;
    if (!queue->handed.empty()) {
      const HandedFile file = queue->handed.back();
      queue->handed.pop_back();
      queue->any_handed.store(!queue->handed.empty(), std::memory_order_relaxed);
      lock.unlock();
      queue->room.notify_all();
      DigestFile(plan.algorithm, tree->digest_size, file.batch, file.index, file.fd, &buffer,
                 plan.counters);
      lock.lock();
      continue;
    }
    FileBatch* batch = FirstUntaken(tree, queue);
    if (batch == nullptr) {
      // A reader may still hand over the file it holds.
      if (queue->ended && queue->readers_busy == 0) return;
      queue->idle.fetch_add(1);
      queue->work.wait(lock);
      queue->idle.fetch_sub(1);
      continue;
    }
    lock.unlock();
    DigestShare(plan, tree->digest_size, batch, &buffer, &checked, queue);
    lock.lock();
  }
}

// Stops every thread, and the walk at the next batch, for want of memory.
void StopForMemory(TreeDigest* tree, WorkQueue* queue) {
  {
    const std::lock_guard lock(queue->mutex);
    queue->stop = true;
    tree->out_of_memory = true;
  }
  queue->work.notify_all();
  queue->room.notify_all();
  queue->cold.notify_all();
}

// A worker's thread: an allocation that fails stops every worker, and the
// walk, at the next batch.
void RunWorker(const TreeDigestPlan& plan, TreeDigest* tree, WorkQueue* queue) {
  try {
    DigestBatches(plan, tree, queue);
  } catch (const std::bad_alloc&) {
    StopForMemory(tree, queue);
  }
}

// Takes the next files while they are not in memory, one at a time: each
// reader keeps one read in flight beside the workers'. A file larger than
// one read goes to the workers, so that large files are read by one stream
// a worker; so does one it cannot open for want of descriptors. A file
// found in memory is digested and ends the reader's turn until a worker
// finds one that is not.
void ReadUncached(const TreeDigestPlan& plan, TreeDigest* tree, WorkQueue* queue) {
  std::vector<unsigned char> buffer(kReadSize);
  std::unique_lock lock(queue->mutex);
  std::uint64_t seen = 0;
  for (;;) {
    queue->cold.wait(lock, [&] { return queue->stop || queue->ended || queue->cold_finds != seen; });
    if (queue->stop || (queue->ended && queue->cold_finds == seen)) return;
    seen = queue->cold_finds;
    for (bool in_turn = true; in_turn && !queue->stop;) {
      FileBatch* batch = FirstUntaken(tree, queue);
      if (batch == nullptr) {
        if (queue->ended) return;
        queue->work.wait(lock);
        continue;
      }
      const std::size_t i = batch->taken.fetch_add(1, std::memory_order_relaxed);
      if (i >= batch->starts.size() - 1) continue;
      ++queue->readers_busy;
      lock.unlock();
      const std::string name(batch->names, batch->starts[i],
                             batch->starts[i + 1] - batch->starts[i]);
      const Result<int> opened = OpenFileBelow(batch->folder->fd, name.c_str());
      HandedFile over{batch, i, opened.value};
      bool hand_over = IsOutOfDescriptors(opened.error);
      if (opened.error == kNoError) {
        const Result<struct stat> status = StatDescriptor(opened.value);
        hand_over = status.error != kNoError ||
                    static_cast<std::uint64_t>(status.value.st_size) > buffer.size();
      }
      if (!hand_over) {
        in_turn = opened.error == kNoError && !StartIsCached(opened.value);
        DigestFile(plan.algorithm, tree->digest_size, batch, i,
                   opened.error == kNoError ? opened.value : -1, &buffer, plan.counters);
      }
      lock.lock();
      if (hand_over) {
        queue->room.wait(lock, [&] { return queue->stop || queue->handed.size() < plan.jobs; });
        if (queue->stop) {
          if (over.fd >= 0) CloseDescriptor(over.fd);
        } else {
          queue->handed.push_back(over);
          queue->any_handed.store(true, std::memory_order_relaxed);
        }
        in_turn = false;
      }
      --queue->readers_busy;
      // A worker may be waiting for this file, or for the last reader to end.
      queue->work.notify_all();
    }
  }
}

void RunReader(const TreeDigestPlan& plan, TreeDigest* tree, WorkQueue* queue) {
  try {
    ReadUncached(plan, tree, queue);
  } catch (const std::bad_alloc&) {
    StopForMemory(tree, queue);
  }
}

// Hands `batch` to the workers, waiting while enough are ready.
void Hand(std::unique_ptr<FileBatch> batch, std::size_t most_queued, TreeDigest* tree,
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
void Walk(int root_fd, const TreeDigestPlan& plan, std::size_t most_queued,
          const ListAhead& ahead, TreeDigest* tree, WorkQueue* queue) {
  const unsigned batch_names = plan.batch_names != 0 ? plan.batch_names : kDefaultBatchNames;
  std::unique_ptr<FileBatch> batch;
  std::size_t found = 0;
  const auto take = [&](const FoundFile& file) {
    // A worker that waits gets what there is, but no less than a share that
    // grows with the files found, so that a large tree is not held as many
    // small batches.
    ++found;
    const std::size_t least = std::clamp<std::size_t>(found / kSmallBatchesBefore, 1, batch_names);
    if (batch != nullptr &&
        (batch->folder != file.folder || batch->starts.size() >= batch_names ||
         (batch->starts.size() >= least && queue->idle.load(std::memory_order_relaxed) > 0))) {
      Hand(std::move(batch), most_queued, tree, queue);
      batch = nullptr;
    }
    if (batch == nullptr) {
      batch = std::make_unique<FileBatch>();
      batch->folder = file.folder;
      batch->prefix = file.prefix;
    }
    batch->starts.push_back(static_cast<std::uint32_t>(batch->names.size()));
    batch->names.append(file.name);
    if (plan.counters != nullptr) {
      plan.counters->files_found.fetch_add(1, std::memory_order_relaxed);
      plan.counters->bytes_found.fetch_add(file.size, std::memory_order_relaxed);
    }
    return true;
  };
  tree->failure = WalkTree(root_fd, plan.with_sizes, plan.passed_over, take, ahead);
  if (batch != nullptr && tree->failure.error == kNoError) {
    Hand(std::move(batch), most_queued, tree, queue);
  }
}

}  // namespace

TreeDigest DigestTree(int root_fd, const TreeDigestPlan& plan) {
  TreeDigest tree;
  // The first start resolves the algorithm in the engine, once, before any
  // worker starts one.
  {
    const Result<std::size_t> size = DigestSize(plan.algorithm);
    DigestStream probe;
    tree.engine_error = size.error != kNoError ? size.error : StartDigest(plan.algorithm, &probe);
    if (tree.engine_error != kNoError) return tree;
    tree.digest_size = size.value;
  }
  const std::size_t most_queued = kQueuedPerWorker * plan.jobs;
  const std::size_t spare = SpareDescriptors(plan.jobs);
  const ListAhead ahead{plan.listers,
                        std::min<std::size_t>(std::size_t{kHeldPerLister} * plan.listers, spare / 2)};
  WorkQueue queue;
  std::vector<std::thread> workers;
  workers.reserve(plan.jobs);
  try {
    for (unsigned i = 0; i < plan.jobs; ++i) {
      workers.emplace_back(RunWorker, std::cref(plan), &tree, &queue);
    }
  } catch (const std::system_error& error) {
    tree.thread_error = error.code().value();
  }
  // Readers are a help, not a need: fewer start where the system gives fewer,
  // and only as many as the descriptors leave room for.
  const std::size_t reader_room = spare / 2 > plan.jobs ? spare / 2 - plan.jobs : 0;
  const unsigned readers =
      tree.thread_error == kNoError
          ? static_cast<unsigned>(std::min<std::size_t>(plan.readers, reader_room))
          : 0;
  std::vector<std::thread> reader_threads;
  reader_threads.reserve(readers);
  for (unsigned i = 0; i < readers; ++i) {
    try {
      reader_threads.emplace_back(RunReader, std::cref(plan), &tree, &queue);
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  if (tree.thread_error == kNoError) {
    try {
      Walk(root_fd, plan, most_queued, ahead, &tree, &queue);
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
  if (plan.counters != nullptr) plan.counters->walk_ended.store(true);
  queue.work.notify_all();
  queue.cold.notify_all();
  queue.room.notify_all();
  for (std::thread& worker : workers) worker.join();
  for (std::thread& reader : reader_threads) reader.join();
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
