/*
 * AES block encryption and decryption with 128, 192 and 256-bit keys, CBC over whole 16-byte
 * blocks, and a random IV from the kernel. The S-box and the four-lookup round tables are computed
 * at compile time; gf_AesSetKey expands a key into encryption round keys and into the reversed,
 * InvMixColumns-adjusted keys that table-driven decryption needs. Gf_Aes pairs a key with a
 * running IV: gf_AesInit and then gf_AesSetIv must come before gf_AesEncrypt or gf_AesDecrypt.
 * Each call leaves the IV at its last ciphertext block, so successive calls continue one CBC
 * stream.
 */
#include "file/aes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace {

struct Tables {
    uint8_t sbox[256];
    uint8_t inv[256];
    uint32_t te[4][256];  // SubBytes + MixColumns for each byte position
    uint32_t td[4][256];  // InvSubBytes + InvMixColumns for each byte position
};

// Multiplies by x in GF(2^8), reducing by the polynomial 0x11b when the top bit falls out.
constexpr uint8_t xtime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

// Shift-and-add multiplication: gmul(0x57, 0x13) = 0xfe.
constexpr uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

constexpr uint8_t rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

// n = 0 is handled apart because shifting a 32-bit value by 32 is undefined.
constexpr uint32_t ror32(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

// Built at compile time from the field arithmetic of FIPS 197 section 5.1.1, so no table
// can carry a typing slip; the vector tests pin the result.
constexpr Tables makeTables() {
    Tables t{};
    uint8_t p = 1, q = 1;
    // p walks the multiplicative group by the generator 3, q by its inverse, so q = 1/p.
    do {
        p = static_cast<uint8_t>(p ^ xtime(p));
        q = static_cast<uint8_t>(q ^ (q << 1));
        q = static_cast<uint8_t>(q ^ (q << 2));
        q = static_cast<uint8_t>(q ^ (q << 4));
        if (q & 0x80) q ^= 0x09;
        // The affine step of the S-box: the inverse XORed with its rotations by 1 to 4 and with
        // 0x63.
        uint8_t s = static_cast<uint8_t>(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
        t.sbox[p] = s;
    } while (p != 1);
    // 0 has no inverse and the loop never visits it; its entry is the affine constant alone.
    t.sbox[0] = 0x63;
    for (int i = 0; i < 256; i++) t.inv[t.sbox[i]] = static_cast<uint8_t>(i);
    for (int i = 0; i < 256; i++) {
        uint8_t s = t.sbox[i];
        // e is the MixColumns column (2s, s, s, 3s) for a substituted byte; the tables for the
        // other byte positions are its rotations, so a round costs four lookups and XORs per word.
        uint32_t e = static_cast<uint32_t>(gmul(s, 2)) << 24 | static_cast<uint32_t>(s) << 16 |
                     static_cast<uint32_t>(s) << 8 | gmul(s, 3);
        uint8_t v = t.inv[i];
        // d uses the InvMixColumns coefficients 14, 9, 13 and 11 on the inverse S-box value.
        uint32_t d = static_cast<uint32_t>(gmul(v, 14)) << 24 | static_cast<uint32_t>(gmul(v, 9)) << 16 |
                     static_cast<uint32_t>(gmul(v, 13)) << 8 | gmul(v, 11);
        for (int k = 0; k < 4; k++) {
            t.te[k][i] = ror32(e, 8 * k);
            t.td[k][i] = ror32(d, 8 * k);
        }
    }
    return t;
}

constexpr Tables T = makeTables();

// Words are big-endian: byte 0 goes to the top eight bits.
inline uint32_t load32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

inline void store32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline uint32_t subWord(uint32_t w) {
    return static_cast<uint32_t>(T.sbox[w >> 24]) << 24 | static_cast<uint32_t>(T.sbox[(w >> 16) & 0xff]) << 16 |
           static_cast<uint32_t>(T.sbox[(w >> 8) & 0xff]) << 8 | T.sbox[w & 0xff];
}

// InvMixColumns of one round-key word, through the decryption tables (which include
// InvSubBytes, undone here by the forward S-box).
inline uint32_t invMixWord(uint32_t w) {
    return T.td[0][T.sbox[w >> 24]] ^ T.td[1][T.sbox[(w >> 16) & 0xff]] ^ T.td[2][T.sbox[(w >> 8) & 0xff]] ^
           T.td[3][T.sbox[w & 0xff]];
}

inline void xor16(unsigned char* dst, const unsigned char* a, const unsigned char* b) {
    for (int i = 0; i < 16; i++) dst[i] = a[i] ^ b[i];
}

}  // namespace

int gf_AesSetKey(Gf_AesKey* key, const unsigned char* bytes, int length) {
    // 4 for a null pointer, 3 for a length other than 16, 24 or 32, 0 on success.
    if (!key || !bytes) return 4;
    int nk = length / 4;
    int rounds;
    switch (length) {
        case 16: rounds = 10; break;
        case 24: rounds = 12; break;
        case 32: rounds = 14; break;
        default: return 3;
    }
    key->rounds = rounds;
    uint32_t* w = key->enc;
    // A 16-byte key gives nk = 4, 10 rounds and 44 round-key words.
    int total = 4 * (rounds + 1);
    for (int i = 0; i < nk; i++) w[i] = load32(bytes + 4 * i);
    uint8_t rcon = 1;
    for (int i = nk; i < total; i++) {
        uint32_t t = w[i - 1];
        // Every nk-th word is rotated left one byte, substituted and XORed with rcon; with a
        // 32-byte key (nk = 8) the word at i % 8 == 4 is also substituted.
        if (i % nk == 0) {
            t = subWord(ror32(t, 24)) ^ static_cast<uint32_t>(rcon) << 24;
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            t = subWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    // The equivalent inverse cipher runs the round keys backwards, with InvMixColumns applied
    // to all but the first and the last.
    for (int r = 0; r <= rounds; r++)
        for (int c = 0; c < 4; c++) key->dec[4 * r + c] = w[4 * (rounds - r) + c];
    for (int i = 4; i < 4 * rounds; i++) key->dec[i] = invMixWord(key->dec[i]);
    return 0;
}

void gf_AesEncryptBlock(const Gf_AesKey* key, const unsigned char in[16], unsigned char out[16]) {
    const uint32_t* rk = key->enc;
    uint32_t s0 = load32(in) ^ rk[0], s1 = load32(in + 4) ^ rk[1], s2 = load32(in + 8) ^ rk[2],
             s3 = load32(in + 12) ^ rk[3];
    // rounds - 1 full rounds use the tables; the last round has no MixColumns and substitutes with
    // the S-box alone.
    for (int r = 1; r < key->rounds; r++) {
        rk += 4;
        // ShiftRows is folded into the indexing: output word 0 takes byte 0 of s0, byte 1 of s1,
        // byte 2 of s2 and byte 3 of s3.
        uint32_t t0 = T.te[0][s0 >> 24] ^ T.te[1][(s1 >> 16) & 0xff] ^ T.te[2][(s2 >> 8) & 0xff] ^ T.te[3][s3 & 0xff] ^ rk[0];
        uint32_t t1 = T.te[0][s1 >> 24] ^ T.te[1][(s2 >> 16) & 0xff] ^ T.te[2][(s3 >> 8) & 0xff] ^ T.te[3][s0 & 0xff] ^ rk[1];
        uint32_t t2 = T.te[0][s2 >> 24] ^ T.te[1][(s3 >> 16) & 0xff] ^ T.te[2][(s0 >> 8) & 0xff] ^ T.te[3][s1 & 0xff] ^ rk[2];
        uint32_t t3 = T.te[0][s3 >> 24] ^ T.te[1][(s0 >> 16) & 0xff] ^ T.te[2][(s1 >> 8) & 0xff] ^ T.te[3][s2 & 0xff] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return (static_cast<uint32_t>(T.sbox[a >> 24]) << 24 | static_cast<uint32_t>(T.sbox[(b >> 16) & 0xff]) << 16 |
                static_cast<uint32_t>(T.sbox[(c >> 8) & 0xff]) << 8 | T.sbox[d & 0xff]) ^
               k;
    };
    store32(out, last(s0, s1, s2, s3, rk[0]));
    store32(out + 4, last(s1, s2, s3, s0, rk[1]));
    store32(out + 8, last(s2, s3, s0, s1, rk[2]));
    store32(out + 12, last(s3, s0, s1, s2, rk[3]));
}

void gf_AesDecryptBlock(const Gf_AesKey* key, const unsigned char in[16], unsigned char out[16]) {
    const uint32_t* rk = key->dec;
    uint32_t s0 = load32(in) ^ rk[0], s1 = load32(in + 4) ^ rk[1], s2 = load32(in + 8) ^ rk[2],
             s3 = load32(in + 12) ^ rk[3];
    for (int r = 1; r < key->rounds; r++) {
        rk += 4;
        // Inverse ShiftRows shifts the other way: output word 0 takes byte 1 from s3 and byte 3
        // from s1.
        uint32_t t0 = T.td[0][s0 >> 24] ^ T.td[1][(s3 >> 16) & 0xff] ^ T.td[2][(s2 >> 8) & 0xff] ^ T.td[3][s1 & 0xff] ^ rk[0];
        uint32_t t1 = T.td[0][s1 >> 24] ^ T.td[1][(s0 >> 16) & 0xff] ^ T.td[2][(s3 >> 8) & 0xff] ^ T.td[3][s2 & 0xff] ^ rk[1];
        uint32_t t2 = T.td[0][s2 >> 24] ^ T.td[1][(s1 >> 16) & 0xff] ^ T.td[2][(s0 >> 8) & 0xff] ^ T.td[3][s3 & 0xff] ^ rk[2];
        uint32_t t3 = T.td[0][s3 >> 24] ^ T.td[1][(s2 >> 16) & 0xff] ^ T.td[2][(s1 >> 8) & 0xff] ^ T.td[3][s0 & 0xff] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return (static_cast<uint32_t>(T.inv[a >> 24]) << 24 | static_cast<uint32_t>(T.inv[(b >> 16) & 0xff]) << 16 |
                static_cast<uint32_t>(T.inv[(c >> 8) & 0xff]) << 8 | T.inv[d & 0xff]) ^
               k;
    };
    store32(out, last(s0, s3, s2, s1, rk[0]));
    store32(out + 4, last(s1, s0, s3, s2, rk[1]));
    store32(out + 8, last(s2, s1, s0, s3, rk[2]));
    store32(out + 12, last(s3, s2, s1, s0, rk[3]));
}

int gf_AesCbcDecrypt(const Gf_AesKey* key, unsigned char iv[16], unsigned char* destination,
                     const unsigned char* source, size_t n) {
    // 4 for missing pointers or a length that is not a whole number of blocks; n = 0 succeeds and
    // leaves iv as it was.
    if (!key || !iv || (n && (!destination || !source))) return 4;
    if (n % 16) return 4;
    unsigned char block[16], plain[16];
    for (size_t i = 0; i < n; i += 16) {
        // Copy the block out first: the destination may overlap it.
        std::memcpy(block, source + i, 16);
        gf_AesDecryptBlock(key, block, plain);
        xor16(destination + i, plain, iv);
        // The next block chains on this ciphertext block, which is why it was copied before
        // destination was written.
        std::memcpy(iv, block, 16);
    }
    return 0;
}

int gf_AesCbcEncrypt(const Gf_AesKey* key, unsigned char iv[16], unsigned char* destination,
                     const unsigned char* source, size_t n) {
    if (!key || !iv || (n && (!destination || !source))) return 4;
    if (n % 16) return 4;
    unsigned char block[16];
    for (size_t i = 0; i < n; i += 16) {
        xor16(block, source + i, iv);
        // Each source block is read before its destination block is written, so encrypting in
        // place works; iv ends as the last ciphertext block.
        gf_AesEncryptBlock(key, block, iv);
        std::memcpy(destination + i, iv, 16);
    }
    return 0;
}

int gf_AesInit(Gf_Aes* aes, const unsigned char* key, int length) {
    if (!aes) return 4;
    // Clearing the struct also clears ivSet, so encryption and decryption refuse to run until
    // gf_AesSetIv.
    std::memset(aes, 0, sizeof *aes);
    aes->blockSize = 16;
    return gf_AesSetKey(&aes->key, key, length);
}

void gf_AesSetIv(Gf_Aes* aes, const unsigned char iv[16]) {
    std::memcpy(aes->iv, iv, 16);
    aes->ivSet = 1;
}

int gf_AesDecrypt(Gf_Aes* aes, unsigned char* destination, const unsigned char* source, size_t n) {
    if (!aes || !aes->ivSet) return 4;
    return gf_AesCbcDecrypt(&aes->key, aes->iv, destination, source, n);
}

int gf_AesEncrypt(Gf_Aes* aes, unsigned char* destination, const unsigned char* source, size_t n) {
    if (!aes || !aes->ivSet) return 4;
    return gf_AesCbcEncrypt(&aes->key, aes->iv, destination, source, n);
}

Gf_Error* gf_AesRandomIv(unsigned char iv[16]) {
    size_t got = 0;
    while (got < 16) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // repeats until all 16 bytes are filled.
        ssize_t r = getrandom(iv + got, 16 - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return GF_ERROR("ioerror: getrandom: %s", std::strerror(errno));
        }
        got += static_cast<size_t>(r);
    }
    return nullptr;
}
