// AES block cipher (FIPS 197) with CBC chaining, for the AESV2 method of the standard security
// handler. Result codes: 0 success, 3 a key length that gives no valid round count, 4 a missing
// argument or a length that is not a whole number of blocks (nothing is done then).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"

struct Gf_AesKey {
    int rounds;            // 10, 12 or 14
    uint32_t enc[60];      // encryption round keys
    uint32_t dec[60];      // round keys of the equivalent inverse cipher
};

struct Gf_Aes {
    Gf_AesKey key;
    unsigned char iv[16];  // running chaining value
    int ivSet;
    int blockSize;         // always 16
};

// Key of 16, 24 or 32 bytes.
int gf_AesSetKey(Gf_AesKey* key, const unsigned char* bytes, int length);
void gf_AesEncryptBlock(const Gf_AesKey* key, const unsigned char in[16], unsigned char out[16]);
void gf_AesDecryptBlock(const Gf_AesKey* key, const unsigned char in[16], unsigned char out[16]);
// CBC over n bytes (a multiple of 16) with iv updated to the last ciphertext block. The
// destination may be the source itself, or lie up to one block before it (strings are
// decrypted in place over their leading IV).
int gf_AesCbcDecrypt(const Gf_AesKey* key, unsigned char iv[16], unsigned char* destination,
                     const unsigned char* source, size_t n);
int gf_AesCbcEncrypt(const Gf_AesKey* key, unsigned char iv[16], unsigned char* destination,
                     const unsigned char* source, size_t n);

// Context: key schedule, no IV yet, block size 16.
int gf_AesInit(Gf_Aes* aes, const unsigned char* key, int length);
void gf_AesSetIv(Gf_Aes* aes, const unsigned char iv[16]);
// Whole blocks with the context's running IV; 4 when no IV was set or n is not whole blocks.
int gf_AesDecrypt(Gf_Aes* aes, unsigned char* destination, const unsigned char* source, size_t n);
int gf_AesEncrypt(Gf_Aes* aes, unsigned char* destination, const unsigned char* source, size_t n);

// A fresh initialisation vector from the operating system's random source. The process-wide
// rand() is reseeded from the clock by every new document, so it must never supply these.
Gf_Error* gf_AesRandomIv(unsigned char iv[16]);
