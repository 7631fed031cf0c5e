// MD5 message digest (RFC 1321). Used for the file and object keys of the standard security
// handler, never as a security primitive of its own.
#pragma once

#include <cstddef>
#include <cstdint>

struct Gf_Md5 {
    uint32_t state[4];
    uint64_t bits;           // message length so far, in bits
    unsigned char buffer[64];  // partial block waiting for the next update
};

void gf_Md5Init(Gf_Md5* md5);
void gf_Md5Update(Gf_Md5* md5, const unsigned char* input, size_t length);
// Writes the 16-byte digest and wipes the context.
void gf_Md5Final(Gf_Md5* md5, unsigned char digest[16]);
// One compression step over a 64-byte block.
void gf_Md5Transform(uint32_t state[4], const unsigned char block[64]);
