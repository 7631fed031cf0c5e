#include <algorithm>
#include <cstring>

#include "file/aes.h"
#include "filters/filt_crypt.h"

// Output goes straight into the output buffer while it has room for whole blocks. A block that
// does not fit (a nearly full or very small output buffer) is finished into `stash` and handed
// out piecewise, so the filter moves forward with any output room and never waits for 16 free
// bytes that its driver may never provide. The decrypting side also keeps the last whole input
// block unread until it knows whether the input ends there, because only that block carries
// the padding.

namespace {

struct AesFilter : Gf_Filter {
    Gf_Aes aes;
    int encrypt;
    unsigned char ivBuffer[16];  // IV bytes collected from the input (decrypting)
    int ivCount;
    unsigned char stash[16];     // finished output waiting for room
    int stashPos;
    int stashLen;
    int finished;                // no more output after the stash
};

void dropAes(Gf_Filter* f) {
    auto* a = static_cast<AesFilter*>(f);
    std::memset(&a->aes, 0, sizeof a->aes);
    std::memset(a->stash, 0, sizeof a->stash);
}

// Copies what fits of the stash; true when it is empty afterwards.
bool flushStash(AesFilter* f, Gf_Buffer* out) {
    size_t n = std::min(static_cast<size_t>(f->stashLen - f->stashPos), out->room());
    std::memcpy(out->wp, f->stash + f->stashPos, n);
    out->wp += n;
    f->stashPos += static_cast<int>(n);
    if (f->stashPos < f->stashLen) return false;
    f->stashPos = f->stashLen = 0;
    return true;
}

// The standard's padding: 1 to 16 bytes each holding their count. A last byte outside that
// range is not padding, so the block is kept whole rather than cut by a nonsense count.
int unpaddedLength(const unsigned char block[16]) {
    int pad = block[15];
    return (pad >= 1 && pad <= 16) ? 16 - pad : 16;
}

Gf_Error* processDecrypt(AesFilter* f, Gf_Buffer* in, Gf_Buffer* out) {
    for (;;) {
        if (f->stashLen && !flushStash(f, out)) return gf_ioNeedOut;
        if (f->finished) return gf_ioDone;
        if (f->ivCount < 16) {
            size_t n = std::min(in->available(), static_cast<size_t>(16 - f->ivCount));
            std::memcpy(f->ivBuffer + f->ivCount, in->rp, n);
            in->rp += n;
            f->ivCount += static_cast<int>(n);
            if (f->ivCount < 16) {
                if (!in->eof) return gf_ioNeedIn;
                // Data shorter than its IV holds no text.
                f->finished = 1;
                continue;
            }
            gf_AesSetIv(&f->aes, f->ivBuffer);
        }
        size_t avail = in->available();
        if (avail < 16) {
            if (!in->eof) return gf_ioNeedIn;
            // A partial block at the end cannot be decrypted: drop it and end the data.
            in->rp += avail;
            f->finished = 1;
            continue;
        }
        size_t blocks = avail / 16;
        bool lastIsFinal = in->eof && avail % 16 == 0;
        // Without the end flag, a whole number of blocks may end right here: keep the last one.
        if (!in->eof && avail % 16 == 0) blocks--;
        if (blocks == 0) return gf_ioNeedIn;
        size_t room = out->room();
        if (room == 0) return gf_ioNeedOut;
        size_t direct = std::min(blocks, room / 16);
        // The final block always goes through the stash, where its padding is cut.
        if (lastIsFinal && direct == blocks) direct--;
        if (direct) {
            gf_AesDecrypt(&f->aes, out->wp, in->rp, direct * 16);
            in->rp += direct * 16;
            out->wp += direct * 16;
            continue;
        }
        gf_AesDecrypt(&f->aes, f->stash, in->rp, 16);
        in->rp += 16;
        f->stashPos = 0;
        f->stashLen = 16;
        if (lastIsFinal && blocks == 1) {
            f->stashLen = unpaddedLength(f->stash);
            f->finished = 1;
        }
    }
}

Gf_Error* processEncrypt(AesFilter* f, Gf_Buffer* in, Gf_Buffer* out) {
    for (;;) {
        if (f->stashLen && !flushStash(f, out)) return gf_ioNeedOut;
        if (f->finished) return gf_ioDone;
        size_t avail = in->available();
        if (avail < 16) {
            if (!in->eof) return gf_ioNeedIn;
            // Always pad, even a whole number of blocks, so that a reader can cut it again.
            unsigned char block[16];
            unsigned char pad = static_cast<unsigned char>(16 - avail);
            std::memcpy(block, in->rp, avail);
            std::memset(block + avail, pad, pad);
            in->rp += avail;
            gf_AesEncrypt(&f->aes, f->stash, block, 16);
            f->stashPos = 0;
            f->stashLen = 16;
            f->finished = 1;
            continue;
        }
        size_t room = out->room();
        if (room == 0) return gf_ioNeedOut;
        size_t blocks = std::min(avail / 16, room / 16);
        if (blocks) {
            gf_AesEncrypt(&f->aes, out->wp, in->rp, blocks * 16);
            in->rp += blocks * 16;
            out->wp += blocks * 16;
            continue;
        }
        gf_AesEncrypt(&f->aes, f->stash, in->rp, 16);
        in->rp += 16;
        f->stashPos = 0;
        f->stashLen = 16;
    }
}

}  // namespace

Gf_Error* gf_NewAESFilter(Gf_Filter** out, const unsigned char* key, int length, int direction) {
    *out = nullptr;
    if (!key || (length != 16 && length != 24 && length != 32))
        return GF_ERROR("invalid crypt key length: %d", length);
    AesFilter* f = nullptr;
    Gf_Error* e = gf_NewFilterRecord(&f, "AESFilter", Gf_ProcessAESFilter, dropAes);
    if (e) return e;
    gf_AesInit(&f->aes, key, length);
    f->encrypt = direction == GF_CRYPT_ENCRYPT;
    if (f->encrypt) {
        // The IV leads the output: it goes out through the stash like any other block.
        unsigned char iv[16];
        e = gf_AesRandomIv(iv);
        if (e) {
            gf_DropFilter(f);
            return e;
        }
        gf_AesSetIv(&f->aes, iv);
        std::memcpy(f->stash, iv, 16);
        f->stashLen = 16;
    }
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessAESFilter(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<AesFilter*>(filter);
    return f->encrypt ? processEncrypt(f, in, out) : processDecrypt(f, in, out);
}
