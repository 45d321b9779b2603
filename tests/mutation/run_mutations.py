#!/usr/bin/env python3
"""Plants one plausible fault at a time in the product code and reports which
tests catch it. A measurement run by hand, not part of any test run.

Each mutant is a search and replace in one file whose search text must occur
there exactly once; the pass stops before building anything when one does not,
so a mutant that no longer fits the code is re-anchored instead of being
silently skipped. The tree is copied to a scratch folder (tracked and new
files, as they are in the working tree), each mutant is applied alone to that
copy, built incrementally in one build folder, and run against the tests in
three stages, cheapest first: everything but the slow tests, the install-tree
and package tests, then the published vectors. A later stage runs only when the
earlier ones all passed.

  python3 tests/mutation/run_mutations.py                  # every mutant
  python3 tests/mutation/run_mutations.py --only S1,N1     # some of them
  python3 tests/mutation/run_mutations.py --check          # do they all apply?
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


@dataclass
class Mutant:
    id: str
    file: str
    search: str
    replace: str
    fault: str
    # Why the fault changes nothing observable, for the ones that do not.
    equivalent: str = ""


M = Mutant
MUTANTS = [
    # Paths.
    M("P1", "base/path.cc", "while (cut > floor &&", "while (cut > 0 &&",
      "`..` backs up past the root (loop bound 0)"),
    M("P2", "base/path.cc", "if (out.size() > floor) {", "if (out.size() >= floor) {",
      "`..` at the floor removes it"),
    M("P3", "base/path.cc", "    floor = out.size();\n", "",
      "leading `..` of a relative path not kept"),
    M("P4", "base/path.cc", "(read + 1 == n || path[read + 1] == '/')", "(read + 1 == n)",
      "`.` followed by `/` not dropped"),
    M("P5", "base/path.cc", "if (out.back() != '/') out.push_back('/');", "out.push_back('/');",
      "join after `/` doubles the slash"),
    M("P6", "base/path.cc", "while (end > 0 && path[end - 1] == '/')",
      "while (end > 1 && path[end - 1] == '/')", "last element of `///` off by one"),
    # System calls.
    M("S1", "base/sys_io.cc", "      next += put;\n", "",
      "partial write restarted from the line's beginning"),
    M("S2", "base/sys_io.cc", "if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, errno};",
      "if (errno != EINTR) return {0, errno};", "EAGAIN on read taken as a failure"),
    M("S3", "base/sys_io.cc", "if (errno == EPIPE && broken_pipe_kills) DieOfBrokenPipe();", "",
      "EPIPE not turned into death by SIGPIPE"),
    M("S4", "base/sys_io.cc", "  sigprocmask(SIG_UNBLOCK, &set, nullptr);\n", "",
      "SIGPIPE left blocked before raising it"),
    M("S5", "base/sys_io.cc", "  (void)signal(SIGPIPE, SIG_DFL);\n", "",
      "SIGPIPE left ignored before raising it"),
    M("S6", "base/sys_io.cc", "    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;\n",
      "    return errno;\n",
      "EAGAIN on write loses the rest of the line"),
    M("S7", "base/sys_io.cc", "O_RDONLY | O_CLOEXEC | O_NOCTTY);", "O_RDONLY | O_NOCTTY);",
      "files opened without O_CLOEXEC",
      "the program never starts another program, so no descriptor can leak into one"),
    M("S8", "base/sys_io.cc",
      "    if (errno != ERANGE || buffer.size() >= kLargest) return {{}, errno};\n",
      "    return {{}, errno};\n",
      "working directory longer than PATH_MAX not retried with a larger buffer"),
    M("S9", "base/sys_io.cc", "return lstat(path.c_str()", "return stat(path.c_str()",
      "StatLink follows the link (dangling link no longer counts)"),
    M("S10", "base/sys_io.h", "while (result == failure && errno == EINTR)",
      "while (result == failure && errno == EAGAIN)", "EINTR not retried by any wrapper"),
    M("S11", "base/directory.cc",
      "RetryInterrupted(static_cast<DIR*>(nullptr), [&] { return fdopendir(fd); })",
      "fdopendir(fd)", "EINTR not retried on fdopendir"),
    M("S12", "base/directory.cc", "closing(dir, &closedir);", "closing(nullptr, &closedir);",
      "directory stream never closed"),
    M("S13", "base/directory.cc", "if (name[0] == '.' && (name[1] == '\\0' ||",
      "if (name[0] == '.' || (name[1] == '\\0' ||", "every dot file skipped, not only . and .."),
    M("S14", "base/self_path.cc", "  if (got < 0) return {{}, errno};\n", "",
      "a failed readlink of /proc/self/exe not checked"),
    M("S15", "base/self_path.cc",
      "if (static_cast<std::size_t>(got) == sizeof buffer) return {{}, ENAMETOOLONG};",
      "if (static_cast<std::size_t>(got) > sizeof buffer) return {{}, ENAMETOOLONG};",
      "a cut /proc/self/exe taken as the whole path",
      "Linux writes the link's text into a PATH_MAX buffer with its NUL, so readlink yields at "
      "most PATH_MAX - 1 bytes and never fills the buffer; the check is for other kernels"),
    # The own path and the own name.
    M("O1", "base/self_path.cc", "  char buffer[PATH_MAX];\n", "  char buffer[PATH_MAX - 1];\n",
      "own-path buffer one byte short: a recorded path of 4,095 bytes gives the empty name"),
    M("O2", "base/self_path.cc",
      "(named.value.st_dev != running.value.st_dev || named.value.st_ino != running.value.st_ino)",
      "named.value.st_dev != running.value.st_dev",
      "\"is this the running file?\" compares the device only: another file at a removed "
      "name's recorded path keeps the note"),
    M("O3", "base/self_path.cc", "if (running_fd.error != kNoError) return false;",
      "if (running_fd.error != kNoError) return true;",
      "no descriptor to tell: a name really ending in \" (deleted)\" is cut"),
    M("O4", "base/self_path.cc",
      "  if (named.error == ENOENT || named.error == ENOTDIR) return true;\n", "",
      "a removed start name (nothing at the recorded path) keeps the note"),
    M("S16", "base/working_directory.cc", "if (pwd != nullptr && pwd[0] == '/') {",
      "if (pwd != nullptr) {", "a relative PWD trusted"),
    M("S17", "base/sys_io.cc",
      "    if (const Error error = WaitFor(fd, POLLOUT); error != kNoError) return error;\n",
      "    (void)WaitFor(fd, POLLOUT);\n",
      "a failed wait before a write ignored: the write is tried again at once, spinning"),
    # UTF-8 and Unicode.
    M("U1", "base/utf8.cc", "lead >= 0xF0 && lead <= 0xF4", "lead >= 0xF0 && lead <= 0xF7",
      "lead bytes F5-F7 accepted (past U+10FFFF)"),
    M("U2", "base/utf8.cc", "lead >= 0xC2 && lead <= 0xDF", "lead >= 0xC0 && lead <= 0xDF",
      "overlong two-byte forms accepted"),
    M("U3", "base/utf8.cc", "  if (lead == 0xED) high = 0x9F;\n", "", "surrogates accepted"),
    M("U4", "base/utf8.cc", "lead & (0x7Fu >> length)", "lead & (0xFFu >> length)",
      "lead-byte payload mask one bit wider",
      "the extra bit is the 0 that ends the lead's run of 1s in every lead SequenceLength "
      "accepts (C2-DF, E0-EF, F0-F4), so the value is the same"),
    M("U5", "base/utf8.cc", "if (i > 1 && !IsContinuation", "if (i > 2 && !IsContinuation",
      "third byte of a sequence not checked"),
    M("U6", "base/utf8.cc", "back <= 3 && back <= size", "back <= 2 && back <= size",
      "a four-byte character cut after three bytes not seen as unfinished"),
    M("U7", "base/unicode.cc", "return c >= 0x20 && c < 0x7F;", "return c >= 0x20 && c <= 0x7F;",
      "DEL printable"),
    M("U8", "base/unicode.cc", "return c >= 0x2000 && c <= 0x200A;",
      "return c >= 0x2000 && c < 0x200A;", "U+200A not white space"),
    M("U9", "base/unicode.cc", "    case 0x85:\n", "", "U+0085 not white space"),
    M("U10", "base/hex.cc", "bytes[i] & 0x0F", "bytes[i] & 0x07", "low hex digit masked wrong"),
    # Reading files and standard input.
    M("F1", "digest/file_digest.cc", "    read += got.value;\n",
      "    read += got.value;\n    if (got.value < buffer_size) break;\n",
      "a short read from a pipe taken as the end"),
    M("F2", "digest/file_digest.cc", "if (S_ISDIR(status.value.st_mode)) return", "if (false) return",
      "a directory given by name is read",
      "reading a directory fails with EISDIR, and a failed read prints no line either"),
    M("F3", "digest/file_hash.cc", "append(\"  \")", "append(\" \")",
      "one space between digest and name"),
    M("F4", "digest/file_digest.cc", "  CloseDescriptor(fd.value);\n", "",
      "file descriptor never closed"),
    M("F5", "digest/hash_stdin.cc", "if (got.error != kNoError) return;",
      "if (got.error != kNoError) break;",
      "failed read of standard input prints a digest"),
    M("F6", "digest/file_digest.cc", "if (got.value < buffer_size && read == known_size)",
      "if (read == known_size)", "a full read reaching a stale size taken as the end"),
    # Expanding arguments.
    M("L1", "digest/file_list.cc", "paths->erase(std::unique(", "(std::unique(",
      "duplicates not removed"),
    M("L2", "digest/file_list.cc", "  std::sort(names.begin(), names.end());\n", "",
      "directory entries not sorted",
      "GetFileList sorts the whole list before it yields it"),
    M("L3", "digest/file_list.cc", "if (first_special >= slash) {", "if (first_special > slash) {",
      "base directory split off one byte later",
      "a '/' is never a pattern character, so first_special never equals slash"),
    M("L4", "digest/file_list.cc", "kLevelLimit = 10000", "kLevelLimit = 10",
      "level limit too low for real trees"),
    M("L5", "digest/file_list.cc",
      "    if (std::binary_search(hidden_slashes.begin(), hidden_slashes.end(), slash)) return;\n",
      "", "a '/' inside a class or after '\\' splits the argument",
      "the part before such a '/' ends in an unclosed class or a lone '\\' and holds the first "
      "pattern character, so it is a level of its own that fails to compile, and every level is "
      "compiled before any folder is opened"),
    M("L6", "digest/file_list.cc", "i-- > 0 && !found.empty();", "i-- > 1 && !found.empty();",
      "outermost level never matched"),
    M("L7", "digest/file_list.cc", "argument.rfind('/', end - 1)", "argument.rfind('/', end)",
      "split finds the same '/' again"),
    M("L8", "digest/file_list.cc",
      "    if (slash == 0) {\n      base = \"/\";\n      break;\n    }\n", "",
      "a pattern whose folder part is the root (`/*`, `/tm?/x`) lists no folder"),
    # Patterns.
    M("N1", "digest/name_pattern.cc", "kRing = 5", "kRing = 4",
      "ring of state sets one too short for a four-byte character"),
    M("N2", "digest/name_pattern.cc", "if (any) live_ahead = kRing;", "if (any) live_ahead = 2;",
      "gives up after two empty positions inside a wide character"),
    M("N3", "digest/name_pattern.cc", "if (bytes[at] != '/') Add(", "Add(",
      "star matches '/'"),
    M("N4", "digest/name_pattern.cc", "  if (text[p->at] == '-') return false;\n", "",
      "unescaped '-' begins a class item"),
    M("N5", "digest/name_pattern.cc", "return inside != token.negated;", "return inside;",
      "negation ignored"),
    M("N6", "digest/name_pattern.cc", "      if (first_item) return false;\n", "",
      "empty class accepted"),
    M("N7", "digest/name_pattern.cc", "c <= (after - 1)->high", "c < (after - 1)->high",
      "class range end exclusive"),
    M("N8", "digest/name_pattern.cc",
      "(p->out->tokens.empty() || p->out->tokens.back().kind != TokenKind::kStar)",
      "(p->out->tokens.empty() || true)", "runs of stars not folded"),
    M("N9", "digest/name_pattern.cc", "if (c.code_point != '/') Add(", "Add(", "'?' matches '/'"),
    M("N10", "digest/name_pattern.cc", "it != ranges->end() && it->low < 0x80; ++it) {",
      "it != ranges->end() && it->high < 0x80; ++it) {",
      "a range from ASCII to past it left out of the class's ASCII table"),
    M("N11", "digest/name_pattern.cc",
      "if (p->at == text.size() || text[p->at] == ']') return false;",
      "if (p->at == text.size()) return false;", "an unescaped ']' ends a range"),
    M("N12", "digest/name_pattern.cc", "  ranges->erase(kept, ranges->end());\n", "",
      "ranges merged in a class leave their old tail behind (`[α-ωβ]` misses `γ`)"),
    # Trimming standard input.
    M("T1", "digest/trim.cc", "kLongestWhiteSpace = 3", "kLongestWhiteSpace = 2",
      "three-byte white space not trimmed at the end"),
    M("T2", "digest/trim.cc", "if (!c.valid || !IsWhiteSpace(c.code_point)) break;",
      "if (!IsWhiteSpace(c.code_point)) break;", "leading trim ignores validity",
      "an invalid byte decodes as U+FFFD, which is not white space"),
    M("T3", "digest/trim.cc", "if (c.valid && c.length == width) {", "if (c.valid) {",
      "trailing trim accepts a character shorter than the bytes it looked at"),
    M("T4", "digest/trimmed_digest.cc", "    digest->before_run.reset();\n  } else", "  } else",
      "a long white run inside the text is dropped"),
    M("T5", "digest/trimmed_digest.cc", "if (tail == digest->pending_size) continue;", "",
      "pending character absorbed before it is complete",
      "with nothing complete, AbsorbWhole gets 0 bytes and the pending bytes stay as they are"),
    M("T6", "digest/trimmed_digest.cc",
      "    AbsorbWhole(digest, digest->pending, digest->pending_size);\n"
      "    digest->pending_size = 0;",
      "    digest->pending_size = 0;", "a cut character at the very end is lost"),
    M("T7", "digest/engine.cc", "  copy->size = stream.size;\n", "",
      "a copied digest state loses its digest length"),
    M("T8", "digest/algorithm_table.cc", "SHA512_CTX, SHA384_Init,",
      "SHA512_CTX, SHA512_Init,", "SHA-384 started with SHA-512's initial values"),
    # Options and dispatch.
    M("C1", "front/command_line.cc", "if (word.size() < 2 || word[0] != '-') break;",
      "if (word.empty() || word[0] != '-') break;", "a lone '-' parsed as a flag"),
    M("C2", "front/command_line.cc", "      if (word.size() == 2) {\n        ++next;\n",
      "      if (word.size() == 2) {\n", "'--' kept as a positional word"),
    M("C3", "front/command_line.cc", "result.command_line.author = on;",
      "result.command_line.author = true;", "-author=false turns the block on"),
    M("C4", "front/command_line.cc", "\"true\", \"True\"}", "\"true\", \"true\"}",
      "'True' not a boolean"),
    M("C5", "front/command_line.cc", "value = words[next++];", "value = words[next];",
      "the value of -install also taken as a positional word"),
    M("C6", "front/command_line.cc", "result.command_line.install.assign(value);",
      "if (result.command_line.install.empty()) result.command_line.install.assign(value);",
      "the first -install wins, not the last"),
    M("C7", "front/command_line.cc", "name == \"h\" || name == \"help\"", "name == \"h\"",
      "-help not recognised"),
    M("C8", "front/entry.cc", "kUsageStatus = 2", "kUsageStatus = 1", "usage status 1"),
    M("C9", "front/entry.cc", "PrintUsage(program);\n      return 0;",
      "PrintUsage(program);\n      return kUsageStatus;", "-help exits with the error status"),
    M("C10", "front/dispatch.cc", "    patterns.erase(patterns.begin());\n", "",
      "the algorithm argument also digested as a file"),
    M("C11", "front/own_name.cc", "element.find_last_of(\"./\")", "element.find_first_of('.')",
      "own name cut at its first dot, not its last"),
    M("Q1", "front/quote.cc", "} else if (cp < 0x10000) {", "} else if (cp < 0xFFFF) {",
      "U+FFFF escaped with eight digits"),
    M("Q2", "front/quote.cc", "cp >= 0x07 && cp <= 0x0D", "cp >= 0x07 && cp <= 0x0C",
      "carriage return escaped as \\x0D"),
    M("Q3", "front/quote.cc", "shift >= 0; shift -= 4", "shift > 0; shift -= 4",
      "last hex digit of an escape dropped"),
    # Installer.
    M("I1", "setup/install_shortcut.cc", "if (prefix.back() != '/') prefix.push_back('/');",
      "prefix.push_back('/');", "root target gives '//md5sum'"),
    M("I2", "setup/install_shortcut.cc", "kNoError ? \" 创建了硬链接\\n\" : \" 创建链接错误\\n\"",
      "kNoError ? \" 创建链接错误\\n\" : \" 创建了硬链接\\n\"", "success and failure lines swapped"),
    M("I3", "base/sys_io.cc", "Open(path, kHandle | O_CLOEXEC | O_DIRECTORY)",
      "Open(path, kHandle | O_CLOEXEC)",
      "a target that is not a directory tried"),
    M("I4", "setup/install_shortcut.cc", "if (directory[0] == '/') {", "if (directory.empty()) {",
      "an absolute target still needs the working directory"),
    M("I5", "setup/author_information.cc", "PrintLine(\"电子邮箱：\", kAuthorEmail);", "",
      "maker block without its mail line"),
    M("I6", "setup/install_shortcut.cc", "  if (executable.error != kNoError) return;\n", "",
      "the installer goes on without its own path"),
    M("I7", "base/self_path.cc", "OpenRunningFile() { return OpenFileHandle(",
      "OpenRunningFile() { return OpenForReading(",
      "the running file opened for reading, which a run-only executable refuses"),
    M("I8", "setup/install_shortcut.cc",
      "if (status.error != kNoError || !S_ISDIR(status.value.st_mode)) return;",
      "if (status.error != kNoError) return;",
      "by path, a target that is no folder tried: nine failure lines"),
    M("I9", "setup/install_shortcut.cc", "const Result<struct stat> status = StatPath(absolute);",
      "const Result<struct stat> status = StatLink(absolute);",
      "by path, a symbolic link to a folder not followed: nothing made"),
    M("I10", "setup/install_shortcut.cc", "    WriteText(kStdout, output_line);\n",
      "    static std::string held;\n    held += output_line;\n"
      "    if (name == HashNames.back()) WriteText(kStdout, held);\n",
      "the installer's lines held back and written after the last link"),
    M("I11", "base/self_path.cc", "  CloseDescriptor(running_fd.value);\n  return error;\n",
      "  return error;\n",
      "the running file's descriptor left open after each link"),
    M("I12", "setup/install_shortcut.cc", " || directory_fd.error == EACCES", "",
      "a folder handle refused for lack of permission: nothing linked"),
    # The own name's new paths, the hardening, the package's pages and running out of memory.
    M("O5", "base/self_path.cc", "if (named.error == ENOENT || named.error == ENOTDIR) return true;",
      "if (named.error == ENOENT) return true;",
      "a removed start name whose folder is now a file (ENOTDIR) keeps the note"),
    M("O6", "base/self_path.cc", "if (named.error == ENOENT || named.error == ENOTDIR) return true;",
      "if (named.error == ENOENT || named.error == ENOTDIR || named.error == EACCES) return true;",
      "a recorded path that cannot be examined (EACCES) taken for nothing there: a name really "
      "ending in \" (deleted)\" is cut"),
    M("O7", "base/self_path.cc",
      "  CloseDescriptor(running_fd.value);\n  if (running.error != kNoError) return false;\n",
      "  if (running.error != kNoError) return false;\n",
      "the running file's descriptor left open after the own name's comparison"),
    M("O8", "base/self_path.cc", "  if (running.value.st_nlink == 0) return true;\n", "",
      "a running file with no name left keeps the note where its recorded path cannot be "
      "examined"),
    M("H1", "cmake/checked_flags.cmake", "  if(${taken})\n    add_compile_options(${flag})",
      "  if(NOT ${taken})\n    add_compile_options(${flag})",
      "the compile check's answer inverted: no protection, the same size"),
    M("H2", "cmake/checked_flags.cmake", "    add_compile_options(${flag})",
      "    add_link_options(${flag})", "the checked compile flags added as link options"),
    M("H3", "CMakeLists.txt", "-fstack-clash-protection -fcf-protection)",
      "-fstack-clash-protecton -fcf-protection)",
      "a misspelt flag name, which the check drops with a status line"),
    M("K1", "cmake/packaging.cmake", "gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/${page}.1",
      "gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/omnisum.1",
      "every page of the package compressed from omnisum's: man omnisum-shard opens omnisum(1)"),
    M("M1", "front/entry.cc", "  PrepareForRunningOutOfMemory();\n", "",
      "no new handler: where the C++ library found no room for its emergency memory at start, "
      "a thrown std::bad_alloc aborts the run"),
    M("M2", "front/out_of_memory.cc", "  if (room == nullptr) std::_Exit(kOutOfMemoryStatus);\n", "",
      "with no room left for the exception, the handler throws all the same: the run aborts"),
    M("M3", "front/out_of_memory.cc", "  throw std::bad_alloc();\n", "  std::_Exit(kOutOfMemoryStatus);\n",
      "the handler ends the run at every failure: a nothrow allocation never yields null"),
    M("M4", "front/out_of_memory.cc", "  std::free(reserve);\n  reserve = nullptr;\n", "",
      "the reserve never given back: memory used up by small allocations ends the run in the "
      "handler, not through RunProgram",
      "the handler then finds no room and ends the run itself, with the same status 3 and no "
      "text; only the unwinding (no destructor of the program's writes anything) is lost"),
    # Resource limits and long patterns.
    M("R1", "front/entry.cc", "  IgnoreFileSizeSignal();\n", "",
      "a write past the file-size limit kills the run"),
    M("R2", "base/sys_io.cc", "return error == EMFILE || error == ENFILE;", "return error == ENFILE;",
      "out of descriptors, the installer links nothing"),
    M("R3", "setup/install_shortcut.cc", "by_path ? link_path : std::string(name)",
      "std::string(name)", "links made by path land in the working directory"),
    M("R4", "digest/name_pattern.cc", "return token.kind != TokenKind::kStar;", "return true;",
      "a star counted as a byte the name must hold"),
    M("R5", "front/entry.cc", "    return kOutOfMemoryStatus;\n", "    throw;\n",
      "running out of memory aborts the run (a message, SIGABRT, a core)"),
    # Other systems' constants.
    M("D1", "base/sys_io.h", "kNoDirectoryHandle = static_cast<int>(AT_FDCWD);",
      "kNoDirectoryHandle = AT_FDCWD;",
      "AT_FDCWD converted implicitly: every file that includes the header fails on DragonFly"),
    # omnisum-shard.
    M("SH1", "tree/folder_listing.cc", "return names.substr(a.start, a.size) < names.substr(b.start, b.size);",
      "return names.substr(a.start, a.size - (names[a.start + a.size - 1] == '/')) <\n"
      "                     names.substr(b.start, b.size - (names[b.start + b.size - 1] == '/'));",
      "a folder's name sorted without its '/': a/b before a-c and a.txt"),
    M("SH2", "tree/folder_listing.cc", "kind = EntryKind::kFile;\n      } else {",
      "kind = EntryKind::kFile;\n      } else if (S_ISLNK(status.value.st_mode)) {\n"
      "        kind = EntryKind::kFile;\n      } else {",
      "symbolic links listed as files where the kind is unknown",
      "the file systems here give every entry's kind; a link's open fails on O_NOFOLLOW anyway"),
    M("SH3", "base/sys_io.cc", "O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK",
      "O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK",
      "links to files followed when a file is opened",
      "the walk passes links over by their kind, so no link is opened"),
    M("SH4", "tree/tree_digest.cc", "(batch->folder != file.folder || batch->entries.size() >= batch_names",
      "(batch->entries.size() >= batch_names", "a batch's folder not checked: names of two folders in one"),
    M("SH5", "tree/read_file.cc",
      "  if (fd.error != kNoError) return NoLongerAFile(fd.error) ? kNoLongerAFile : fd.error;",
      "  if (fd.error != kNoError) return kNoError;",
      "a file that cannot be opened gets a line (a digest of nothing)"),
    M("SH6", "tree/walk.cc", "      if (!options.past_unreadable_folders) return {path + folder_name, error};\n",
      "      if (!options.past_unreadable_folders) continue;\n",
      "a folder that cannot be opened ignored"),
    M("SH7", "shard/make_manifest.cc", "      return StatusOfTree(run.outcome, false);", "      break;", "a failed walk's partial manifest printed with status 0"),
    M("SH8", "shard/make_manifest.cc",
      "  if (FlushDirectLines(&lines) != kNoError) return Failed(lines.failure);\n", "",
      "-o renames a file whose last write failed over the old one"),
    M("SH9", "shard/interrupts.cc",
      "  if (!temporary_name.empty()) (void)unlinkat(temporary_folder, temporary_name.c_str(), 0);\n",
      "",
      "-o's temporary file left behind by a signal"),
    M("SH10", "shard/progress.cc", "  std::string text = line_drawn ? std::string(kErase) : std::string();",
      "  std::string text;", "the progress line not erased at the end"),
    M("SUM1", "shard/digest_with_progress.cc",
      "StopProgress(&display, run.outcome == TreeOutcome::kDigested)", "StopProgress(&display, false)",
      "no summary on the terminal after a whole tree"),
    M("SUM5", "shard/digest_with_progress.cc",
      "StopProgress(&display, run.outcome == TreeOutcome::kDigested)", "StopProgress(&display, true)",
      "a summary of a failed run, as if its tree were whole"),
    M("SUM2", "shard/progress.cc", "  if (!last.empty()) text.append(last).append(\"\\n\");",
      "  if (!last.empty()) text.append(last);",
      "the summary left without its line feed: the shell's prompt follows it on its line"),
    M("SUM3", "shard/progress.cc", "(files == 1 ? \" file, \" : \" files, \")", "\" files, \"",
      "the summary says 1 files"),
    M("SUM4", "shard/progress.cc", "  if (seconds < 59.95) {", "  if (seconds < 60) {",
      "the summary's time reads 60.0 s just under a minute"),
    M("VER1", "shard/run_shard.cc", "options.help ? ShardUsage() : ShardVersion()", "ShardUsage()",
      "--version prints the usage"),
    M("VER2", "shard/options.cc", "      options.version = true;\n", "",
      "--version runs over the working folder"),
    M("SH11", "tree/processors.cc", "  if (sched_getaffinity(0, sizeof set, &set) == 0) {",
      "  if (false) {", "-j's default ignores the affinity mask"),
    M("SH12", "shard/run_shard.cc", "!options.quiet && isatty(kStderr) == 1", "isatty(kStderr) == 1",
      "-q ignored: a progress line on the terminal"),
    M("SH13", "shard/run_shard.cc", "!options.quiet && isatty(kStderr) == 1", "!options.quiet",
      "a progress line drawn where standard error is no terminal"),
    M("SH14", "shard/options.cc", "  if (text.empty() || text.size() > 10 || text[0] == '0') return 0;",
      "  if (text.empty() || text.size() > 10) return 0;", "counts with a leading zero taken"),
    M("SH15", "shard/options.cc", "    if (options.directory.empty()) {", "    if (false) {",
      "an empty DIR word digests the working folder"),
    M("SH16", "shard/options.cc", "  if (options->algorithm[0] != '/') {", "  if (false) {",
      "a relative -a path taken with -p: it runs from inside DIR"),
    M("SH17", "shard/run_shard.cc", "  IgnoreFileSizeSignal();\n", "",
      "a file-size limit kills the run by SIGXFSZ, with no message"),
    M("SH18", "shard/parallel_run.cc", "  kept.emplace_back(\"LC_ALL=C\");\n  return kept;",
      "  kept.emplace_back(\"LC_ALL=C\");\n  kept.emplace_back(\"PARALLEL=--tag\");\n  return kept;",
      "GNU parallel's options taken from the environment (PARALLEL)"),
    M("SH19", "shard/interrupts.cc", "  (void)kill(leader, SIGTERM);\n", "",
      "an interrupt kills parallel's group only: its jobs run on"),
    M("SH20", "shard/parallel_run.cc", "  if (!outcome.failure.empty()) outcome.lines.clear();\n", "",
      "a failed job's partial lines printed",
      "the caller prints no lines of a run that failed, whatever they hold"),
    M("SH21", "tree/read_file.cc", "    if (size > buffer->size()) AdviseSequential(fd.value);\n", "",
      "no read-ahead advice for large files",
      "advice changes only the speed of the reads"),
    M("SH22", "shard/main.cc", "    omnisum::UndoBeforeExit();\n", "",
      "running out of memory leaves -o's temporary file",
      "the run runs out of memory only before -o's file is made: the lines are held whole first"),
    M("SH23", "shard/make_manifest.cc", "    *command = {options.algorithm, \"--\"};",
      "    *command = {options.algorithm};",
      "-p -a COMMAND: a name starting with a dash read as the command's option"),
    M("SH24", "shard/replacement_file.cc", "    interrupted = InterruptArrived();\n", "",
      "-o renames over the old file after a signal has come: only a signal taken while the rename"
      " is being decided shows it, which no test holds there"),
    # omnisum-shard: signals, standard output and -o as users hand them over.
    M("FT1", "shard/interrupts.cc",
      "    if (!IgnoredOnEntry(signal_number)) sigaddset(&watched, signal_number);\n",
      "    sigaddset(&watched, signal_number);\n",
      "a signal ignored on entry (nohup, a background job) still ends the run"),
    M("FT2", "shard/options.cc", "      parsed.error = \"unknown option \" + std::string(word);",
      "      parsed.error = \"unknown option --\";", "an unknown long option not named"),
    M("FT3", "shard/run_shard.cc", "std::string(ShardUsageHint())", "std::string(ShardUsage())",
      "a usage error prints the whole usage, which scrolls its cause away"),
    M("FT4", "shard/standard_output.cc", "  FinishBeforeInterrupts([&] { error = write(); });",
      "  error = write();",
      "a signal while the lines are written leaves a prefix of the manifest on standard output"),
    M("FT5", "shard/interrupts.cc", "    if (!finishing || deferred_signal != 0) break;\n",
      "    break;\n", "a signal while the lines are written is acted on at once"),
    M("FT6", "shard/standard_output.cc", "PastSizeLimit(start, size)", "PastSizeLimit(start, 0)",
      "standard output past its file-size limit found by writing, not asked first"),
    M("FT7", "shard/standard_output.cc",
      "    (void)RetryInterrupted(-1, [&] { return ftruncate(fd, start.size); });\n", "",
      "a failed write leaves part of the manifest in the regular file of standard output"),
    M("FT8", "shard/replacement_file.cc", "  if (replacement->replaces && !S_ISREG(old.value.st_mode)) {",
      "  if (false) {", "-o replaces a device, a named pipe or a socket with a regular file"),
    M("FT9", "shard/replacement_file.cc",
      "  if (old.error == kNoError && S_ISLNK(old.value.st_mode)) {", "  if (false) {",
      "-o over a symbolic link not followed to its target"),
    M("FT10", "shard/run_shard.cc", "  if (destination.to_file && destination.replacement.replaces) {",
      "  if (false) {", "-o FILE inside the tree digests FILE's old manifest"),
    M("FT11", "shard/replacement_file.cc",
      "    if (renameat(replacement->folder_fd, replacement->temporary_name.c_str(),\n"
      "                 replacement->folder_fd, replacement->name.c_str()) != 0) {",
      "    if (rename(replacement->temporary.c_str(), replacement->file.c_str()) != 0) {",
      "-o's new file renamed by path: a folder moved away mid-run keeps it"),
    M("FT12", "shard/interrupts.cc",
      "(void)unlinkat(temporary_folder, temporary_name.c_str(), 0);",
      "(void)unlinkat(AT_FDCWD, temporary_name.c_str(), 0);",
      "an interrupt removes -o's new file by path: a folder moved away mid-run keeps it"),
    M("FT13", "tree/folder_listing.cc", "  return file.any && static_cast<std::uint64_t>(status.st_dev) == file.device &&\n"
      "         static_cast<std::uint64_t>(status.st_ino) == file.inode;",
      "  return file.any && static_cast<std::uint64_t>(status.st_ino) == file.inode;",
      "the run's own file passed over by its number alone: a file of that number on another device"
      " gets no line"),
    M("FT14", "shard/replacement_file.cc",
      "  if (RetryInterrupted(-1, [&] { return fsync(replacement->fd); }) != 0) {",
      "  if (RetryInterrupted(-1, [&] { return fsync(replacement->fd); }) != 0 && false) {",
      "-o renames a file whose flush failed over the old manifest"),
    M("FT15", "shard/replacement_file.cc",
      "  const mode_t mode = replacement->replaces ? old.value.st_mode & 07777 : (0666 & ~umask);",
      "  const mode_t mode = (replacement->replaces ? old.value.st_mode & 07777 : 0666) & ~umask;",
      "the old file's mode narrowed by the umask"),
    M("FT16", "shard/replacement_file.cc",
      "      (void)unlinkat(replacement->folder_fd, replacement->temporary_name.c_str(), 0);\n", "",
      "a failed rename leaves -o's new file beside the old one"),
    M("FT17", "shard/interrupts.cc", "  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);\n  _exit(", "  _exit(",
      "the raised signal never unblocked: the run exits 128 + N instead of dying by the signal"),
    M("FT18", "shard/parallel_run.cc",
      "    outcome.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);",
      "    outcome.status = 1;", "a failed -p job gives status 1, not parallel's own"),
    M("FT19", "tree/walk.cc", "      if (options.with_sizes) {", "      if (false) {",
      "the sizes never asked for: the progress line's total stays 0 B"),
    M("FT20", "CMakeLists.txt", "    target_link_options(${executable} PRIVATE -static)\n",
      "    target_link_options(omnisum PRIVATE -static)\n",
      "a static build's omnisum-shard linked dynamically, in a package that declares no dependency"),
    M("FT21", "cmake/package_stage.cmake", 'elseif(path MATCHES "/bin/[^/]+$" AND CPACK_STRIP_FILES)',
      'elseif(path MATCHES "/bin/omnisum$" AND CPACK_STRIP_FILES)',
      "the package's omnisum-shard keeps .comment, naming the compilers that built it"),
    # omnisum-shard: the parts of a tree left out (-x, --exclude, -X).
    M("XT1", "tree/folder_listing.cc", "static_cast<std::uint64_t>(status.st_dev) != root_device;",
      "static_cast<std::uint64_t>(status.st_rdev) != root_device;",
      "-x compares a folder's special-file device: every folder below the top is left out"),
    M("XT2", "tree/folder_listing.cc",
      "options.one_file_system && kind != EntryKind::kOther;",
      "options.one_file_system && kind == EntryKind::kDirectory;",
      "-x asks only folders their device: a file mounted over a file of the tree is digested"),
    M("XT3", "tree/folder_listing.cc", "              OnAnotherDevice(options, place.root_device, status.value);",
      "              false;", "-x not asked at the listing: other file systems' files taken"),
    M("XT4", "tree/listing_ahead.cc",
      "    if (OnAnotherDevice(options, where.root_device, status.value)) return kNoError;\n", "",
      "-x not asked again once a folder is open: a file system mounted there since the listing"
      " is listed",
      "its entries are each on the other device, and left out at the listing all the same"
      " (shard_parts mounts one at that moment): only the listing of its top is spared"),
    M("XT5", "tree/exclusion.cc", "pattern.elements.size() == names &&",
      "pattern.elements.size() <= names &&",
      "a pattern with '/' matched at any depth, not from DIR"),
    M("XT6", "tree/exclusion.cc", "if (MatchName(pattern.elements[0], name)) return true;",
      "if (MatchName(pattern.elements[0], path)) return true;",
      "a pattern without '/' matched against the whole path: a name only at the top"),
    M("XT7", "tree/folder_listing.cc", "if (IsExcluded(options.exclusions, path)) return;",
      "if (IsExcluded(options.exclusions, entry_name)) return;",
      "the walk holds the patterns against the name alone: a path from DIR matches only at the top"),
    M("XT8", "shard/run_check.cc", "IsExcludedOrInside(options.exclusions, path)",
      "IsExcluded(options.exclusions, path)",
      "-c reports the records inside an excluded folder missing"),
    M("XT9", "shard/options.cc",
      "AddExcludePattern(pattern, &options.exclusions); !why.empty()) {",
      "AddExcludePattern(pattern, &options.exclusions); false) {",
      "a malformed --exclude pattern matches nothing, silently"),
    M("XT11", "tree/exclusion.cc", "    if (!pattern.from_top) {", "    if (pattern.elements.size() == 1) {",
      "a leading '/' ignored: /tmp leaves out var/tmp too"),
    M("XT10", "tree/walk.cc", "    if (IsNoLongerAFolder(error)) continue;\n", "",
      "a folder removed while the walk goes fails the run (a live system's /tmp)"),
    # omnisum-shard on cold trees: folders listed ahead, readers beside the workers.
    M("CD1", "tree/listing_ahead.cc", "    slot.error = error;\n", "",
      "a folder a lister could not open or list passes for an empty one"),
    M("CD2", "tree/walk.cc", "    below.place = PlaceBelow(level.place, entry);",
      "    below.place = PlaceBelow(level.place, entry + 1);",
      "the walk takes the listing of the folder after the one it reached"),
    M("CD3", "tree/walk.cc", "SpareDescriptors(options.jobs_beside) / 4)",
      "std::size_t{1} << 20)", "the listers hold as many folders as they list, whatever the limit"),
    M("CD4", "tree/descriptor_room.cc", "  if (soft <= needed) return 0;", "  if (soft <= needed) return kNoBound;",
      "a limit below the reserve taken for no limit: listers and readers unbounded"),
    M("CD5", "tree/listing_ahead.cc", "      left_to_walk = IsOutOfDescriptors(error);",
      "      left_to_walk = false;",
      "a lister short of descriptors fails the run where the walk would have opened the folder",
      "the bound keeps the listers' descriptors within what the limit leaves, so that no lister"
      " meets EMFILE in a test; the case is the defence for descriptors that peak elsewhere"),
    M("CD6", "tree/tree_digest.cc", "      if (engine->ended && engine->readers_busy == 0) return;",
      "      if (engine->ended) return;",
      "the workers end while a reader still holds a file to hand over: it is never digested",
      "only a reader that holds the walk's last large file as the workers find nothing left shows"
      " it, a moment that no test holds (shard_tool makes the walk's last file a large one)"),
    M("CD7", "tree/tree_digest.cc", "          engine->handed.emplace_back(batch, i);\n", "",
      "a large file a reader handed over is never digested: its batch never leaves the window and"
      " the run hangs"),
    M("CD8", "shard/options.cc", "          if (count == 0 && value != \"0\") {", "          if (count == 0) {",
      "-l 0 and -r 0 refused"),
    M("CD9", "base/sys_io.cc", "  return got >= 0 || errno != EAGAIN;", "  return true;",
      "a file not in memory never calls the readers",
      "only the speed of a cold run shows it (bench/cold_bench.py); the output is the same"),
    # omnisum-shard's tree engine (tree/) where the machine gives too little.
    M("TR1", "tree/tree_digest.cc",
      "  if (batch->left.fetch_sub(1, std::memory_order_acq_rel) == 1) batch->folder.reset();",
      "  if (batch->left.fetch_sub(1, std::memory_order_acq_rel) == 0) batch->folder.reset();",
      "a batch's count off by one: no batch lets its folder go, every folder stays open"),
    M("TR2", "tree/tree_digest.cc", "  if (IsOutOfDescriptors(error)) {\n    Stop(", "  if (false) {\n    Stop(",
      "a file that cannot be opened for want of a descriptor dropped, the status 0"),
    M("TR3", "tree/tree_digest.cc",
      "    DigestBatches(engine);\n  } catch (const std::bad_alloc&) {\n    Stop(engine, TreeOutcome::kOutOfMemory);\n",
      "    DigestBatches(engine);\n  } catch (const std::bad_alloc&) {\n",
      "memory running out in a worker not passed on: files left out, the status 0 (with one worker"
      " the walk then waits for ever, and tree_unit_tests hangs)"),
    M("TR4", "shard/make_manifest.cc", "    case TreeOutcome::kOutOfMemory:\n      return kShardOutOfMemory;",
      "    case TreeOutcome::kOutOfMemory:\n      return kShardWalkFailed;",
      "memory running out gives 1, the status of an unreadable folder, not 3"),
    M("TR5", "tree/read_file.cc", "  } else if (!S_ISREG(status.value.st_mode)) {", "  } else if (false) {",
      "the opened file's kind not checked again: a pipe swapped in gets the digest of nothing"),
    M("TR6", "tree/read_file.cc", "error == ENOENT || error == ELOOP || error == ENXIO",
      "error == ENOENT || error == ENXIO",
      "a file replaced by a link before its open is unreadable, not missing"),
    M("TR7", "tree/read_file.cc", "ReadNoWait(fd, buffer->data(), buffer->size())",
      "ReadSome(fd, buffer->data(), buffer->size())",
      "a regular file whose read would block is polled (for ever on /proc/kmsg)"),
    M("TR8", "tree/tree_digest.cc", "      } catch (const std::system_error&) {\n        break;",
      "      } catch (const std::system_error&) {\n        throw;",
      "a worker thread that cannot start ends the run by std::terminate"),
    M("TR9", "tree/tree_digest.cc", "    if (engine->run.workers == 0) {", "    if (false) {",
      "no worker started and nobody digests: the lines left out, the status 0"),
    M("TR10", "tree/tree_digest.cc", "    engine->next = std::max(engine->next, engine->first);\n", "",
      "a batch handed over before a worker passed it: the window read past its start"),
    M("TR11", "shard/line_output.cc", "    } else if (unlink(path.c_str()) != 0) {", "    } else if (false) {",
      "the temporary file of standard output's lines left in TMPDIR"),
    M("TR12", "shard/run_shard.cc",
      "    Complain(\"starting the thread that waits for signals: \" + Cause(error));\n    return kShardOutOfMemory;",
      "    Complain(\"starting the thread that waits for signals: \" + Cause(error));\n    return kShardWalkFailed;",
      "no thread can start: status 1, the status of an unreadable folder"),
    # omnisum-shard -c: the manifest's records and the comparison.
    M("CK1", "shard/manifest_check.cc", "while (merge->more && record.path < path) {",
      "while (merge->more && record.path <= path) {",
      "a record of the file being compared reported missing"),
    M("CK2", "shard/manifest_check.cc",
      "  if (recorded) merge->more = NextSorted(merge->records, &record);\n",
      "", "a matched record not passed: the next file is held against it"),
    M("CK3", "shard/manifest_check.cc", "    if (recorded) merge->report(Difference::kMissing, path);",
      "    merge->report(Difference::kMissing, path);",
      "a file gone since the walk reported missing though the manifest never had it"),
    M("CK4", "shard/manifest_check.cc", "    merge->report(Difference::kUnreadable, path);",
      "    if (!recorded) merge->report(Difference::kUnreadable, path);",
      "an unreadable file with a record passes as matching"),
    M("CK5", "shard/manifest_check.cc", "    values['A' + i] = static_cast<unsigned char>(10 + i);\n",
      "", "uppercase digits never match"),
    M("CK6", "shard/manifest_check.cc",
      "for (std::size_t i = 0; i < size; ++i) {\n    if (((value",
      "for (std::size_t i = 0; i + 1 < size; ++i) {\n    if (((value", "a digest's last byte not compared"),
    M("CK7", "shard/manifest_check.cc",
      "  for (; merge->more; merge->more = NextSorted(merge->records, &merge->record)) {\n"
      "    merge->report(Difference::kMissing, merge->record.path);\n  }\n", "",
      "the records after the tree's last file not reported missing"),
    M("CK8", "shard/manifest_check.cc", "  if (!NeedsEscapes(path)) {",
      "  if (true) {", "a path holding a line feed printed raw: its line cut in two"),
    M("CK9", "shard/manifest_check.cc", "    if (c == '\\\\') out->push_back('\\\\');\n", "",
      "a backslash of an escaped path not doubled"),
    M("CK10", "shard/manifest_records.cc",
      "if (head == 0) return path.empty() ? LineKind::kBare : LineKind::kRecord;",
      "if (head == 0) return LineKind::kRecord;",
      "a digest with no path taken for a record whatever follows it"),
    M("CK11", "shard/manifest_records.cc", "    path_end = line_end;\n", "",
      "a name's lines after a line feed dropped, not read as its continuation"),
    M("CK12", "shard/manifest_records.cc",
      "    return Fail(reader, line, \"cut short: the last line ends in no line feed\");",
      "    return false;", "a last line without a line feed dropped silently"),
    M("CK13", "shard/manifest_records.cc", "      if (order == 0) {", "      if (false) {",
      "a path twice in order left to the sort's check",
      "equal paths end the order, and the sort's check names the same line"),
    M("CK24", "shard/manifest_records.cc",
      "    if (path(records[i]) != path(records[i - 1])) continue;",
      "    continue;", "a path twice out of order taken"),
    M("CK25", "shard/manifest_records.cc", "  if (read > reader->size) reader->changed = \"grew\";\n", "",
      "a manifest that grew while it was read again taken as it is"),
    M("CK14", "shard/manifest_records.cc", "      reader->in_order = order < 0;", "",
      "records out of order merged as they come"),
    M("CK15", "shard/manifest_records.cc", "records[i].digest_at < repeat->digest_at",
      "records[i].digest_at > repeat->digest_at", "the last repeat of a path named, not the first"),
    M("CK16", "shard/manifest_records.cc",
      "    const LineKind kind = KindOf(AtHand(*reader).substr(line_start, line_end - line_start), width);",
      "    const LineKind kind = KindOf(AtHand(*reader).substr(line_start, line_end - line_start),"
      " std::max(width, AnyWidth(AtHand(*reader).substr(line_start, line_end - line_start))));",
      "a record of a wider algorithm after a name's line feed splits the name"),
    M("CK17", "shard/manifest_records.cc", "      if (reader->held_at + from < reader->size) {",
      "      if (false) {", "a manifest that shrinks under the run taken for one cut short"),
    M("CK18", "shard/run_check.cc", "      status = StatusOfTree(run.outcome, true);",
      "      status = kCheckDiffers;",
      "a tree it cannot read gives the status that says something differs"),
    M("CK19", "shard/run_check.cc",
      "if (counts.changed + counts.missing + counts.added + counts.unreadable == 0) {",
      "if (counts.changed + counts.missing + counts.added == 0) {",
      "unreadable files alone give status 0"),
    M("CK20", "shard/run_check.cc",
      "    if (kind == Difference::kMissing && IsPassedOver(root.value, path, passed_over)) return;",
      "", "the manifest's record of itself reported missing"),
    M("CK21", "shard/run_check.cc", "  tree_options.walk.passed_over = passed_over;\n", "",
      "the manifest inside the tree reported new"),
    M("CK26", "shard/run_check.cc", "    if (name.empty() || name == \".\" || name == \"..\") {",
      "    if (name.empty()) {", "a record that reaches the manifest through .. dropped"),
    M("CK27", "shard/manifest_records.cc", "    if (kind == LineKind::kBare) {\n      // A record when",
      "    if (false) {\n      // A record when",
      "a name that starts with a line feed makes its manifest unusable"),
    M("CK28", "shard/manifest_check.cc", "  if (byte < 0x20 || byte == 0x7f) return true;",
      "  if (byte == '\\n') return true;", "a carriage return or an escape reaches the terminal raw"),
    M("CK29", "shard/manifest_check.cc", "while (merge->more && record.path < path) {",
      "while (merge->more && std::lexicographical_compare(record.path.begin(), record.path.end(),"
      " path.begin(), path.end())) {",
      "the merge compares paths as signed chars"),
    M("CK30", "shard/manifest_check.cc", "  if (!recorded && merge->listed_only) return;\n", "",
      "-e reports the files the manifest does not name as new"),
    M("CK31", "shard/manifest_check.cc", "  if (!recorded && merge->listed_only) return;",
      "  if (merge->listed_only) return;", "-e reports nothing of the files the manifest names"),
    M("CK32", "shard/manifest_records.cc", "out->push_back(c == 'n' ? '\\n' : c == 'r' ? '\\r' : '\\\\');",
      "out->push_back(c == 'n' ? '\\n' : '\\\\');", "coreutils' escaped carriage return read as a backslash"),
    M("CK33", "shard/manifest_records.cc",
      "  while (path.size() > 2 && path.substr(0, 2) == \"./\") path.remove_prefix(2);\n", "",
      "a record's leading ./ kept: find's list reports every file missing and new"),
    M("CK34", "shard/manifest_records.cc", "(marker != ' ' && marker != '*')", "marker != ' '",
      "coreutils' binary marker refused"),
    M("CK35", "shard/run_check.cc", "if (input.file && input.check.in_order) {",
      "if (input.file) {", "a manifest file out of order read again beside the tree as if sorted"),
    M("CK36", "shard/run_check.cc", "  tree_options.walk.past_unreadable_folders = true;\n", "",
      "-c ends at a folder it cannot read instead of reporting it and going on"),
    M("CK37", "shard/manifest_check.cc",
      "  while (merge->more && record.path.substr(0, path.size()) == path) {\n"
      "    merge->more = NextSorted(merge->records, &record);\n  }\n", "",
      "the records below an unreadable folder reported missing"),
    M("CK38", "tree/tree_digest.cc", "      batch->folder_error = file.unreadable;\n", "",
      "an unreadable folder handed over as a batch of no files: no line for it"),
    M("CK39", "shard/messages.cc",
      "  if (inside != \".\") message += \" (--exclude PATTERN leaves a folder out of the run)\";\n",
      "", "a manifest run's unreadable folder named without the option that leaves it out"),
    M("CK22", "shard/options.cc", "(options->use_parallel || !options->output.empty())",
      "options->use_parallel", "-o taken with -c, and ignored"),
    M("CK23", "shard/run_shard.cc", "  if (!options.manifest.empty()) return RunCheck(options, tree_options);\n",
      "", "-c ignored: a manifest run"),
]

STAGES = [
    ("fast", ["-E", "published_vectors|long_messages|install_tree|package_contents"], 900),
    ("install", ["-R", "^(install_tree|package_contents)$"], 900),
    ("vectors", ["-R", "^published_vectors$"], 1800),
]


def tree_files():
    listed = subprocess.run(
        ["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        check=True, capture_output=True).stdout.split(b"\0")
    return [f.decode() for f in listed if f and (ROOT / f.decode()).is_file()]


def write_if_changed(path, data):
    """Writes only when the content differs, always with a fresh time, so the
    build sees every change and nothing else."""
    if path.exists() and path.read_bytes() == data:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def check(mutants):
    bad = []
    for m in mutants:
        text = (ROOT / m.file).read_text()
        n = text.count(m.search)
        if n != 1:
            bad.append(f"{m.id} ({m.file}): search text found {n} times: {m.search!r}")
    return bad


def run(cmd, cwd, log, timeout):
    """Runs `cmd` in its own process group, killed whole on timeout. Yields
    (status, output); status None on timeout."""
    with open(log, "wb") as out:
        proc = subprocess.Popen(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
        try:
            status = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            status = None
    return status, Path(log).read_text(errors="replace")


def failed_tests(output):
    names = []
    seen = False
    for line in output.splitlines():
        if line.startswith("The following tests FAILED"):
            seen = True
            continue
        hit = re.match(r"^\s*\d+ - (\S+) \((.+)\)$", line) if seen else None
        if hit:
            names.append(hit.group(1) + ("" if hit.group(2) == "Failed" else f" ({hit.group(2)})"))
    return names


def build_and_test(src, build, logs, tag, jobs, stages):
    """Builds and runs the stages in order until one fails. Yields what
    failed (the failed tests' names), or the empty text when all passed."""
    status, _ = run(["cmake", "--build", str(build), "-j", jobs], src, logs / f"{tag}-build.log",
                    3600)
    if status != 0:
        return "does not build"
    for stage, selection, timeout in stages:
        ctest = ["ctest", "--test-dir", str(build), "-j", jobs, "--timeout", "600",
                 "--output-on-failure"]
        status, out = run(ctest + selection, src, logs / f"{tag}-{stage}.log", timeout)
        if status is None:
            return f"{stage} stage timed out"
        if status != 0:
            names = failed_tests(out)
            if len(names) > 4:
                names = names[:4] + [f"{len(names) - 4} more"]
            return ", ".join(names) or f"{stage} stage failed"
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--work", default="/tmp/omnisum-mutation",
                        help="scratch folder for the copy and its build (kept between runs)")
    parser.add_argument("--only", help="comma-separated mutant ids")
    parser.add_argument("--jobs", default="2", help="build and test jobs (default 2)")
    parser.add_argument("--no-vectors", action="store_true",
                        help="skip the published-vectors stage")
    parser.add_argument("--check", action="store_true", help="only check that every mutant applies")
    parser.add_argument("--report", help="also write the Markdown table here")
    args = parser.parse_args()

    mutants = MUTANTS
    if args.only:
        wanted = args.only.split(",")
        unknown = set(wanted) - {m.id for m in MUTANTS}
        if unknown:
            sys.exit(f"unknown mutant ids: {', '.join(sorted(unknown))}")
        mutants = [m for m in MUTANTS if m.id in wanted]
    ids = [m.id for m in MUTANTS]
    assert len(ids) == len(set(ids)), "mutant ids repeat"
    bad = check(mutants)
    if bad:
        sys.exit("mutants that no longer apply (re-anchor them):\n  " + "\n  ".join(bad))
    print(f"{len(mutants)} mutants apply")
    if args.check:
        return

    work = Path(args.work)
    src = work / "src"
    for f in tree_files():
        write_if_changed(src / f, (ROOT / f).read_bytes())
    build = src / "build" / "mutation"
    logs = work / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    # Warnings stay warnings here: a dropped statement may leave a variable unused.
    status, out = run(["cmake", "-S", ".", "-B", str(build), "-G", "Ninja",
                       "-DCMAKE_BUILD_TYPE=Release", "-DOMNISUM_WERROR=OFF"], src,
                      logs / "configure.log", 600)
    if status != 0:
        sys.exit("configure failed:\n" + out[-3000:])
    stages = STAGES[:-1] if args.no_vectors else STAGES
    verdict = build_and_test(src, build, logs, "clean", args.jobs, stages[:1])
    if verdict:
        sys.exit(f"the clean tree fails: {verdict} (logs in {logs})")

    rows = []
    for m in mutants:
        target = src / m.file
        pristine = target.read_bytes()
        target.write_bytes(pristine.decode().replace(m.search, m.replace).encode())
        started = time.monotonic()
        try:
            verdict = build_and_test(src, build, logs, m.id, args.jobs, stages)
        finally:
            target.write_bytes(pristine)
        seconds = time.monotonic() - started
        survived = verdict == ""
        if survived:
            verdict = "**survived**" + (f" (equivalent: {m.equivalent})" if m.equivalent else "")
        rows.append(f"| {m.id} | {m.fault} | `{m.file}` | {verdict} |")
        print(f"{m.id:4} {seconds:5.0f} s  {verdict}", flush=True)

    table = ["| id | fault | file | killed by |", "| --- | --- | --- | --- |"] + rows
    print("\n" + "\n".join(table))
    if args.report:
        Path(args.report).write_text("\n".join(table) + "\n")


if __name__ == "__main__":
    main()
