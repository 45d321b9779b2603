// omnisum-shard's process entry: running out of memory ends the run with its
// own status, as it does omnisum's.
#include <new>

#include "shard/exit_status.h"
#include "shard/interrupts.h"
#include "shard/run_shard.h"

int main(int argc, char** argv) {
  try {
    return omnisum::RunShard(argc, argv);
  } catch (const std::bad_alloc&) {
    omnisum::UndoBeforeExit();
    return omnisum::kShardOutOfMemory;
  }
}
