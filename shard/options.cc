// ParseShardOptions and the usage text.
#include "shard/options.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/sys_io.h"
#include "digest/digest.h"
#include "tree/processors.h"

namespace omnisum {
namespace {

// Turns the command line into a ShardOptions and that into the tree engine's options.
// ParseShardOptions goes through the words once, left to right, and judges each count, pattern and
// file of patterns as it meets it. CheckTogether runs last, because its rules depend on several
// options, which may come in any order. Errors travel as strings, empty meaning success, and the
// first one ends the parsing.
constexpr std::string_view kUsage =
    "usage: omnisum-shard [-qx] [-a ALGORITHM] [-j JOBS] [-l LISTERS] [-n NAMES] [-o FILE]\n"
    "                     [-r READERS] [PARTS] [DIR]\n"
    "       omnisum-shard -p|-S LOGINS [-x] [-a ALGORITHM|COMMAND] [-j JOBS] [-l LISTERS]\n"
    "                     [-n NAMES] [-o FILE] [PARTS] [DIR]\n"
    "       omnisum-shard -c MANIFEST [-eqx] [-a ALGORITHM] [-j JOBS] [-l LISTERS]\n"
    "                     [-n NAMES] [-r READERS] [PARTS] [DIR]\n"
    "       omnisum-shard -h|--help|--version\n"
    "PARTS left out: --exclude PATTERN and -X FILE, each as often as wanted.\n"
    "\n"
    "Digests every regular file under DIR (default .) on every processor and prints\n"
    "exactly what one run of omnisum over the same names prints: one line a file,\n"
    "sorted by path, the paths relative to DIR. Symbolic links are not followed.\n"
    "\n"
    "  -a ALGORITHM  md5sum, sha1sum, sha256sum (the default), sha384sum, sha512sum,\n"
    "                sha3sum224, sha3sum256, sha3sum384 or sha3sum512; with -p or -S\n"
    "                also the absolute path of a command to run.\n"
    "  -j JOBS       threads digesting at once (default: one a processor it may run\n"
    "                on); with -p or -S, GNU parallel's jobs.\n"
    "  -l LISTERS    threads listing the next folders ahead of the walk (default 8,\n"
    "                0 to 256); with -p or -S, for the list of names.\n"
    "  -n NAMES      at most NAMES names a thread takes at once; with -p or -S, at\n"
    "                most NAMES names a process.\n"
    "  -o FILE       write the manifest to FILE, replacing it only when the run\n"
    "                succeeded.\n"
    "  -r READERS    threads that also read and digest the next files of one read\n"
    "                or less while files are found not in memory (default 24, 0 to\n"
    "                1024).\n"
    "  -c MANIFEST   check the tree against MANIFEST (- for standard input): a line\n"
    "                \"changed: PATH\" (or missing, new, unreadable) for each file\n"
    "                that differs, in path order, and none for the others.\n"
    "  -e            with -c, only the paths MANIFEST names: no file is new.\n"
    "  -q            no progress line on a terminal.\n"
    "  -x            enter no folder on another file system than DIR.\n"
    "  --exclude PATTERN\n"
    "                leave out each file and folder that PATTERN (omnisum's patterns)\n"
    "                matches: with a '/' its path from DIR, else its name at any depth.\n"
    "  -X FILE       --exclude each line of FILE but the empty ones.\n"
    "  -p            run omnisum processes with GNU parallel on this machine.\n"
    "  -S LOGINS     run them with GNU parallel on the machines LOGINS lists (its\n"
    "                --sshlogin), in DIR's path: the tree and the command must be at\n"
    "                the same paths there.\n"
    "  -h, --help    print this and exit.\n"
    "  --version     print the version and exit.\n"
    "\n"
    "Prints the lines only when the whole tree was digested; otherwise prints nothing\n"
    "and names the cause on standard error. Exits 0; 1 when a folder could not be\n"
    "read or descriptors ran out; 2 after a usage error or when the lines could not\n"
    "be written; 3 when memory ran out or the signal thread could not start;\n"
    "128 + N after signal N (HUP, INT, TERM, or PIPE when standard output was\n"
    "closed); with -p or -S, GNU parallel's status when a job failed. With -c: 0\n"
    "when every file matches, 1 when any differs, 4 for a manifest it cannot use,\n"
    "5 when DIR could not be read or descriptors ran out; 2, 3 and 128 + N as\n"
    "above. Lines held for standard output past 16 MiB wait in a temporary file in\n"
    "TMPDIR (or /tmp).\n";

// The largest thread count: far more than any machine's processors, and a
// count that the system can start.
constexpr unsigned kMostJobs = 4096;
// Ten digits, the most that ParseCount takes; a bound with more digits would need its length check
// raised too.
constexpr unsigned kMostNames = 2147483647;
// The usage text spells out this bound and the next one, so a change here needs the same change
// there.
constexpr unsigned kMostListers = 256;
constexpr unsigned kMostReaders = 1024;
// The most bytes of -X's file: patterns by the hundred thousand.
constexpr std::size_t kMostPatternBytes = std::size_t{16} << 20;

// Yields the count `text` gives: decimal digits, no leading zero, 1 to
// `most`; 0 when it gives none.
unsigned ParseCount(std::string_view text, unsigned most) {
  // At most ten digits keep the sum below 10^10, so the 64-bit value cannot overflow. Refusing a
  // leading zero also refuses "0" itself, which leaves 0 free to mean failure.
  if (text.empty() || text.size() > 10 || text[0] == '0') return 0;
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return 0;
    value = value * 10 + static_cast<unsigned>(digit - '0');
  }
  // With a bound of 4096, "4097" builds up as 4, 40, 409, 4097 and yields 0, while "4096" passes.
  return value <= most ? static_cast<unsigned>(value) : 0;
}

// Compiles each line of the file at `path` but the empty ones into
// `patterns`; yields "", or why the file cannot be read or a line is no
// pattern.
std::string AddPatternFile(const std::string& path, std::vector<ExcludePattern>* patterns) {
  if (path.empty()) return "-X needs a file's name";
  const Result<int> fd = OpenForReading(path);
  if (fd.error != kNoError) return "-X " + path + ": " + std::strerror(fd.error);
  std::string text;
  std::vector<char> buffer(std::size_t{64} * 1024);
  Error error = kNoError;
  for (;;) {
    const Result<std::size_t> got = ReadSome(fd.value, buffer.data(), buffer.size());
    // The end of the file and a failed read both leave here; at the end got.error is kNoError, so
    // one check after the loop tells them apart.
    if (got.error != kNoError || got.value == 0) {
      error = got.error;
      break;
    }
    // Tested before the append, so the text never grows past the bound: exactly 16 MiB is
    // accepted, one byte more is EFBIG.
    if (text.size() + got.value > kMostPatternBytes) {
      error = EFBIG;
      break;
    }
    text.append(buffer.data(), got.value);
  }
  // Closed before the error is looked at, so the failed reads give the descriptor back too.
  CloseDescriptor(fd.value);
  if (error != kNoError) return "-X " + path + ": " + std::strerror(error);
  std::size_t line = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    // A last line without a line feed still counts; begin then lands one past the size, which ends
    // the loop.
    if (end == std::string::npos) end = text.size();
    ++line;
    const std::string_view pattern(text.data() + begin, end - begin);
    // Moved on before the test for an empty line, whose continue would otherwise repeat the same
    // line forever. Only the line feed is cut off, so a carriage return stays part of the pattern.
    begin = end + 1;
    if (pattern.empty()) continue;
    if (const std::string why = AddExcludePattern(pattern, patterns); !why.empty()) {
      std::string message = "-X " + path;
      message.append(": line ").append(std::to_string(line)).append(": ").append(pattern);
      return message.append(": ").append(why);
    }
  }
  return {};
}

// Built from HashNames, so the error messages list a newly added algorithm without a change here.
std::string AlgorithmList() {
  std::string list;
  for (const std::string_view name : HashNames) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

// Checks the options' values together; yields why they cannot run, or "".
std::string CheckTogether(ShardOptions* options) {
  if (options->listed_only && options->manifest.empty()) {
    return "-e goes only with -c, whose report it keeps to the paths the manifest names";
  }
  // When -o comes along with -p or -S, the message names only the latter.
  if (!options->manifest.empty() && (options->use_parallel || !options->output.empty())) {
    return std::string(options->use_parallel ? "-p and -S" : "-o") +
           " cannot go with -c, which digests on this machine and prints only what differs";
  }
  // A known name is complete here, with or without use_parallel, and algorithm_is_path stays
  // false.
  if (InArray(options->algorithm, HashNames) >= 0) return {};
  // The slash tells a mistyped name from a path: "sha25sum" is answered with the list of names,
  // "bin/sum" goes on to the checks for a command.
  if (options->algorithm.find('/') == std::string::npos) {
    return "-a " + options->algorithm + ": no algorithm's name (" + AlgorithmList() + ")";
  }
  if (!options->use_parallel) {
    return "-a " + options->algorithm +
           ": a command's path serves only -p and -S; this machine's threads digest with "
           "one of " +
           AlgorithmList();
  }
  // The value holds a slash by now, so it has a first character to look at.
  if (options->algorithm[0] != '/') {
    return "-a " + options->algorithm +
           ": a command's path must be absolute, since it runs in DIR and on other machines";
  }
  // Set only after the checks above, so true implies both use_parallel and an absolute path.
  options->algorithm_is_path = true;
  return {};
}

}  // namespace

std::string_view ShardUsage() { return kUsage; }

// OMNISUM_VERSION must be a string literal, since it is joined with its neighbours at compile
// time; the view therefore stays valid for the whole run.
std::string_view ShardVersion() { return "omnisum-shard " OMNISUM_VERSION "\n"; }

TreeOptions TreeOptionsFor(const ShardOptions& options, bool progress) {
  TreeOptions tree;
  tree.walk.with_sizes = progress;
  tree.walk.one_file_system = options.one_file_system;
  tree.walk.exclusions = options.exclusions;
  tree.algorithm = options.algorithm;
  // 0 can only mean that -j was not given, because the parser refuses a 0 from the user.
  tree.jobs = options.jobs != 0 ? options.jobs : UsableProcessors();
  // Unlike jobs, a 0 is handed on as it is.
  tree.batch_names = options.names;
  tree.walk.listers = options.listers;
  tree.readers = options.readers;
  return tree;
}

std::string_view ShardUsageHint() {
  return "omnisum-shard: omnisum-shard --help prints the usage\n";
}

// The index moves one word a turn, and one more when an option takes its value from the next word,
// so after the loop it stands at the folder or at argc. An early return leaves the options partly
// filled and not checked together, so error, help and version have to be looked at before the
// rest.
ParsedShardOptions ParseShardOptions(int argc, char** argv) {
  ParsedShardOptions parsed;
  ShardOptions& options = parsed.options;
  int index = 1;
  for (; index < argc; ++index) {
    const std::string_view word = argv[index];
    // Skipped itself, so that "-- -old" names the folder "-old".
    if (word == "--") {
      ++index;
      break;
    }
    if (word == "--help") {
      options.help = true;
      return parsed;
    }
    if (word == "--version") {
      options.version = true;
      return parsed;
    }
    if (word == "--exclude" || word.starts_with("--exclude=")) {
      std::string_view pattern;
      // "--exclude" is 9 characters long, so a longer word has its '=' at 9 and its pattern from
      // 10 on. "--exclude=" gives an empty pattern and does not take the next word.
      if (word.size() > 9) {
        pattern = word.substr(10);
      } else if (index + 1 < argc) {
        pattern = argv[++index];
      } else {
        parsed.error = "--exclude needs a pattern";
        return parsed;
      }
      if (const std::string why = AddExcludePattern(pattern, &options.exclusions); !why.empty()) {
        parsed.error = "--exclude " + std::string(pattern) + ": " + why;
        return parsed;
      }
      continue;
    }
    // Has to follow the long options above and precede the letters below, which would take the
    // second '-' for an option letter.
    if (word.starts_with("--")) {
      parsed.error = "unknown option " + std::string(word);
      return parsed;
    }
    // A lone "-" is no option and is taken as the folder; an empty word ends the options too and
    // is refused further down.
    if (word.size() < 2 || word[0] != '-') break;
    for (std::size_t at = 1; at < word.size(); ++at) {
      const char letter = word[at];
      if (letter == 'h') {
        options.help = true;
        return parsed;
      }
      // The conditional yields the member itself, not a copy, so the assignment sets the chosen
      // flag. In "-qxj4", q and x pass through here and below, and j then takes "4".
      if (letter == 'p' || letter == 'q' || letter == 'e') {
        (letter == 'p'   ? options.use_parallel
         : letter == 'q' ? options.quiet
                         : options.listed_only) = true;
        continue;
      }
      if (letter == 'x') {
        options.one_file_system = true;
        continue;
      }
      // A letter added here needs its own case in the switch, or its value would end up as the
      // logins.
      if (letter != 'a' && letter != 'c' && letter != 'j' && letter != 'l' && letter != 'n' &&
          letter != 'o' && letter != 'r' && letter != 'S' && letter != 'X') {
        parsed.error = std::string("unknown option -") + letter;
        return parsed;
      }
      // The value is the rest of the word, or the next word whatever it holds.
      std::string value;
      // Nothing is stripped: "-j=4" gives the value "=4", which ParseCount refuses.
      if (at + 1 < word.size()) {
        value = word.substr(at + 1);
      } else if (index + 1 < argc) {
        value = argv[++index];
      } else {
        parsed.error = std::string("-") + letter + " needs a value";
        return parsed;
      }
      // Ends the loop over the letters; without it "-j4" would go on to read "4" as an option.
      at = word.size();
      switch (letter) {
        case 'a':
          // Not judged yet, since a path is allowed only with -p or -S, which may still follow. A
          // repeated -a replaces the earlier one.
          options.algorithm = value;
          break;
        case 'j':
          options.jobs = ParseCount(value, kMostJobs);
          if (options.jobs == 0) {
            parsed.error = "-j " + value + ": not a count from 1 to " + std::to_string(kMostJobs);
          }
          break;
        case 'n':
          options.names = ParseCount(value, kMostNames);
          if (options.names == 0) {
            parsed.error = "-n " + value + ": not a count from 1 to " + std::to_string(kMostNames);
          }
          break;
        case 'l':
        case 'r': {
          const unsigned most = letter == 'l' ? kMostListers : kMostReaders;
          // "0" is allowed here but is also ParseCount's sign of failure, so it is compared as
          // text; "00" is still refused.
          const unsigned count = value == "0" ? 0 : ParseCount(value, most);
          if (count == 0 && value != "0") {
            parsed.error = std::string("-") + letter + " " + value + ": not a count from 0 to " +
                           std::to_string(most);
          }
          (letter == 'l' ? options.listers : options.readers) = count;
          break;
        }
        case 'c':
          options.manifest = value;
          // An empty name would look the same as no -c at all, since an empty manifest means that
          // none was given.
          if (value.empty()) parsed.error = "-c needs a manifest's name";
          break;
        case 'o':
          options.output = value;
          if (value.empty()) parsed.error = "-o needs a file's name";
          break;
        case 'X':
          // Adds to the same list as --exclude, so the patterns of both pile up in command line
          // order.
          parsed.error = AddPatternFile(value, &options.exclusions);
          break;
        // Only S gets here, and it turns on use_parallel without needing -p.
        default:
          options.logins = value;
          options.use_parallel = true;
          if (value.empty()) parsed.error = "-S needs the machines' logins";
          break;
      }
      // One test serves all the cases, which just set the error and break.
      if (!parsed.error.empty()) return parsed;
    }
  }
  // Options are not looked for after the folder: "dir -q" leaves two words and is refused.
  if (argc - index > 1) {
    parsed.error = "one folder at most";
    return parsed;
  }
  if (index < argc) {
    options.directory = argv[index];
    // PathInTree looks at the last character of the folder's name, so there must be one.
    if (options.directory.empty()) {
      parsed.error = "an empty folder name";
      return parsed;
    }
  }
  parsed.error = CheckTogether(&options);
  return parsed;
}

}  // namespace omnisum
