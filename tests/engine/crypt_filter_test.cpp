// The crypt filters under the step protocol: every way of cutting the input and the output
// room gives the same bytes, and damaged data ends cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypt_cases.h"
#include "file/aes.h"
#include "file/arc4.h"
#include "file/crypt.h"
#include "filters/filt_crypt.h"

namespace {

using namespace crypttest;

struct FilterRun {
    Gf_Error* status = nullptr;
    std::string out;
    int count = 0;
    bool outputEof = false;
};

// Feeds input inChunk bytes at a time (unread bytes stay in the buffer, as the drivers keep
// them) into the filter, whose output buffer has outRoom bytes and is emptied after each step.
// Stops at the first result that is not a request, or fails the test when the filter neither
// finishes nor fails within a generous number of steps.
FilterRun runFilter(Gf_Filter* f, const std::string& input, size_t inChunk, size_t outRoom) {
    FilterRun r;
    Gf_BufferRef in, out;
    EXPECT_EQ(gf_NewBuffer(in.out(), static_cast<int>(input.size())), nullptr);
    EXPECT_EQ(gf_NewBuffer(out.out(), static_cast<int>(outRoom)), nullptr);
    if (!input.empty()) std::memcpy(in->base, input.data(), input.size());
    size_t fed = 0;
    size_t limit = 8 * (input.size() + 64) + 1000;
    for (size_t step = 0; step < limit; step++) {
        Gf_Error* e = gf_Process(f, in.get(), out.get());
        r.out.append(reinterpret_cast<char*>(out->rp), out->available());
        r.outputEof = out->eof;
        out->rp = out->wp = out->base;
        if (e == gf_ioNeedIn) {
            if (fed == input.size()) {
                in->eof = 1;
            } else {
                size_t n = std::min(inChunk, input.size() - fed);
                fed += n;
                in->wp += n;
            }
            continue;
        }
        if (e == gf_ioNeedOut) continue;
        r.status = e;
        r.count = f->count;
        return r;
    }
    ADD_FAILURE() << f->name << " did not finish (chunk " << inChunk << ", room " << outRoom << ")";
    r.status = gf_ioNeedIn;
    return r;
}

const size_t kChunks[] = {1, 7, 4096, SIZE_MAX};
const size_t kRooms[] = {1, 3, 64, 8192};

std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& ch : s) ch = static_cast<char>(gen() & 0xff);
    return s;
}

using FilterMaker = std::function<Gf_Filter*()>;

// Runs a new filter from make over input with every chunking; all results must be equal and
// end in gf_ioDone. Returns the common output.
std::string runEveryChunking(const FilterMaker& make, const std::string& input, const std::string& what) {
    std::string first;
    bool haveFirst = false;
    for (size_t chunk : kChunks) {
        for (size_t room : kRooms) {
            Gf_FilterRef f(make());
            if (!f) return std::string();
            FilterRun r = runFilter(f.get(), input, chunk, room);
            EXPECT_EQ(r.status, gf_ioDone) << what << " chunk " << chunk << " room " << room;
            EXPECT_TRUE(r.outputEof) << what;
            EXPECT_EQ(static_cast<size_t>(r.count), r.out.size()) << what;
            if (!haveFirst) {
                first = r.out;
                haveFirst = true;
            } else {
                EXPECT_EQ(r.out == first, true) << what << " differs with chunk " << chunk << " room " << room;
            }
        }
    }
    return first;
}

Gf_Filter* newArc4(const std::string& key) {
    Gf_Filter* f = nullptr;
    EXPECT_EQ(gf_NewARC4Filter(&f, reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size())),
              nullptr);
    return f;
}

Gf_Filter* newAes(const std::string& key, int direction) {
    Gf_Filter* f = nullptr;
    EXPECT_EQ(gf_NewAESFilter(&f, reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()),
                              direction),
              nullptr);
    return f;
}

const std::string kKey = "0123456789abcdef";

TEST(CryptFilter, Arc4RoundTripsOverEveryChunking) {
    for (size_t n : {0, 1, 100, 10007}) {
        std::string plain = randomBytes(n, static_cast<unsigned>(n));
        std::string cipher = runEveryChunking([] { return newArc4(kKey.substr(0, 10)); }, plain, "arc4 encrypt");
        // The same keystream as the primitive in one call.
        std::string expect = plain;
        Gf_Arc4 rc4;
        gf_Arc4Init(&rc4, reinterpret_cast<const unsigned char*>(kKey.data()), 10);
        gf_Arc4Crypt(&rc4, reinterpret_cast<unsigned char*>(&expect[0]), reinterpret_cast<unsigned char*>(&expect[0]), n);
        EXPECT_EQ(cipher == expect, true) << n;
        std::string back = runEveryChunking([] { return newArc4(kKey.substr(0, 10)); }, cipher, "arc4 decrypt");
        EXPECT_EQ(back == plain, true) << n;
    }
}

TEST(CryptFilter, AesRoundTripsOverEveryChunking) {
    for (size_t n : {0, 1, 15, 16, 17, 4096, 10005}) {
        std::string plain = randomBytes(n, static_cast<unsigned>(n) + 1);
        for (size_t chunk : kChunks) {
            for (size_t room : kRooms) {
                Gf_FilterRef enc(newAes(kKey, GF_CRYPT_ENCRYPT));
                FilterRun e = runFilter(enc.get(), plain, chunk, room);
                ASSERT_EQ(e.status, gf_ioDone);
                // IV, the whole blocks, and one padded block.
                ASSERT_EQ(e.out.size(), 16 + (n / 16 + 1) * 16) << n;
                // Against the primitive: CBC with the written IV, padding 1 to 16 bytes.
                std::string padded = plain + std::string(16 - n % 16, static_cast<char>(16 - n % 16));
                std::string expect(padded.size(), '\0');
                unsigned char iv[16];
                std::memcpy(iv, e.out.data(), 16);
                Gf_AesKey k;
                gf_AesSetKey(&k, reinterpret_cast<const unsigned char*>(kKey.data()), 16);
                gf_AesCbcEncrypt(&k, iv, reinterpret_cast<unsigned char*>(&expect[0]),
                                 reinterpret_cast<const unsigned char*>(padded.data()), padded.size());
                ASSERT_EQ(e.out.substr(16) == expect, true) << n << " chunk " << chunk << " room " << room;

                Gf_FilterRef dec(newAes(kKey, GF_CRYPT_DECRYPT));
                FilterRun d = runFilter(dec.get(), e.out, chunk, room);
                ASSERT_EQ(d.status, gf_ioDone);
                ASSERT_EQ(d.out == plain, true) << n << " chunk " << chunk << " room " << room;
                EXPECT_EQ(static_cast<size_t>(d.count), n);
            }
        }
    }
}

TEST(CryptFilter, EncryptingFiltersDrawFreshIvs) {
    Gf_FilterRef a(newAes(kKey, GF_CRYPT_ENCRYPT)), b(newAes(kKey, GF_CRYPT_ENCRYPT));
    FilterRun ra = runFilter(a.get(), "same text", 4096, 8192);
    FilterRun rb = runFilter(b.get(), "same text", 4096, 8192);
    EXPECT_NE(ra.out.substr(0, 16), rb.out.substr(0, 16));
}

// The stored stream of each fixture decrypts, through the handler's filter, to qpdf's bytes.
TEST(CryptFilter, FixtureStreamsDecryptToQpdfsBytes) {
    for (const Case& c : loadCases()) {
        if (c.keyUser.empty()) continue;
        SCOPED_TRACE(c.name);
        Pdf_Crypt crypt;
        ASSERT_EQ(crypt.createDecryptor(c.encrypt, c.idArray()), nullptr);
        bool owner;
        ASSERT_EQ(crypt.setPassword(c.user.c_str(), &owner), nullptr);
        ASSERT_EQ(c.streams.size(), 1u);
        const Sample& s = c.streams[0];
        std::string plain = runEveryChunking(
            [&] {
                Gf_Filter* f = nullptr;
                EXPECT_EQ(crypt.cryptStream(&f, s.num, s.gen), nullptr);
                return f;
            },
            s.stored, c.name);
        EXPECT_EQ(plain == s.plain, true);

        // Written again by a writing handler, it reads back the same.
        Pdf_Crypt writer(GF_CRYPT_ENCRYPT);
        ASSERT_EQ(writer.createDecryptor(c.encrypt, c.idArray()), nullptr);
        writer.copyFileKey(crypt);
        Gf_Filter* w = nullptr;
        ASSERT_EQ(writer.cryptStream(&w, s.num, s.gen), nullptr);
        Gf_FilterRef wf(w);
        EXPECT_STREQ(w->name, crypt.method == 2 ? "AESFilter" : "ARC4Filter");
        FilterRun written = runFilter(w, s.plain, 7, 64);
        ASSERT_EQ(written.status, gf_ioDone);
        if (crypt.method == 1) {
            EXPECT_EQ(written.out == s.stored, true) << "RC4 has no IV: same bytes as the file";
        }
        Gf_Filter* r = nullptr;
        ASSERT_EQ(crypt.cryptStream(&r, s.num, s.gen), nullptr);
        Gf_FilterRef rf(r);
        FilterRun back = runFilter(r, written.out, 4096, 3);
        EXPECT_EQ(back.out == s.plain, true);
    }
}

std::string aesEncrypt(const std::string& plain) {
    Gf_FilterRef f(newAes(kKey, GF_CRYPT_ENCRYPT));
    return runFilter(f.get(), plain, SIZE_MAX, 8192).out;
}

TEST(CryptFilter, DamagedAesDataEndsCleanly) {
    const std::string plain = randomBytes(100, 7);  // 6 whole blocks and 4 bytes
    const std::string good = aesEncrypt(plain);     // IV + 7 blocks
    ASSERT_EQ(good.size(), 128u);
    const struct {
        const char* what;
        std::string data;
        std::string expect;  // what must come out
        bool exact;          // else: expect is a prefix, and at most one block more follows
    } cases_[] = {
        {"empty", "", "", true},
        {"cut inside the IV", good.substr(0, 9), "", true},
        {"IV only", good.substr(0, 16), "", true},
        {"IV and a partial block", good.substr(0, 16 + 9), "", true},
        // The partial last block is dropped; the whole blocks before it are decrypted as they
        // are, with no padding to cut (the data did not end after them).
        {"cut inside the last block", good.substr(0, 128 - 5), plain.substr(0, 96), true},
        {"cut inside an early block", good.substr(0, 16 + 40), plain.substr(0, 32), true},
        // Without its padding block, the last whole block is taken as the final one.
        {"last block missing", good.substr(0, 112), plain.substr(0, 80), false},
        {"corrupted last block", good.substr(0, 127) + static_cast<char>(good[127] ^ 0x5a), plain.substr(0, 96), false},
        {"trailing garbage", good + "xyz", plain.substr(0, 96), false},
    };
    for (const auto& t : cases_) {
        std::string out = runEveryChunking([] { return newAes(kKey, GF_CRYPT_DECRYPT); }, t.data, t.what);
        if (t.exact) {
            EXPECT_EQ(tohex(out), tohex(t.expect)) << t.what;
        } else {
            EXPECT_EQ(tohex(out.substr(0, t.expect.size())), tohex(t.expect)) << t.what;
            EXPECT_LE(out.size(), t.expect.size() + 16) << t.what;
        }
    }
}

TEST(CryptFilter, Arc4EndsAtTheEndOfItsInput) {
    Gf_FilterRef f(newArc4(kKey));
    FilterRun r = runFilter(f.get(), "", 1, 1);
    EXPECT_EQ(r.status, gf_ioDone);
    EXPECT_EQ(r.out, "");
}

TEST(CryptFilter, ConstructorsRefuseBadKeys) {
    const unsigned char key[33] = {1, 2, 3};
    const struct {
        int length;
        bool arc4Ok;
        bool aesOk;
    } cases_[] = {{0, false, false}, {-1, false, false}, {1, true, false},  {5, true, false},   {10, true, false},
                  {16, true, true},  {17, false, false}, {24, false, true}, {32, false, true}, {33, false, false}};
    for (const auto& t : cases_) {
        Gf_Filter* f = reinterpret_cast<Gf_Filter*>(1);
        Gf_Error* e = gf_NewARC4Filter(&f, key, t.length);
        EXPECT_EQ(e == nullptr, t.arc4Ok) << "rc4 " << t.length;
        if (e) EXPECT_EQ(f, nullptr);
        else gf_DropFilter(f);
        f = reinterpret_cast<Gf_Filter*>(1);
        e = gf_NewAESFilter(&f, key, t.length, GF_CRYPT_DECRYPT);
        EXPECT_EQ(e == nullptr, t.aesOk) << "aes " << t.length;
        if (e) EXPECT_EQ(f, nullptr);
        else gf_DropFilter(f);
    }
    Gf_Filter* f = nullptr;
    EXPECT_NE(gf_NewARC4Filter(&f, nullptr, 5), nullptr);
    EXPECT_NE(gf_NewAESFilter(&f, nullptr, 16, GF_CRYPT_ENCRYPT), nullptr);
}

}  // namespace
