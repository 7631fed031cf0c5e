/*
 * Computes MD5 digests incrementally. gf_Md5Init loads the starting state. gf_Md5Update buffers
 * input and passes each full 64-byte block to gf_Md5Transform. gf_Md5Final pads the message,
 * appends its bit length and writes the state out as the digest. The bits field is the only record
 * of how many bytes wait in buffer, so Init must come before any Update.
 */
#include "file/md5.h"

#include <cstring>

namespace {

// Callers pass shifts from kShift only, which range from 4 to 23, so neither shift ever reaches
// 32.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads four bytes as a little-endian word; store32 below writes the same order back.
inline uint32_t load32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void store32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Per-step shift amounts and the sine-derived constants of RFC 1321, section 3.4.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

void gf_Md5Transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++) x[i] = load32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; i++) {
        uint32_t f;
        int g;
        // Each sixteen-step round has its own mixing function and word order; in the second round,
        // step 17 reads word (5*17+1)&15 = 6.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // Rotates the four registers so the new value lands in b and the old d becomes a.
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = t;
    }
    // Adds the block's result onto the incoming state instead of replacing it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void gf_Md5Init(Gf_Md5* md5) {
    md5->state[0] = 0x67452301;
    md5->state[1] = 0xefcdab89;
    md5->state[2] = 0x98badcfe;
    md5->state[3] = 0x10325476;
    md5->bits = 0;
}

void gf_Md5Update(Gf_Md5* md5, const unsigned char* input, size_t length) {
    if (length == 0) return;
    // The buffered byte count comes from the bit count, read before that count grows: 600 bits is
    // 75 bytes, which leaves 11 in buffer.
    size_t have = static_cast<size_t>((md5->bits >> 3) & 63);
    md5->bits += static_cast<uint64_t>(length) << 3;
    if (have) {
        size_t take = 64 - have;
        if (take > length) take = length;
        std::memcpy(md5->buffer + have, input, take);
        input += take;
        length -= take;
        // With 10 bytes buffered and 5 added, the block is still short, so nothing is hashed yet.
        if (have + take < 64) return;
        gf_Md5Transform(md5->state, md5->buffer);
    }
    // Full blocks are hashed straight from input without copying; only the remainder under 64
    // bytes is kept in buffer.
    for (; length >= 64; input += 64, length -= 64) gf_Md5Transform(md5->state, input);
    if (length) std::memcpy(md5->buffer, input, length);
}

void gf_Md5Final(Gf_Md5* md5, unsigned char digest[16]) {
    unsigned char tail[72] = {0x80};
    // The length is captured before padding because the Update calls below advance bits. With 20
    // bytes buffered, pad is 36 and the buffer reaches 56. With 60 buffered, pad is 60 and it
    // reaches 120, so the length closes a second block. The largest pad is 64, which fits in tail.
    uint64_t bits = md5->bits;
    size_t have = static_cast<size_t>((bits >> 3) & 63);
    // Pad with 0x80 and zeros to 56 bytes modulo 64, then append the bit length.
    size_t pad = (have < 56) ? 56 - have : 120 - have;
    unsigned char length[8];
    for (int i = 0; i < 8; i++) length[i] = static_cast<unsigned char>(bits >> (8 * i));
    gf_Md5Update(md5, tail, pad);
    gf_Md5Update(md5, length, 8);
    for (int i = 0; i < 4; i++) store32(digest + 4 * i, md5->state[i]);
    // Clears state and buffer as well, so the context needs gf_Md5Init before it is used again.
    std::memset(md5, 0, sizeof *md5);
}
