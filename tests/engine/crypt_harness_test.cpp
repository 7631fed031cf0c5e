// The crypt filters through the shared filter harness: every chunking and output room agree,
// encryption round-trips, and damaged ciphertext ends cleanly.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "filter_harness.h"
#include "filters/filt_crypt.h"

namespace {

// One fixed 16-byte key serves the AES filters and the RC4 filters, which get a length of 5 or 16.
const unsigned char kKey[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f};

// Deterministic pseudo-random bytes: the same n and seed always give the same string, so failures
// can be reproduced.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

// The factory makes a new filter for each run of the harness, in the given direction.
filterharness::Factory aes(int direction) {
    return [direction](Gf_Filter** out) { return gf_NewAESFilter(out, kKey, 16, direction); };
}

filterharness::Factory arc4(int length) {
    return [length](Gf_Filter** out) { return gf_NewARC4Filter(out, kKey, length); };
}

TEST(CryptHarness, AesRoundTripsForEveryChunking) {
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 5000u}) {
        std::string plain = randomBytes(n, static_cast<unsigned>(n) + 1);
        // Every encryption draws its own IV, so each chunking is checked by decrypting it.
        for (size_t chunk : filterharness::kChunks) {
            for (size_t room : filterharness::kRooms) {
                filterharness::FilterRun enc = filterharness::runOnce(aes(GF_CRYPT_ENCRYPT), plain, chunk, room);
                ASSERT_EQ(enc.outcome, filterharness::Outcome::Done) << n << " " << enc.message;
                // IV plus the padded blocks: n = 0 or 15 gives 32, 16 or 17 gives 48, and 5000
                // gives 16 + 313 × 16 = 5024.
                EXPECT_EQ(enc.output.size(), 16 + (n / 16 + 1) * 16) << n;
                EXPECT_TRUE(filterharness::decodesTo(aes(GF_CRYPT_DECRYPT), enc.output, plain)) << n;
            }
        }
    }
}

TEST(CryptHarness, Arc4IsItsOwnInverse) {
    std::string plain = randomBytes(10000, 7);
    for (int len : {5, 16}) {
        filterharness::FilterRun enc;
        // RC4 has no IV, so every chunking and output room must produce identical bytes, and
        // running the same filter again restores the input.
        ASSERT_TRUE(filterharness::runsAgree(arc4(len), plain, &enc));
        EXPECT_TRUE(filterharness::decodesTo(arc4(len), enc.output, plain));
    }
}

TEST(CryptHarness, DamagedAesDataEndsCleanly) {
    filterharness::FilterRun enc = filterharness::runOnce(aes(GF_CRYPT_ENCRYPT), randomBytes(300, 3), 4096, 8192);
    ASSERT_EQ(enc.outcome, filterharness::Outcome::Done);
    EXPECT_TRUE(filterharness::survivesDamage(aes(GF_CRYPT_DECRYPT), enc.output, 7));
}

}  // namespace
