// The RC4 stream cipher of the standard security handler (methods V1 and V2).
#pragma once

#include <cstddef>

struct Gf_Arc4 {
    unsigned char state[256];
    unsigned char x;
    unsigned char y;
};

// Keys the cipher with length bytes (1 to 256). Returns 0; returns 4 and leaves the state
// unkeyed (identity permutation) for a missing key or a length outside that range, which
// callers refuse before they get here.
int gf_Arc4Init(Gf_Arc4* arc4, const unsigned char* key, size_t length);
// Encrypts or decrypts n bytes; destination and source may be the same buffer.
void gf_Arc4Crypt(Gf_Arc4* arc4, unsigned char* destination, const unsigned char* source, size_t n);
