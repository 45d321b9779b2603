// DigestTree: the walk in the calling thread hands batches of names to the
// workers through one window of batches in the walk's order; the workers
// take the first unstarted batch's files one by one and digest each into
// the batch, and whichever worker finds the window's head digested hands it
// to the sink and frees it.
#include "tree/tree_digest.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/sys_io.h"
#include "digest/engine.h"
#include "tree/descriptor_room.h"
#include "tree/folder_listing.h"
#include "tree/read_file.h"
#include "tree/walk.h"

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
// Batches in the window, for each worker: digested ones wait there for a
// long file at the head, so the count bounds the memory the lines hold.
constexpr std::size_t kHeldPerWorker = 64;
// Batches handed over early may be as small as one name until this many
// names a batch have been found.
constexpr std::size_t kSmallBatchesBefore = 1024;

// Consecutive files of one folder, in the walk's order, and what became of
// each: its digest, or the cause of a failed open, status query or read.
struct FileBatch {
  std::shared_ptr<FolderHandle> folder;          // Let go once the batch is digested.
  std::shared_ptr<const FolderListing> listing;  // The names, shared with the walk.
  std::string prefix;                            // The folder's path, ending in '/'.
  std::vector<std::uint32_t> entries;            // The files' places in the listing.
  std::vector<unsigned char> digests;            // A digest's bytes for each file.
  std::vector<Error> errors;                     // kNoError where the digest is there.
  std::atomic<std::size_t> taken{0};  // Files a worker has started on (may pass the count).
  std::atomic<std::size_t> left{0};   // Files not yet digested.
  std::atomic<unsigned> active{0};    // Workers on the batch: it is not freed meanwhile.
  Error folder_error = kNoError;  // A folder the walk went past: no files, its path in `prefix`.
  bool left_out = false;          // A path that -x left out: no files, the path in `prefix`.
};

bool Digested(const FileBatch& batch) {
  return batch.left.load(std::memory_order_acquire) == 0 &&
         batch.active.load(std::memory_order_acquire) == 0;
}

// What the walker, the workers and the sink share.
struct Engine {
  Engine(const TreeOptions& tree_options, const TreeSink& tree_sink, ProgressCounts* progress)
      : options(tree_options), sink(tree_sink), counts(progress) {}
  const TreeOptions& options;
  const TreeSink& sink;
  ProgressCounts* counts;
  std::size_t digest_size = 0;
  std::size_t most_queued = 0;
  std::size_t most_held = 0;
  std::mutex mutex;
  std::condition_variable work;  // A batch is ready, or the walk ended, or the run stopped.
  std::condition_variable room;  // A batch was taken or left the window.
  std::deque<std::unique_ptr<FileBatch>> window;  // Not yet handed to the sink, in order.
  std::size_t first = 0;                          // The number of the window's first batch.
  std::size_t next = 0;   // The number of the first batch with a file no worker has taken.
  bool ended = false;     // No more batches come.
  bool stop = false;      // The rest need not be digested: run.outcome says why.
  bool emitting = false;  // A thread is handing batches to the sink.
  std::atomic<unsigned> idle{0};
  std::vector<unsigned char> own_buffer;  // The walker's, when no worker started.
  TreeRun run;
  // The readers: started by the first worker that finds a file not in
  // memory, at most readers_room of them, joined after the workers.
  std::condition_variable cold;  // A worker found a file not in memory, or the end.
  std::uint64_t cold_finds = 0;
  unsigned readers_room = 0;
  bool readers_started = false;
  std::vector<std::thread> readers;
  unsigned readers_busy = 0;  // Readers on a file they may hand over.
  // Files a reader found larger than one read, for the workers; at most one
  // a worker, room reserved before the readers start.
  std::vector<std::pair<FileBatch*, std::size_t>> handed;
  std::atomic<bool> any_handed{false};
};

// Stops the run for `outcome` unless it has stopped already; `engine.mutex`
// held.
void StopLocked(Engine* engine, TreeOutcome outcome, std::string path = {},
                Error error = kNoError) {
  if (engine->stop) return;
  engine->stop = true;
  engine->run.outcome = outcome;
  engine->run.path = std::move(path);
  engine->run.error = error;
  engine->work.notify_all();
  engine->room.notify_all();
  engine->cold.notify_all();
}

void Stop(Engine* engine, TreeOutcome outcome, std::string path = {}, Error error = kNoError) {
  const std::lock_guard lock(engine->mutex);
  StopLocked(engine, outcome, std::move(path), error);
}

// Hands `batch`'s files to the sink; yields its failure.
Error HandOver(const Engine& engine, const FileBatch& batch) {
  if (batch.folder_error != kNoError) {
    const DigestedFile folder{batch.prefix,       {},  nullptr, engine.digest_size,
                              batch.folder_error, true};
    return engine.sink.take(folder);
  }
  if (batch.left_out) {
    const DigestedFile left_out{batch.prefix, {},    nullptr, engine.digest_size,
                                kNoError,     false, true};
    return engine.sink.take(left_out);
  }
  for (std::size_t i = 0; i < batch.entries.size(); ++i) {
    const DigestedFile file{batch.prefix, batch.listing->Name(batch.entries[i]),
                            batch.digests.data() + i * engine.digest_size, engine.digest_size,
                            batch.errors[i]};
    if (const Error error = engine.sink.take(file); error != kNoError) return error;
  }
  return kNoError;
}

// Hands the digested batches at the window's head to the sink, one thread
// at a time, and frees them; `lock` holds `engine.mutex`, and is let go
// while the sink works.
void EmitDigested(Engine* engine, std::unique_lock<std::mutex>* lock) {
  if (engine->emitting) return;
  engine->emitting = true;
  while (!engine->stop && !engine->window.empty() && Digested(*engine->window.front())) {
    std::unique_ptr<FileBatch> batch = std::move(engine->window.front());
    engine->window.pop_front();
    ++engine->first;
    // A batch digested whole was taken whole, though no worker may have
    // passed it yet.
    engine->next = std::max(engine->next, engine->first);
    engine->room.notify_one();
    lock->unlock();
    Error error = kNoError;
    bool out_of_memory = false;
    try {
      error = HandOver(*engine, *batch);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
    batch.reset();
    lock->lock();
    if (out_of_memory) StopLocked(engine, TreeOutcome::kOutOfMemory);
    if (error != kNoError) StopLocked(engine, TreeOutcome::kSinkFailed, {}, error);
  }
  engine->emitting = false;
}

// Digests files of `batch` that no worker has taken yet, one at a time,
// until none is left, reading into `buffer`. Every worker that finds the
// batch first among the unstarted takes its files too, so that a batch of
// large files handed over while all were busy spreads over every worker;
// the last file's worker lets the folder go. A file that could not be
// opened for want of a descriptor, or of memory, stops the run.
// Keeps the outcome `error` of file `i` of `batch`; yields false when it
// stops the run: no descriptor or no memory was to be had.
bool KeepOutcome(Engine* engine, FileBatch* batch, std::size_t i, const std::string& name,
                 Error error) {
  batch->errors[i] = error;
  if (IsOutOfDescriptors(error)) {
    Stop(engine, TreeOutcome::kOutOfDescriptors, batch->prefix + name, error);
    return false;
  }
  if (error == ENOMEM) {
    Stop(engine, TreeOutcome::kOutOfMemory);
    return false;
  }
  if (engine->counts != nullptr) engine->counts->files_done.fetch_add(1, std::memory_order_relaxed);
  if (batch->left.fetch_sub(1, std::memory_order_acq_rel) == 1) batch->folder.reset();
  return true;
}

// Digests file `i` of `batch` into it, answering `checks` (or none) first;
// yields false when the file stops the run. A file too large for the checks
// is left as it was.
bool DigestOne(Engine* engine, FileBatch* batch, std::size_t i, std::vector<unsigned char>* buffer,
               std::string* name, ReadChecks* checks = nullptr) {
  ProgressCounts* counts = engine->counts;
  name->assign(batch->listing->Name(batch->entries[i]));
  const Error error = DigestFileBelow(engine->options.algorithm, batch->folder->fd, name->c_str(),
                                      buffer, counts != nullptr ? &counts->bytes_done : nullptr,
                                      batch->digests.data() + i * engine->digest_size, checks);
  if (checks != nullptr && checks->too_large) return true;
  return KeepOutcome(engine, batch, i, *name, error);
}

// Tells the readers that a worker found a file not in memory, starting them
// at the first call; a thread the system refuses ends the starting.
void CallReaders(Engine* engine);

// Files a worker asks whether they are in memory: one in this many, so that
// a warm run pays one small read in some hundred microseconds of work.
constexpr unsigned kCheckEvery = 32;

// Digests files of `batch` that no worker has taken yet, one at a time,
// until none is left or a reader handed a file over, reading into `buffer`.
// Every worker that finds the batch first among the unstarted takes its
// files too, so that a batch of large files handed over while all were busy
// spreads over every worker; the last file's worker lets the folder go. A
// file that could not be opened for want of a descriptor, or of memory,
// stops the run.
void DigestShare(Engine* engine, FileBatch* batch, std::vector<unsigned char>* buffer,
                 unsigned* checked) {
  const std::size_t count = batch->entries.size();
  std::string name;
  while (!engine->any_handed.load(std::memory_order_relaxed)) {
    const std::size_t i = batch->taken.fetch_add(1, std::memory_order_relaxed);
    if (i >= count) return;
    ReadChecks checks;
    checks.ask_cached = engine->readers_room > 0 && ++*checked % kCheckEvery == 1;
    if (!DigestOne(engine, batch, i, buffer, &name, &checks)) return;
    if (checks.not_cached) CallReaders(engine);
  }
}

// The first batch with a file no thread has taken, the batches passed on
// the way no longer unstarted; nullptr when there is none. `engine.mutex`
// held.
FileBatch* FirstUnstarted(Engine* engine) {
  bool passed = false;
  FileBatch* found = nullptr;
  while (engine->next < engine->first + engine->window.size()) {
    FileBatch& unstarted = *engine->window[engine->next - engine->first];
    if (unstarted.taken.load(std::memory_order_relaxed) < unstarted.entries.size()) {
      found = &unstarted;
      break;
    }
    ++engine->next;
    passed = true;
  }
  if (passed) engine->room.notify_all();
  return found;
}

void DigestBatches(Engine* engine) {
  std::vector<unsigned char> buffer(kReadSize);
  std::string name;
  unsigned checked = 0;
  std::unique_lock lock(engine->mutex);
  for (;;) {
    if (engine->stop) return;
    if (!engine->handed.empty()) {
      // A file handed over keeps its batch undigested, so in the window.
      const auto [batch, i] = engine->handed.back();
      engine->handed.pop_back();
      engine->any_handed.store(!engine->handed.empty(), std::memory_order_relaxed);
      engine->room.notify_all();
      batch->active.fetch_add(1, std::memory_order_relaxed);
      lock.unlock();
      (void)DigestOne(engine, batch, i, &buffer, &name);
      batch->active.fetch_sub(1, std::memory_order_acq_rel);
      lock.lock();
      EmitDigested(engine, &lock);
      continue;
    }
    FileBatch* batch = FirstUnstarted(engine);
    if (batch == nullptr) {
      // A reader may still hand over the file it is on.
      if (engine->ended && engine->readers_busy == 0) return;
      engine->idle.fetch_add(1);
      engine->work.wait(lock);
      engine->idle.fetch_sub(1);
      continue;
    }
    // Not freed while this worker is on it: it is in the window until then.
    batch->active.fetch_add(1, std::memory_order_relaxed);
    lock.unlock();
    DigestShare(engine, batch, &buffer, &checked);
    batch->active.fetch_sub(1, std::memory_order_acq_rel);
    lock.lock();
    EmitDigested(engine, &lock);
  }
}

// Takes the next files while they are not in memory, one at a time, each
// reader keeping one read in flight beside the workers'. A file larger than
// one read goes to the workers, so that large files are read one stream a
// worker; so does one it cannot open for want of a descriptor. A file found
// in memory is digested and ends the reader's turn until the next call.
void ReadUncached(Engine* engine) {
  std::vector<unsigned char> buffer(kReadSize);
  std::string name;
  std::unique_lock lock(engine->mutex);
  std::uint64_t seen = 0;
  for (;;) {
    engine->cold.wait(lock,
                      [&] { return engine->stop || engine->ended || engine->cold_finds != seen; });
    if (engine->stop || (engine->ended && engine->cold_finds == seen)) return;
    seen = engine->cold_finds;
    for (bool in_turn = true; in_turn && !engine->stop;) {
      FileBatch* batch = FirstUnstarted(engine);
      if (batch == nullptr) {
        if (engine->ended) return;
        engine->work.wait(lock);
        continue;
      }
      const std::size_t i = batch->taken.fetch_add(1, std::memory_order_relaxed);
      if (i >= batch->entries.size()) continue;
      batch->active.fetch_add(1, std::memory_order_relaxed);
      ++engine->readers_busy;
      lock.unlock();
      name.assign(batch->listing->Name(batch->entries[i]));
      ReadChecks checks;
      checks.most_size = kReadSize;
      checks.ask_cached = true;
      const Error error =
          DigestFileBelow(engine->options.algorithm, batch->folder->fd, name.c_str(), &buffer,
                          engine->counts != nullptr ? &engine->counts->bytes_done : nullptr,
                          batch->digests.data() + i * engine->digest_size, &checks);
      const bool hand_over = checks.too_large || IsOutOfDescriptors(error);
      const bool kept = hand_over || KeepOutcome(engine, batch, i, name, error);
      in_turn = !hand_over && kept && checks.not_cached;
      lock.lock();
      if (hand_over) {
        engine->room.wait(lock, [&] {
          return engine->stop || engine->handed.size() < engine->handed.capacity();
        });
        if (!engine->stop) {
          engine->handed.emplace_back(batch, i);
          engine->any_handed.store(true, std::memory_order_relaxed);
        }
      }
      batch->active.fetch_sub(1, std::memory_order_acq_rel);
      --engine->readers_busy;
      // A worker may wait for this file, or for the last reader to end.
      engine->work.notify_all();
      EmitDigested(engine, &lock);
    }
  }
}

void RunReader(Engine* engine) {
  try {
    ReadUncached(engine);
  } catch (const std::bad_alloc&) {
    Stop(engine, TreeOutcome::kOutOfMemory);
  }
}

void CallReaders(Engine* engine) {
  {
    const std::lock_guard lock(engine->mutex);
    ++engine->cold_finds;
    if (!engine->readers_started) {
      engine->readers_started = true;
      for (unsigned i = 0; i < engine->readers_room; ++i) {
        try {
          engine->readers.emplace_back(RunReader, engine);
        } catch (const std::system_error&) {
          break;
        } catch (const std::bad_alloc&) {
          break;
        }
      }
    }
  }
  engine->cold.notify_all();
}

// A worker's thread: an allocation that fails stops every worker, and the
// walk, at the next batch.
void RunWorker(Engine* engine) {
  try {
    DigestBatches(engine);
  } catch (const std::bad_alloc&) {
    Stop(engine, TreeOutcome::kOutOfMemory);
  }
}

// The workers' threads: started as far as the system allows, and joined on
// every way out.
class WorkerThreads {
 public:
  explicit WorkerThreads(Engine* engine) : engine_(engine) {}
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  // A way out before Join (an exception) stops the workers first.
  ~WorkerThreads() {
    if (joined_) return;
    Stop(engine_, TreeOutcome::kOutOfMemory);
    Join();
  }

  // Starts up to `count` threads; a thread the system refuses ends the
  // starting, not the run. Throws std::bad_alloc when memory runs out.
  void Start(unsigned count) {
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads_.emplace_back(RunWorker, engine_);
      } catch (const std::system_error&) {
        break;
      }
    }
    const std::lock_guard lock(engine_->mutex);
    engine_->run.workers = static_cast<unsigned>(threads_.size());
    // A file handed over needs a worker to take it.
    if (threads_.empty()) engine_->readers_room = 0;
  }

  // Lets up to `count` readers start beside the workers once a file is found
  // not in memory: no more than half of what the descriptor limit leaves
  // beside the workers, less a file handed over for each. Before Start.
  void AllowReaders(unsigned count, unsigned jobs) {
    const std::size_t room = SpareDescriptors(jobs) / 2;
    if (count == 0 || room <= jobs) return;
    engine_->handed.reserve(jobs);
    engine_->readers.reserve(count);
    engine_->readers_room = static_cast<unsigned>(std::min<std::size_t>(count, room - jobs));
  }

  // Tells the workers that no more batches come and waits for them.
  void Join() {
    {
      const std::lock_guard lock(engine_->mutex);
      engine_->ended = true;
    }
    engine_->work.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    // No worker is left to start a reader.
    engine_->cold.notify_all();
    for (std::thread& thread : engine_->readers) {
      if (thread.joinable()) thread.join();
    }
    joined_ = true;
  }

 private:
  Engine* engine_;
  bool joined_ = false;
  std::vector<std::thread> threads_;
};

// Hands `batch` to the workers, waiting while enough are ready or held;
// with no worker, digests it here. Yields false when the run has stopped.
bool QueueBatch(Engine* engine, std::unique_ptr<FileBatch> batch) {
  if (engine->sink.stop_requested && engine->sink.stop_requested()) {
    Stop(engine, TreeOutcome::kStopRequested);
    return false;
  }
  const std::size_t count = batch->entries.size();
  batch->digests.assign(count * engine->digest_size, 0);
  batch->errors.assign(count, kNoError);
  batch->left.store(count, std::memory_order_relaxed);
  FileBatch* const queued = batch.get();
  {
    std::unique_lock lock(engine->mutex);
    engine->room.wait(lock, [&] {
      const std::size_t held = engine->window.size();
      return engine->stop || (engine->first + held - engine->next < engine->most_queued &&
                              held < engine->most_held);
    });
    if (engine->stop) return false;
    engine->window.push_back(std::move(batch));
    if (engine->run.workers == 0) {
      queued->active.store(1, std::memory_order_relaxed);
      lock.unlock();
      if (engine->own_buffer.empty()) engine->own_buffer.resize(kReadSize);
      unsigned checked = 0;  // No reader starts without a worker.
      DigestShare(engine, queued, &engine->own_buffer, &checked);
      queued->active.store(0, std::memory_order_release);
      lock.lock();
      engine->next = engine->first + engine->window.size();
      EmitDigested(engine, &lock);
      return !engine->stop;
    }
  }
  // Every waiting worker may take a file of a batch of several.
  if (count > 1) {
    engine->work.notify_all();
  } else {
    engine->work.notify_one();
  }
  return true;
}

// Walks the tree, handing its files to the workers in batches of one
// folder's names; a failed walk stops the run.
void WalkIntoBatches(int root_fd, Engine* engine) {
  const unsigned batch_names =
      engine->options.batch_names != 0 ? engine->options.batch_names : kDefaultBatchNames;
  ProgressCounts* counts = engine->counts;
  std::unique_ptr<FileBatch> batch;
  std::size_t found = 0;
  WalkOptions walk = engine->options.walk;
  walk.jobs_beside = engine->options.jobs;
  const WalkFailure failure = WalkTree(root_fd, walk, [&](const FoundFile& file) {
    // A folder the walk went past, or a path it left out, is a batch of its
    // own, in its place.
    if (file.unreadable != kNoError || file.left_out) {
      if (batch != nullptr && !QueueBatch(engine, std::move(batch))) return false;
      batch = std::make_unique<FileBatch>();
      batch->prefix = std::string(file.prefix).append(file.name);
      batch->folder_error = file.unreadable;
      batch->left_out = file.left_out;
      const bool queued = QueueBatch(engine, std::move(batch));
      batch = nullptr;
      return queued;
    }
    // A worker that waits gets what there is, but no less than a share
    // that grows with the files found, so that a large tree is not held
    // as many small batches.
    ++found;
    const std::size_t least = std::clamp<std::size_t>(found / kSmallBatchesBefore, 1, batch_names);
    if (batch != nullptr &&
        (batch->folder != file.folder || batch->entries.size() >= batch_names ||
         (batch->entries.size() >= least && engine->idle.load(std::memory_order_relaxed) > 0))) {
      if (!QueueBatch(engine, std::move(batch))) return false;
      batch = nullptr;
    }
    if (batch == nullptr) {
      batch = std::make_unique<FileBatch>();
      batch->folder = file.folder;
      batch->listing = file.listing;
      batch->prefix = file.prefix;
    }
    batch->entries.push_back(file.entry);
    if (counts != nullptr) {
      counts->files_found.fetch_add(1, std::memory_order_relaxed);
      counts->bytes_found.fetch_add(file.size, std::memory_order_relaxed);
    }
    return true;
  });
  if (failure.error != kNoError) {
    TreeOutcome outcome = TreeOutcome::kWalkFailed;
    if (IsOutOfDescriptors(failure.error)) outcome = TreeOutcome::kOutOfDescriptors;
    if (failure.error == ENOMEM) outcome = TreeOutcome::kOutOfMemory;
    Stop(engine, outcome, failure.path, failure.error);
    return;
  }
  if (batch != nullptr) (void)QueueBatch(engine, std::move(batch));
}

// DigestTree but for memory running out before the workers start or after
// they have ended, which throws std::bad_alloc.
TreeRun DigestTreeOrThrow(int root_fd, const TreeOptions& options, const TreeSink& sink,
                          ProgressCounts* counts) {
  Engine engine(options, sink, counts);
  // The first start resolves the algorithm in the engine, once, before any
  // worker starts one.
  {
    const Result<std::size_t> size = DigestSize(options.algorithm);
    DigestStream probe;
    const Error error =
        size.error != kNoError ? size.error : StartDigest(options.algorithm, &probe);
    if (error != kNoError) {
      engine.run.outcome = error == ENOMEM ? TreeOutcome::kOutOfMemory : TreeOutcome::kEngineFailed;
      engine.run.error = error;
      return engine.run;
    }
    engine.digest_size = size.value;
  }
  const std::size_t jobs = std::max(options.jobs, 1u);
  engine.most_queued = kQueuedPerWorker * jobs;
  engine.most_held = kHeldPerWorker * jobs;
  {
    WorkerThreads workers(&engine);
    try {
      workers.AllowReaders(options.readers, options.jobs);
      workers.Start(options.jobs);
      WalkIntoBatches(root_fd, &engine);
    } catch (const std::bad_alloc&) {
      Stop(&engine, TreeOutcome::kOutOfMemory);
    }
    if (counts != nullptr) counts->walk_ended.store(true);
    workers.Join();
  }
  // The workers hand over every batch they finish; what is left was
  // finished as the last of them stopped looking.
  std::unique_lock lock(engine.mutex);
  EmitDigested(&engine, &lock);
  return engine.run;
}

}  // namespace

TreeRun DigestTree(int root_fd, const TreeOptions& options, const TreeSink& sink,
                   ProgressCounts* counts) {
  try {
    return DigestTreeOrThrow(root_fd, options, sink, counts);
  } catch (const std::bad_alloc&) {
    TreeRun run;
    run.outcome = TreeOutcome::kOutOfMemory;
    return run;
  }
}

}  // namespace omnisum
