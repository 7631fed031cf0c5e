/*
 * Keys and runs the RC4 stream cipher. Initialisation shuffles a 256-entry permutation with the
 * key, and each crypt call walks two indices through it, swapping entries and XORing one selected
 * entry into each byte. The indices are stored back, so successive calls on one context continue a
 * single keystream.
 */
#include "file/arc4.h"

int gf_Arc4Init(Gf_Arc4* arc4, const unsigned char* key, size_t length) {
    for (int i = 0; i < 256; i++) arc4->state[i] = static_cast<unsigned char>(i);
    arc4->x = 0;
    arc4->y = 0;
    if (!key || length == 0 || length > 256) return 4;
    unsigned char j = 0;
    size_t k = 0;
    for (int i = 0; i < 256; i++) {
        unsigned char t = arc4->state[i];
        j = static_cast<unsigned char>(j + t + key[k]);
        arc4->state[i] = arc4->state[j];
        arc4->state[j] = t;
        // The key repeats cyclically over the 256 steps, so a 5-byte key is used 51 whole times
        // plus one more byte.
        if (++k == length) k = 0;
    }
    return 0;
}

void gf_Arc4Crypt(Gf_Arc4* arc4, unsigned char* destination, const unsigned char* source, size_t n) {
    unsigned char x = arc4->x, y = arc4->y;
    unsigned char* s = arc4->state;
    for (size_t i = 0; i < n; i++) {
        x = static_cast<unsigned char>(x + 1);
        unsigned char a = s[x];
        y = static_cast<unsigned char>(y + a);
        unsigned char b = s[y];
        s[x] = b;
        s[y] = a;
        destination[i] = source[i] ^ s[static_cast<unsigned char>(a + b)];
    }
    arc4->x = x;
    arc4->y = y;
}
