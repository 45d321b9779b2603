// Running the built executable under any name, for the black-box tests.
#ifndef OMNISUM_TESTS_SUPPORT_H_
#define OMNISUM_TESTS_SUPPORT_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/scratch.h"

namespace omnisum::testing_support {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // Exit status, or -1 when killed.
  int signal = 0;   // The signal that killed it, or 0.
};

struct RunOptions {
  // Where standard input comes from.
  enum class Stdin {
    kPipe,             // A pipe fed with `input`.
    kNonBlockingPipe,  // The same pipe, in non-blocking mode.
    kFile,             // The path `stdin_path`.
    kNonBlockingFile,  // The same, non-blocking once open (a FIFO's open waits for a writer).
    kClosed,           // No descriptor 0 at all.
  };
  // Where standard output goes.
  enum class Stdout {
    kPipe,        // A pipe collected into RunResult::out.
    kFile,        // The path `stdout_path`.
    kClosed,      // No descriptor 1 at all.
    kReaderGone,  // A pipe whose reader has closed its end.
  };
  enum class Sigpipe { kDefault, kIgnored, kBlocked };

  std::string input;
  Stdin stdin_kind = Stdin::kPipe;
  std::string stdin_path;
  Stdout stdout_kind = Stdout::kPipe;
  std::string stdout_path;
  Sigpipe sigpipe = Sigpipe::kDefault;
  std::string working_directory;         // Empty: the test's own.
  std::vector<std::string> environment;  // Added to the test's own.
  std::vector<std::string> prefix;       // Words run before the program (a wrapper).
  // Closes every descriptor but the standard three before the start, so that
  // a descriptor limit counts only the program's own.
  bool standard_descriptors_only = false;
};

// Runs `program` with `argv` (argv[0] included) and collects its streams.
RunResult Run(const std::string& program, const std::vector<std::string>& argv,
              const RunOptions& options = {});

// The digest text the program must print for `bytes`, computed in this
// process by the digest engine ("<no digest>" should it fail).
std::string ExpectedHex(std::string_view algorithm, std::string_view bytes);

// The built executable, or the copy that OMNISUM_TEST_EXECUTABLE names (a
// test that moves the tests and the program into a folder of its own).
std::string OmnisumPath();

// The unprivileged user that a test run as root, whom no permission stops,
// runs the program as.
inline constexpr uid_t kAnotherUser = 65534;

// The words that run a program as kAnotherUser, its group the same number and
// no other groups.
std::vector<std::string> AsAnotherUser();

// Why kAnotherUser cannot enter `folder` (a TMPDIR under a folder only root
// may enter, or no user to switch to), or "" when it can.
std::string WhyAnotherUserCannotEnter(const std::string& folder);

// Hard links the built executable (copies it, across file systems) as `name`
// in `directory` and yields its path.
std::string LinkAs(const std::string& directory, const std::string& name);

// Runs the file at `path` as fexecve does, through /proc/self/fd, after
// removing the name `path`: the system then records "`path` (deleted)" as the
// running executable's path.
RunResult RunRemoved(const std::string& path, const std::vector<std::string>& argv,
                     const RunOptions& options = {});

}  // namespace omnisum::testing_support

#endif  // OMNISUM_TESTS_SUPPORT_H_
