// The cipher primitives against their published vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/aes.h"
#include "file/arc4.h"
#include "file/md5.h"

namespace {

// Same decoding as the header's unhex, but into unsigned bytes for the C cipher calls. A trailing
// odd digit is dropped.
std::vector<unsigned char> unhex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Hex of the n bytes at p, lowercase, high nibble first.
std::string tohex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Hashes text by feeding it in pieces of at most piece bytes. For example, 10 bytes in pieces of 7
// gives updates of 7 and then min(7, 3) = 3 bytes. A piece longer than the text gives a single
// update.
std::string md5hex(const std::string& text, size_t piece) {
    Gf_Md5 md5;
    gf_Md5Init(&md5);
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size(); i += piece) gf_Md5Update(&md5, p + i, std::min(piece, text.size() - i));
    unsigned char digest[16];
    gf_Md5Final(&md5, digest);
    return tohex(digest, 16);
}

// RFC 1321, appendix A.5.
TEST(CryptMd5, Rfc1321SuiteInOnePieceAndInAwkwardPieces) {
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The 1000-byte piece is longer than every text here, so that run hands each text over in one
    // call.
    for (const auto& c : cases) {
        // Pieces of 1, 7 and 63 bytes cross the 64-byte block boundary at every offset.
        for (size_t piece : {size_t(1000), size_t(1), size_t(7), size_t(63)})
            EXPECT_EQ(md5hex(c.text, piece), c.digest) << '"' << c.text << "\" in pieces of " << piece;
    }
}

TEST(CryptMd5, LengthsAroundThePaddingBoundary) {
    // 55, 56 and 64 bytes decide whether the length fits in the last block; the digests must
    // not depend on how the bytes were handed over.
    for (size_t n : {55, 56, 57, 63, 64, 65, 119, 120, 128}) {
        // Hashing byte by byte must match hashing in one call.
        std::string text(n, 'x');
        EXPECT_EQ(md5hex(text, 1), md5hex(text, n)) << n;
    }
    // One fixed digest anchors the loop above, which only compares the two ways of feeding and
    // would pass if both were equally wrong.
    EXPECT_EQ(md5hex(std::string(56, 'x'), 56), "668a72d5ba17f08e62dabcafad6db14b");
}

// RFC 6229, section 2: the keystream at chosen offsets for a 40-bit and a 128-bit key.
TEST(CryptArc4, Rfc6229Keystreams) {
    const struct {
        const char* key;
        size_t offset;
        const char* stream;
    } cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {"0102030405", 496, "42b7d0cdd918a8a33dd51781c81f4041"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 3056, "fabeb76028ade2d0e48722e46c4615a3"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    for (const auto& c : cases) {
        auto key = unhex(c.key);
        Gf_Arc4 rc4;
        // A result of 0 means the key was accepted.
        ASSERT_EQ(gf_Arc4Init(&rc4, key.data(), key.size()), 0);
        // RC4 XORs its keystream into the data, so encrypting zeros leaves the keystream itself;
        // the 16 bytes at offset are then compared.
        std::vector<unsigned char> zeros(c.offset + 16, 0), out(c.offset + 16);
        // Source and destination the same buffer for the first half, apart for the rest.
        size_t half = zeros.size() / 2;
        gf_Arc4Crypt(&rc4, zeros.data(), zeros.data(), half);
        // This call must continue the keystream where the first one stopped, so the cipher state
        // carries across calls.
        gf_Arc4Crypt(&rc4, zeros.data() + half, zeros.data() + half, zeros.size() - half);
        EXPECT_EQ(tohex(zeros.data() + c.offset, 16), c.stream) << c.key << " at " << c.offset;
    }
}

TEST(CryptArc4, EmptyOrOverlongKeyIsRefused) {
    Gf_Arc4 rc4;
    // Only the first byte is 1; the rest are zero.
    unsigned char key[257] = {1};
    // Result 4 is returned for a zero-length, 257-byte or null key; 256 bytes is the longest
    // length accepted.
    EXPECT_EQ(gf_Arc4Init(&rc4, key, 0), 4);
    EXPECT_EQ(gf_Arc4Init(&rc4, key, 257), 4);
    EXPECT_EQ(gf_Arc4Init(&rc4, nullptr, 5), 4);
    EXPECT_EQ(gf_Arc4Init(&rc4, key, 256), 0);
}

// FIPS 197, appendix C: one block under 128-, 192- and 256-bit keys, both directions.
TEST(CryptAes, Fips197AppendixC) {
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    // The same plaintext is used under all three keys; only the key length changes.
    auto plain = unhex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        auto key = unhex(c.key);
        Gf_AesKey k;
        // Key lengths of 16, 24 and 32 bytes are each expected to succeed here.
        ASSERT_EQ(gf_AesSetKey(&k, key.data(), static_cast<int>(key.size())), 0);
        unsigned char out[16], back[16];
        gf_AesEncryptBlock(&k, plain.data(), out);
        EXPECT_EQ(tohex(out, 16), c.cipher) << c.key;
        // The same key schedule must undo the block, so one Gf_AesKey serves both directions.
        gf_AesDecryptBlock(&k, out, back);
        EXPECT_EQ(tohex(back, 16), tohex(plain.data(), 16)) << c.key;
    }
}

// NIST SP 800-38A, F.2.1 and F.2.2 (CBC-AES128).
TEST(CryptAes, Sp80038aCbcAes128) {
    auto key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    auto iv = unhex("000102030405060708090a0b0c0d0e0f");
    auto plain = unhex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher =
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";

    Gf_Aes enc;
    ASSERT_EQ(gf_AesInit(&enc, key.data(), 16), 0);
    std::vector<unsigned char> out(64);
    // Result 4 is expected while gf_AesSetIv has not yet been called.
    EXPECT_EQ(gf_AesEncrypt(&enc, out.data(), plain.data(), 16), 4) << "no IV set yet";
    gf_AesSetIv(&enc, iv.data());
    // Two calls: the running IV must carry across them.
    ASSERT_EQ(gf_AesEncrypt(&enc, out.data(), plain.data(), 16), 0);
    // These three blocks must chain from the last cipher block of the first call; lengths are
    // whole blocks.
    ASSERT_EQ(gf_AesEncrypt(&enc, out.data() + 16, plain.data() + 16, 48), 0);
    EXPECT_EQ(tohex(out.data(), 64), cipher);

    Gf_Aes dec;
    ASSERT_EQ(gf_AesInit(&dec, key.data(), 16), 0);
    gf_AesSetIv(&dec, iv.data());
    std::vector<unsigned char> back(64);
    // Decryption is split 48 then 16, unlike the 16 then 48 used to encrypt, so the chain must not
    // depend on how the calls are sized.
    ASSERT_EQ(gf_AesDecrypt(&dec, back.data(), out.data(), 48), 0);
    ASSERT_EQ(gf_AesDecrypt(&dec, back.data() + 48, out.data() + 48, 16), 0);
    EXPECT_EQ(back, plain);

    // In place over a leading IV, as strings are decrypted: IV || C becomes P.
    std::vector<unsigned char> buf = iv;
    buf.insert(buf.end(), out.begin(), out.end());
    unsigned char running[16];
    // The IV is copied out first because the call writes the first plain block over the front of
    // buf.
    std::memcpy(running, buf.data(), 16);
    // Reuses the key schedule set up by gf_AesInit in dec; running carries the chain from block to
    // block.
    ASSERT_EQ(gf_AesCbcDecrypt(&dec.key, running, buf.data(), buf.data() + 16, 64), 0);
    EXPECT_EQ(std::vector<unsigned char>(buf.begin(), buf.begin() + 64), plain);
}

TEST(CryptAes, BadArgumentsAreResultCodes) {
    Gf_AesKey k;
    unsigned char key[32] = {};
    // A null key or a null schedule gives 4, while a wrong key length gives 3.
    EXPECT_EQ(gf_AesSetKey(&k, nullptr, 16), 4);
    EXPECT_EQ(gf_AesSetKey(nullptr, key, 16), 4);
    for (int bad : {0, 5, 15, 17, 20, 31, 33})
        EXPECT_EQ(gf_AesSetKey(&k, key, bad), 3) << bad;
    ASSERT_EQ(gf_AesSetKey(&k, key, 16), 0);
    unsigned char iv[16] = {}, data[32] = {}, copy[32];
    std::memcpy(copy, data, 32);
    // 17 bytes is not a whole number of blocks, so it is refused with 4.
    EXPECT_EQ(gf_AesCbcDecrypt(&k, iv, data, data, 17), 4);
    EXPECT_EQ(std::memcmp(data, copy, 32), 0) << "nothing done on a partial block";
    // Zero bytes is a whole number of blocks, none, so it succeeds.
    EXPECT_EQ(gf_AesCbcDecrypt(&k, iv, data, data, 0), 0);
}

TEST(CryptAes, RandomIvsDiffer) {
    unsigned char a[16], b[16];
    // A null result means success; the two 16-byte draws are expected to differ.
    ASSERT_EQ(gf_AesRandomIv(a), nullptr);
    ASSERT_EQ(gf_AesRandomIv(b), nullptr);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
}

}  // namespace
