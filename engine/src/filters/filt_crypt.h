// The crypt filters of encrypted streams: "ARC4Filter" (RC4, its own inverse) and
// "AESFilter" (AES-CBC with the IV in front of the data and standard padding at the end).
#pragma once

#include "filters/filter.h"

enum Gf_CryptDirection { GF_CRYPT_DECRYPT = 0, GF_CRYPT_ENCRYPT = 1 };

// key of length 1 to 16 bytes (an object key); any other length is refused.
Gf_Error* gf_NewARC4Filter(Gf_Filter** out, const unsigned char* key, int length);
Gf_Error* Gf_ProcessARC4Filter(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);

// key of 16, 24 or 32 bytes. Decrypting takes the IV from the first 16 input bytes; encrypting
// draws a fresh IV from the operating system and writes it first.
Gf_Error* gf_NewAESFilter(Gf_Filter** out, const unsigned char* key, int length, int direction);
Gf_Error* Gf_ProcessAESFilter(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
