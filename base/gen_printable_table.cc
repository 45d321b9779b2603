// Writes the printable-character ranges that base/unicode.cc includes, from
// ICU's general categories: letters, marks, numbers, punctuation and symbols.
// ASCII is left out; IsPrintable decides it without the table.
//
//   g++ -std=c++20 base/gen_printable_table.cc -licuuc -o gen && ./gen > base/printable_table.inc
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdio>

namespace {

bool PrintableCategory(UChar32 c) {
  constexpr int kMask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  return (U_GET_GC_MASK(c) & kMask) != 0;
}

}  // namespace

int main() {
  std::printf("// Generated from ICU %s (Unicode %s); do not edit.\n", U_ICU_VERSION,
              U_UNICODE_VERSION);
  UChar32 start = -1;
  for (UChar32 c = 0x80; c <= 0x110000; ++c) {
    const bool in = c <= 0x10FFFF && PrintableCategory(c);
    if (in && start < 0) start = c;
    if (!in && start >= 0) {
      std::printf("{0x%04X, 0x%04X},\n", static_cast<unsigned>(start),
                  static_cast<unsigned>(c - 1));
      start = -1;
    }
  }
  return 0;
}
