/*
 * Checks the digest code against published values, against OpenSSL's EVP interface and against
 * itself, since hashing the same bytes whole, in pieces or through a copy must give one result.
 * Loops over HashNames and kAlgorithms bring each command name and table row into the comparisons.
 * A stream passes through StartDigest, FeedDigest as often as needed and FinishDigest. The
 * back-ends are also driven directly in that order, on raw states that the test must release. The
 * rest covers hex rendering and the lookup of names.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>

#include "base/hex.h"
#include "digest/algorithm_table.h"
#include "digest/backend.h"
#include "digest/digest.h"
#include "digest/engine.h"
#include "tests/unit/result_text.h"

namespace omnisum {
namespace {

using testing_support::TextOf;

// The message is an owned string because some are built at start-up, up to a million bytes long;
// the two views refer to string literals, which last for the whole run.
struct Vector {
  std::string_view algorithm;
  std::string message;
  std::string_view hex;
};

// These 56 bytes (448 bits) do not fit one 64-byte block once padded: 56 + 1 marker byte + 8
// length bytes = 65. Both constants must stay above kVectors, which copies them while globals are
// initialized in order of definition.
const std::string kTwoBlock448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same for 128-byte blocks: 112 bytes (896 bits) + 1 marker byte + 16 length bytes = 129, one
// more than a block holds.
const std::string kTwoBlock896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopq"
    "rsmnopqrstnopqrstu";

// RFC 1321 appendix A.5, FIPS 180-4 and FIPS 202 example values.
const Vector kVectors[] = {
    {"md5sum", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"md5sum", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"md5sum", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"md5sum", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"md5sum", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"md5sum", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"md5sum", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {"sha1sum", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"sha1sum", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha1sum", kTwoBlock448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"sha1sum", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"sha256sum", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"sha256sum", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha256sum", kTwoBlock448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"sha256sum", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"sha384sum", "",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b"
     "95"
     "b"},
    {"sha384sum", "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c82"
     "5a"
     "7"},
    {"sha384sum", kTwoBlock896,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746"
     "039"},
    {"sha512sum", "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877ee"
     "c2f"
     "63b931bd47417a81a538327af927da3e"},
    {"sha512sum", "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fee"
     "bbd"
     "454d4423643ce80e2a9ac94fa54ca49f"},
    {"sha512sum", kTwoBlock896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b54"
     "33a"
     "c7d329eeb6dd26545e96e55b874be909"},
    {"sha3sum224", "", "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7"},
    {"sha3sum224", "abc", "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
    {"sha3sum256", "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
    {"sha3sum256", "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
    {"sha3sum256", kTwoBlock448,
     "41c0dba2a9d6240849100376a8235e2c82e1b9998a999e21db32dd97496d3376"},
    {"sha3sum384", "",
     "0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e058d5f"
     "00"
     "4"},
    {"sha3sum384", "abc",
     "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376"
     "d2"
     "5"},
    {"sha3sum512", "",
     "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac"
     "55"
     "8f500199d95b6d3e301758586281dcd26"},
    {"sha3sum512", "abc",
     "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e39"
     "3"
     "4057340b4cf408d5a56592f8274eec53f0"},
    // 200 bytes of 0xA3: the FIPS 202 1600-bit example, longer than every rate.
    {"sha3sum256", std::string(200, '\xa3'),
     "79f38adec5c20307a98ef76e8324afbfd46cfd81b22e3973c65fa1bd9de31787"},
};

TEST(Digest, PublishedVectors) {
  for (const Vector& v : kVectors) {
    // A failure names the message by its size, since the longest would flood the log.
    EXPECT_EQ(TextOf(StrHash(v.algorithm, v.message)), std::string(v.hex))
        << v.algorithm << " of " << v.message.size() << " bytes";
  }
}

// An independent path through libcrypto: the name-based EVP interface, by the
// object names OpenSSL 1.1.1 knows too ("SHA256" where providers say
// "SHA2-256").
const EVP_MD* EvpByName(const AlgorithmRow& row) {
  std::string name = row.provider_name;
  // Only the five-character prefix is replaced, so "SHA2-512" becomes "SHA512", while a name that
  // starts with "SHA3-" passes unchanged.
  if (name.starts_with("SHA2-")) name.replace(0, 5, "SHA");
  return EVP_get_digestbyname(name.c_str());
}

TEST(Digest, EveryNameHasItsLengthAndLowercaseHex) {
  for (const AlgorithmRow& row : kAlgorithms) {
    SCOPED_TRACE(row.name);
    const std::string hex = TextOf(StrHash(row.name, "The quick brown fox"));
    // The size is checked against OpenSSL's, so a wrong entry in the project's own table cannot
    // confirm itself.
    EXPECT_EQ(static_cast<int>(DigestSize(row.name).value), EVP_MD_size(EvpByName(row)));
    // Each digest byte takes two hex digits, so a 32-byte digest gives 64 characters.
    EXPECT_EQ(hex.size(), 2 * DigestSize(row.name).value);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  }
}

TEST(Digest, RenderHexIsLowercaseHighNibbleFirst) {
  // 0x0f must keep its leading zero, and 0xa5 shows the order of the two digits. A length of zero
  // gives empty text.
  const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(RenderHex(bytes, sizeof bytes), "000fa5ff");
  EXPECT_EQ(RenderHex(bytes, 0), "");
}

// Computes the reference answer in one libcrypto call, without StrHash or the streams; RenderHex
// is the part it shares with the tested path. The algorithm must be a known name, because the
// index found is used without a check.
std::string EvpHex(std::string_view algorithm, const std::string& message) {
  const EVP_MD* md = EvpByName(kAlgorithms[static_cast<std::size_t>(FindAlgorithm(algorithm))]);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(message.data(), message.size(), out, &length, md, nullptr);
  return RenderHex(out, length);
}

// Streaming in pieces of every size, over lengths around each block size
// (64 and 128 bytes) and each SHA-3 rate (144, 136, 104, 72), equals the
// one-shot digest and the library's own answer.
TEST(Digest, StreamingInPiecesEqualsOneShotAcrossBlockBoundaries) {
  std::string message;
  // The values wrap modulo 256, starting 7, 138, 13. As 131 is odd, 256 consecutive bytes all
  // differ, so a piece that is lost, repeated or swapped changes the input.
  for (int i = 0; i < 600; ++i) message.push_back(static_cast<char>(i * 131 + 7));
  // Besides the block edges, 55/56 and 111/112 straddle the point where padding needs another
  // block: 55 + 1 + 8 = 64 still fits, 56 does not. The larger values surround multiples of the
  // SHA-3 rates, such as 288 = 2 * 144 = 4 * 72. None may exceed the 600 bytes of message.
  const std::size_t lengths[] = {0,   1,   55,  56,  63,  64,  65,  71,  72,  73,  103, 104,
                                 105, 111, 112, 119, 127, 128, 129, 135, 136, 137, 143, 144,
                                 145, 255, 256, 287, 288, 289, 431, 432, 433, 599};
  // One byte at a time, a size that does not divide the blocks, a whole 64-byte block, and a size
  // above every length here, which feeds the input in one call.
  const std::size_t pieces[] = {1, 3, 64, 8192};
  for (std::string_view algorithm : HashNames) {
    for (std::size_t length : lengths) {
      const std::string input = message.substr(0, length);
      const std::string expected = EvpHex(algorithm, input);
      EXPECT_EQ(TextOf(StrHash(algorithm, input)), expected) << algorithm << " " << length;
      for (std::size_t piece : pieces) {
        DigestStream stream;
        ASSERT_EQ(StartDigest(algorithm, &stream), kNoError);
        for (std::size_t at = 0; at < length; at += piece) {
          // The last piece is cut to what remains: length 65 in pieces of 64 feeds 64 bytes, then
          // 1. Length 0 skips the loop.
          ASSERT_EQ(FeedDigest(&stream, input.data() + at, std::min(piece, length - at)), kNoError);
        }
        // Feeding zero bytes must succeed and leave the digest as it was, even on a stream that
        // has received nothing.
        ASSERT_EQ(FeedDigest(&stream, input.data(), 0), kNoError);
        unsigned char out[kMaxDigestSize];
        ASSERT_EQ(FinishDigest(&stream, out), kNoError);
        // The buffer has room for the largest digest, so only the first stream.size bytes belong
        // to this one. The size is read after FinishDigest, which must leave it in place.
        EXPECT_EQ(RenderHex(out, stream.size), expected)
            << algorithm << " " << length << "/" << piece;
      }
    }
  }
}

TEST(Digest, CopyContinuesIndependently) {
  DigestStream stream;
  ASSERT_EQ(StartDigest("sha3sum256", &stream), kNoError);
  ASSERT_EQ(FeedDigest(&stream, "ab", 2), kNoError);
  DigestStream copy;
  // The copy is taken when "ab" has been fed. Adding "c" to the original and finishing it must not
  // reach the copy, which still has to yield the digest of "ab".
  ASSERT_EQ(CopyDigest(stream, &copy), kNoError);
  ASSERT_EQ(FeedDigest(&stream, "c", 1), kNoError);
  unsigned char out[kMaxDigestSize];
  ASSERT_EQ(FinishDigest(&stream, out), kNoError);
  EXPECT_EQ(RenderHex(out, stream.size), TextOf(StrHash("sha3sum256", "abc")));
  ASSERT_EQ(FinishDigest(&copy, out), kNoError);
  EXPECT_EQ(RenderHex(out, copy.size), TextOf(StrHash("sha3sum256", "ab")));
}

// Every row through each back-end the build has for it, the library
// back-end that the engine does not choose for it included, against the
// library's own EVP answer.
TEST(Digest, EveryBackEndAgreesForEveryRow) {
  const std::string message(1000, 'q');
  for (std::size_t index = 0; index < kAlgorithms.size(); ++index) {
    const AlgorithmRow& row = kAlgorithms[index];
    const std::string expected = EvpHex(row.name, message);
    // Where BackendFor picks the library back-end, both pointers are equal and the row runs twice
    // under the label "library".
    for (const DigestBackend* backend : {&kLibraryBackend, &BackendFor(row)}) {
      SCOPED_TRACE(std::string(row.name) + (backend == &kLibraryBackend ? " library" : " direct"));
      const Result<void*> state = backend->start(index);
      ASSERT_EQ(state.error, kNoError);
      ASSERT_EQ(backend->feed(state.value, message.data(), 600), kNoError);
      const Result<void*> copy = backend->copy(state.value);
      ASSERT_EQ(copy.error, kNoError);
      // The original is released before the copy goes on, so a copy that still leaned on the
      // original's memory would show up here. The 600 bytes fed before and the 400 after make up
      // the whole message.
      backend->release(state.value);
      ASSERT_EQ(backend->feed(copy.value, message.data() + 600, 400), kNoError);
      unsigned char out[kMaxDigestSize];
      ASSERT_EQ(backend->finish(copy.value, out), kNoError);
      // Finishing does not end ownership: the state is still the test's to release.
      backend->release(copy.value);
      EXPECT_EQ(RenderHex(out, row.size), expected);
    }
  }
}

// cmake/command_names.cmake, which the install step reads, names the same
// commands in the same order.
TEST(HashNamesTable, InstallStepHasTheSameNames) {
  std::string joined;
  // The separator goes before each name but the first, so the text has single spaces between names
  // and none at the end, the form the build's list must match.
  for (std::string_view name : HashNames) joined.append(joined.empty() ? "" : " ").append(name);
  EXPECT_EQ(joined, OMNISUM_COMMAND_NAMES);
}

TEST(HashNamesTable, LookupIsExact) {
  // Near misses in case, prefix, suffix and trailing characters must all give -1. The last row
  // states its length of 7, because a view made from the plain literal would stop at the zero byte
  // and equal "md5sum".
  const struct {
    std::string_view text;
    int index;
  } rows[] = {
      {"MD5SUM", -1}, {"md5", -1},     {"sha3sum", -1},    {"sha224sum", -1},
      {"", -1},       {"md5sum ", -1}, {"md5sum.exe", -1}, {std::string_view("md5sum\0", 7), -1},
  };
  for (const auto& row : rows) EXPECT_EQ(InArray(row.text, HashNames), row.index) << row.text;
  // An unknown name must give the same error from each of these entry points, not an empty digest
  // or a zero size that passes as a result.
  EXPECT_EQ(DigestSize("md5").error, kNotInHashNames);
  DigestStream stream;
  EXPECT_EQ(StartDigest("sha224sum", &stream), kNotInHashNames);
  EXPECT_EQ(StrHash("sha224sum", "abc").error, kNotInHashNames);
}

}  // namespace
}  // namespace omnisum
