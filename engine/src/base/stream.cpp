/*
 * Implements the engine's byte streams, each working through one Gf_Buffer read at rp and written
 * at wp between base and end. Input streams refill through makeData, which returns a byte count, 0
 * at the end or when a step produced nothing yet, and -1 once fail() has stored the error and set
 * state Failed. Filter streams run gf_Process between their own buffer and their source's or
 * sink's buffer, treating gf_ioNeedIn and gf_ioNeedOut as requests to refill or to drain. Output
 * streams gather writes and push them out in flush. close() hands back the stored error through
 * takeError, while destructors drop it.
 */
#include "base/stream.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/wide.h"
#include "filters/filter.h"

namespace {

// Buffer size for filter streams, and readAll's first block when the hint gives none.
const int kDefaultSize = 8192;
// The first read after a seek elsewhere in the file: an object or two, not the stream data that
// often follows them.
const int kJumpRead = 2048;

// Constructors cannot return a Gf_Error, so a failed allocation becomes an exception; oomText,
// when given, replaces the error's message.
Gf_Buffer* newBufferOrThrow(int size, const char* oomText) {
    Gf_Buffer* b = nullptr;
    Gf_Error* e = gf_NewBuffer(&b, size);
    if (e) throw std::runtime_error(oomText ? oomText : e->message);
    return b;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Gf_Stream

Gf_Stream::~Gf_Stream() {
    if (buffer) gf_DropBuffer(buffer);
}

// Reference counted: the last release warns about an error nobody took, then deletes the stream.
void Gf_Stream::release() {
    if (--refs > 0) return;
    if (pendingError) gf_Warn("unhandled %s", pendingError->message);
    delete this;
}

// The caller now owns the error, and release() will no longer warn about it.
Gf_Error* Gf_Stream::takeError() {
    Gf_Error* e = pendingError;
    pendingError = nullptr;
    return e;
}

// Returns -1 so callers can write "return fail(e)"; e may be null when the real error stays in
// another stream.
int Gf_Stream::fail(Gf_Error* e) {
    state = Failed;
    pendingError = e;
    return -1;
}

// Moving unread bytes down to base is preferred; the buffer grows only when it is full of unread
// data.
Gf_Error* Gf_Stream::makeRoom(Gf_Buffer* b) {
    if (b->rp > b->base) {
        gf_CompactBuffer(b);
        return nullptr;
    }
    return gf_GrowBuffer(b);
}

// Refills an empty buffer first; -1 means the end was reached or the refill failed.
int Gf_Stream::readByteSlow(bool consume) {
    if (buffer->rp >= buffer->wp) {
        if (makeData() <= 0 && buffer->rp >= buffer->wp) return -1;
        // makeData may return 0 having produced bytes (a filter that filled its output)
        if (buffer->rp >= buffer->wp) return -1;
    }
    return consume ? *buffer->rp++ : *buffer->rp;
}

// Accepts CR, LF or CRLF as the line end and trims trailing spaces and tabs. Returns the length
// without the NUL: "abc \r\n" gives "abc" and 3. With size 0 nothing is written.
int Gf_Stream::readLine(char* out, int size) {
    int n = 0;
    for (;;) {
        int c = peekByte();
        if (c < 0) break;
        if (c == '\r') {
            readByte();
            if (peekByte() == '\n') readByte();
            break;
        }
        if (c == '\n') {
            readByte();
            break;
        }
        if (n >= size - 1) break;  // the rest of a long line stays unread
        out[n++] = static_cast<char>(readByte());
    }
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t')) n--;
    if (size >= 1) out[n] = 0;
    return n;
}

// Copies up to n bytes, refilling as needed; a short count means the end, and -1 means failure
// even if some bytes were already copied.
int Gf_Stream::read(void* out, int n) {
    auto* dst = static_cast<unsigned char*>(out);
    int total = 0;
    while (total < n) {
        if (buffer->rp >= buffer->wp) {
            int r = makeData();
            if (r < 0) return -1;
            if (buffer->rp >= buffer->wp) {
                // Stops when the buffer reports its end or the stream has left Ready.
                if (r == 0 && (buffer->eof || state != Ready)) break;
                if (r == 0) {
                    // A filter may need several refills before it produces anything; stop
                    // only when the buffer reports its end.
                    continue;
                }
            }
        }
        int avail = static_cast<int>(buffer->wp - buffer->rp);
        int take = avail < n - total ? avail : n - total;
        std::memcpy(dst + total, buffer->rp, static_cast<size_t>(take));
        buffer->rp += take;
        total += take;
    }
    return total;
}

int Gf_Stream::readAll(Gf_Buffer** out, int hint) {
    *out = nullptr;
    // The first block is the hint rounded up to even: 100 gives 102, 0 gives 2; kDefaultSize is
    // used only when hint/2+1 is not positive.
    long long block = 2LL * (hint / 2 + 1);
    if (hint / 2 + 1 <= 0) block = kDefaultSize;
    size_t cap = static_cast<size_t>(block);
    size_t len = 0;
    unsigned char* data = static_cast<unsigned char*>(std::malloc(cap));
    if (!data) return -1;
    for (;;) {
        size_t want = cap - len;
        // read() takes an int count.
        if (want > static_cast<size_t>(INT32_MAX)) want = INT32_MAX;
        int r = read(data + len, static_cast<int>(want));
        if (r < 0) {
            std::free(data);
            return -1;
        }
        len += static_cast<size_t>(r);
        // A short read means the stream has ended.
        if (static_cast<size_t>(r) < want) break;
        // Each time the buffer fills, capacity grows by twice the block and the block doubles:
        // 102, then 306, then 714.
        size_t newCap = cap + 2 * block;
        block *= 2;
        if (newCap > static_cast<size_t>(INT32_MAX)) {
            std::free(data);
            return -1;
        }
        auto* bigger = static_cast<unsigned char*>(std::realloc(data, newCap));
        if (!bigger) {
            std::free(data);
            return -1;
        }
        data = bigger;
        cap = newCap;
    }
    // More than 1024 spare bytes are trimmed off; a failed trim keeps the larger block.
    if (cap - len > 1024) {
        if (len == 0) {
            std::free(data);
            data = nullptr;
        } else {
            auto* exact = static_cast<unsigned char*>(std::realloc(data, len));
            if (exact) data = exact;
        }
    }
    Gf_Buffer* b = static_cast<Gf_Buffer*>(std::malloc(sizeof(Gf_Buffer)));
    if (!b) {
        std::free(data);
        return -1;
    }
    // An empty result still gets a one-byte allocation, so base is never null.
    if (!data) data = static_cast<unsigned char*>(std::malloc(1));
    if (!data) {
        std::free(b);
        return -1;
    }
    // Built directly rather than through gf_NewBuffer so it can adopt the existing block; eof
    // marks the content as complete.
    b->refs = 1;
    b->ownsMemory = 1;
    b->base = b->rp = data;
    b->wp = b->end = data + len;
    b->eof = 1;
    *out = b;
    return static_cast<int>(len);
}

// Reads at most n bytes into a new buffer of that size; a negative n counts as 0, and end is set
// to the last byte read.
int Gf_Stream::readBuffer(Gf_Buffer** out, int n) {
    *out = nullptr;
    if (n < 0) n = 0;
    Gf_Buffer* b = nullptr;
    if (gf_NewBuffer(&b, n)) return -1;
    int r = read(b->base, n);
    if (r < 0) {
        gf_DropBuffer(b);
        return -1;
    }
    b->wp = b->end = b->base + r;
    b->eof = 1;
    *out = b;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Output streams

int Gf_OutputStream::write(const void* data, int length) {
    // A finished stream takes no more bytes and reports 0; a failed one reports -1.
    if (state == Finished) return 0;
    if (state == Failed) return -1;
    const auto* src = static_cast<const unsigned char*>(data);
    int done = 0;
    while (done < length) {
        if (buffer->wp >= buffer->end) {
            if (flush() < 0) return -1;
            // A flush that finished the stream stops the write with a partial count.
            if (state != Ready) return done;
            if (buffer->wp >= buffer->end) {
                // Nothing moved: make room ourselves rather than spin.
                if (Gf_Error* e = makeRoom(buffer)) return fail(e);
            }
        }
        int room = static_cast<int>(buffer->end - buffer->wp);
        int take = room < length - done ? room : length - done;
        std::memcpy(buffer->wp, src + done, static_cast<size_t>(take));
        buffer->wp += take;
        done += take;
    }
    // Each byte was copied, so the full length is reported.
    return length;
}

int Gf_OutputStream::writeString(const char* text) { return write(text, static_cast<int>(std::strlen(text))); }

int Gf_OutputStream::printf(const char* format, ...) {
    // Most messages fit in the stack buffer; longer ones are formatted a second time into a heap
    // block of n+1 bytes.
    char local[1024];
    va_list args, copy;
    va_start(args, format);
    // The first vsnprintf uses up args, so the second pass needs its own copy.
    va_copy(copy, args);
    int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    int result;
    if (n < 0) {
        result = -1;
    } else if (n < static_cast<int>(sizeof local)) {
        result = write(local, n);
    } else {
        std::unique_ptr<char[]> heap(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
        if (!heap) {
            result = -1;
        } else {
            std::vsnprintf(heap.get(), static_cast<size_t>(n) + 1, format, copy);
            result = write(heap.get(), n);
        }
    }
    va_end(copy);
    return result;
}

Gf_Error* Gf_OutputStream::close() {
    closed_ = true;
    // eof is set before the flush so it works as the final one.
    buffer->eof = 1;
    if (flush() < 0) return pendingError ? takeError() : GF_ERROR("ioerror: flush failed");
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Gf_FileInputStream

Gf_FileInputStream::Gf_FileInputStream(const char* path) { open(path); }

// The wide path is converted to UTF-8 for the POSIX open.
Gf_FileInputStream::Gf_FileInputStream(const wchar_t* path) { open(gf_WideToUtf8(path).c_str()); }

void Gf_FileInputStream::open(const char* path) {
    // Throws on failure; the buffer is dropped and nulled first so the destructor does not drop it
    // again.
    buffer = newBufferOrThrow(kBufferSize, "Out of memory.");
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        gf_DropBuffer(buffer);
        buffer = nullptr;
        throw std::runtime_error("File opening failed.");
    }
}

Gf_FileInputStream::~Gf_FileInputStream() {
    if (fd_ >= 0) ::close(fd_);
}

// filePos_ is the file offset just past wp, so unread bytes are subtracted: 4096 with 100 unread
// gives 3996.
int64_t Gf_FileInputStream::tell() {
    if (state == Failed) return -1;
    return filePos_ - static_cast<int64_t>(buffer->wp - buffer->rp);
}

// whence 0, 1 and 2 act like SEEK_SET, SEEK_CUR and SEEK_END.
int64_t Gf_FileInputStream::seek(int64_t offset, int whence) {
    if (state == Failed) return -1;
    int64_t target = offset;
    if (whence == 1) {
        target += tell();
    } else if (whence == 2) {
        int64_t length = fileLength();
        if (length < 0) return fail(GF_ERROR("ioerror: fseek"));
        target += length;
    }
    if (target < 0) return fail(GF_ERROR("ioerror: fseek"));
    buffer->eof = 0;
    int64_t held = buffer->wp - buffer->base;
    // A target inside the bytes already held only moves rp: with filePos_ 4096 and 4096 bytes
    // held, any target from 0 to 4096 needs no read.
    if (target <= filePos_ && target >= filePos_ - held) {
        buffer->rp = buffer->wp - (filePos_ - target);
        return target;
    }
    buffer->rp = buffer->wp = buffer->base;
    filePos_ = target;
    // A jump elsewhere starts over with a small read.
    readSize_ = kJumpRead;
    return target;
}

// pread at filePos_ leaves the descriptor's own offset unused. The read size starts at kJumpRead
// and doubles while below kBufferSize; a zero-byte read marks the end.
int Gf_FileInputStream::makeData() {
    if (state == Failed) return -1;
    if (buffer->eof) return 0;
    size_t want = static_cast<size_t>(readSize_);
    if (buffer->room() < want) {
        gf_CompactBuffer(buffer);
        // Growing is only needed when compaction freed nothing.
        if (buffer->wp >= buffer->end && gf_GrowBuffer(buffer)) return fail(gf_outOfMemory);
        if (buffer->room() < want) want = buffer->room();
    }
    ssize_t n;
    do {
        n = ::pread(fd_, buffer->wp, want, static_cast<off_t>(filePos_));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail(GF_ERROR("ioerror: fread"));
    if (n == 0) buffer->eof = 1;
    buffer->wp += n;
    filePos_ += n;
    // Reading on where the last block ended: the reader is going through a run of data.
    if (readSize_ < kBufferSize) readSize_ *= 2;
    return static_cast<int>(n);
}

// Discards buffered bytes and keeps the logical position, so the next read goes back to the file.
void Gf_FileInputStream::dropReadAhead() {
    if (state == Failed) return;
    filePos_ = tell();
    buffer->rp = buffer->wp = buffer->base;
    buffer->eof = 0;
    readSize_ = kJumpRead;
}

// The size comes from fstat; -1 if fstat fails.
int64_t Gf_FileInputStream::fileLength() {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

// ---------------------------------------------------------------------------------------------
// Gf_BufferInputStream

Gf_BufferInputStream::Gf_BufferInputStream(const void* data, int length) {
    // eof is set because the whole content is in the buffer from the start.
    Gf_Error* e = gf_NewBufferWithData(&buffer, static_cast<unsigned char*>(const_cast<void*>(data)), length);
    if (e) throw std::runtime_error(e->message);
    buffer->eof = 1;
}

Gf_BufferInputStream::Gf_BufferInputStream(Gf_Buffer* buf) {
    // Shares the caller's buffer and reads it from the beginning.
    buffer = gf_KeepBuffer(buf);
    buffer->rp = buffer->base;
    buffer->eof = 1;
}

int64_t Gf_BufferInputStream::tell() {
    if (state == Failed) return -1;
    return buffer->rp - buffer->base;
}

// Never fails: the target is clamped to 0..written length, so seek(-5, 0) gives 0.
int64_t Gf_BufferInputStream::seek(int64_t offset, int whence) {
    if (state == Failed) return -1;
    int64_t base = whence == 1 ? (buffer->rp - buffer->base) : whence == 2 ? (buffer->wp - buffer->base) : 0;
    int64_t target = base + offset;
    int64_t limit = buffer->wp - buffer->base;
    if (target < 0) target = 0;
    if (target > limit) target = limit;
    buffer->rp = buffer->base + target;
    return target;
}

// ---------------------------------------------------------------------------------------------
// Gf_FilterInputStream

Gf_FilterInputStream::Gf_FilterInputStream(Gf_Filter* filter, Gf_Stream* source, int size)
    : filter_(filter), source_(source) {
    // Keeps references on the filter and the source; the destructor drops them.
    buffer = newBufferOrThrow(size > 0 ? size : kDefaultSize, nullptr);
    gf_KeepFilter(filter_);
    source_->keep();
}

Gf_FilterInputStream::~Gf_FilterInputStream() {
    gf_DropFilter(filter_);
    source_->release();
}

int64_t Gf_FilterInputStream::tell() {
    if (state == Failed) return -1;
    // filter_->count less the bytes still unread in the buffer.
    return static_cast<int64_t>(filter_->count) - static_cast<int64_t>(buffer->wp - buffer->rp);
}

// Forward only, by decoding and discarding; seeking from the end fails with no error record, and
// reaching the end early returns the shorter position.
int64_t Gf_FilterInputStream::seek(int64_t offset, int whence) {
    if (state == Failed) return -1;
    if (whence == 2) return fail(nullptr);
    if (whence == 1) {
        offset += tell();
    }
    buffer->eof = 0;
    int64_t here = tell();
    if (offset < here) return fail(GF_ERROR("ioerror: cannot seek back in filter"));
    while (here < offset) {
        if (buffer->rp >= buffer->wp) {
            int r = makeData();
            if (r < 0) return -1;
            if (buffer->rp >= buffer->wp && buffer->eof) break;
            continue;
        }
        int64_t skip = offset - here;
        int64_t avail = buffer->wp - buffer->rp;
        if (skip > avail) skip = avail;
        buffer->rp += skip;
        here += skip;
    }
    return here;
}

// Returns 0 as soon as a step produced bytes and then asked for input or room, so the reader uses
// them before the filter runs on; read() therefore keeps calling while it gets 0 and the buffer is
// not at its end.
int Gf_FilterInputStream::makeData() {
    if (state == Failed) return -1;
    if (buffer->eof) return 0;
    gf_CompactBuffer(buffer);
    if (buffer->wp >= buffer->end) {
        if (Gf_Error* e = gf_GrowBuffer(buffer)) return fail(e);
    }
    bool producedAny = false;
    Gf_Buffer* in = source_->buffer;
    for (;;) {
        Gf_Error* e = gf_Process(filter_, in, buffer);
        if (filter_->produced) producedAny = true;
        if (e == gf_ioNeedIn) {
            if (producedAny) return 0;
            // The source keeps its own error; this stream fails without one.
            if (source_->makeData() < 0) return fail(nullptr);
            continue;
        }
        if (e == gf_ioNeedOut) {
            if (producedAny) return 0;
            if (Gf_Error* g = makeRoom(buffer)) return fail(g);
            continue;
        }
        if (e == gf_ioDone || e == nullptr) return 0;
        return fail(e);
    }
}

// ---------------------------------------------------------------------------------------------
// Gf_BufferOutputStream

Gf_BufferOutputStream::Gf_BufferOutputStream(Gf_Buffer* buf) { buffer = gf_KeepBuffer(buf); }

// Marks the shared buffer complete for whoever still holds it.
Gf_BufferOutputStream::~Gf_BufferOutputStream() { buffer->eof = 1; }

int64_t Gf_BufferOutputStream::tell() {
    if (state == Failed) return -1;
    return buffer->wp - buffer->base;
}

// Bytes stay in the buffer; flushing only grows it when full, unless it is already marked
// complete.
int Gf_BufferOutputStream::flush() {
    if (state == Failed) return -1;
    if (state == Finished) return 0;
    if (!buffer->eof && buffer->wp >= buffer->end) {
        if (Gf_Error* e = gf_GrowBuffer(buffer)) return fail(e);
    }
    return 0;
}

Gf_Error* Gf_BufferOutputStream::close() {
    closed_ = true;
    buffer->eof = 1;
    return state == Failed ? (pendingError ? takeError() : GF_ERROR("ioerror: buffer write failed")) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Gf_FilterOutputStream

Gf_FilterOutputStream::Gf_FilterOutputStream(Gf_Filter* filter, Gf_OutputStream* sink)
    : filter_(filter), sink_(sink) {
    // References on the filter and the sink are dropped in the destructor.
    buffer = newBufferOrThrow(kDefaultSize, nullptr);
    gf_KeepFilter(filter_);
    sink_->keep();
}

Gf_FilterOutputStream::~Gf_FilterOutputStream() {
    // Without an earlier close, the remaining data is still pushed through the filter.
    if (!closed_) {
        buffer->eof = 1;
        flushInternal(true);
        if (pendingError) takeError();  // a destructor stays quiet; close() reports
    }
    gf_DropFilter(filter_);
    sink_->release();
}

int64_t Gf_FilterOutputStream::tell() {
    if (state == Failed) return -1;
    // filter_->count plus the bytes waiting in the buffer.
    return static_cast<int64_t>(filter_->count) + static_cast<int64_t>(buffer->wp - buffer->rp);
}

// Once eof is set, every flush is a closing one.
int Gf_FilterOutputStream::flush() { return flushInternal(buffer->eof != 0); }

// A plain flush returns after one step that wants more input or has drained the sink; a closing
// flush loops until the filter reports done.
int Gf_FilterOutputStream::flushInternal(bool closing) {
    if (state == Finished) return 0;
    if (state == Failed) return -1;
    Gf_Buffer* out = sink_->buffer;
    // A closing flush runs until the filter reports the end; bound the loop so a filter that
    // breaks the step protocol cannot hang the writer.
    for (long guard = 0; guard < (1L << 30); ++guard) {
        Gf_Error* e = gf_Process(filter_, buffer, out);
        if (e == gf_ioNeedIn) {
            // After 64 steps with the input empty and the filter neither consuming nor producing,
            // the closing flush gives up.
            if (closing && buffer->rp >= buffer->wp && !filter_->produced && !filter_->consumed && guard > 64)
                return fail(GF_ERROR("ioerror: filter did not finish"));
            if (buffer->wp >= buffer->end) {
                if (Gf_Error* g = makeRoom(buffer)) return fail(g);
            }
            if (!closing) return 0;
        } else if (e == gf_ioNeedOut) {
            // The sink's own error is taken over, so it is reported once, here.
            if (sink_->flush() < 0) {
                Gf_Error* se = sink_->takeError();
                return fail(se ? se : GF_ERROR("ioerror: write failed"));
            }
            if (!closing) return 0;
        } else if (e == gf_ioDone || e == nullptr) {
            // Later writes to this stream return 0.
            state = Finished;
            // The filter marked the sink's buffer complete; the sink keeps accepting bytes.
            out->eof = 0;
            return 0;
        } else {
            return fail(e);
        }
    }
    return fail(GF_ERROR("ioerror: filter did not finish"));
}

Gf_Error* Gf_FilterOutputStream::close() {
    // A second close does nothing.
    if (closed_) return nullptr;
    closed_ = true;
    buffer->eof = 1;
    if (flushInternal(true) < 0) return pendingError ? takeError() : GF_ERROR("ioerror: filter flush failed");
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Gf_FileOutputStream

Gf_FileOutputStream::Gf_FileOutputStream(const char* path, bool append) { open(path, append); }

Gf_FileOutputStream::Gf_FileOutputStream(const wchar_t* path, bool append) {
    open(gf_WideToUtf8(path).c_str(), append);
}

void Gf_FileOutputStream::open(const char* path, bool append) {
    buffer = newBufferOrThrow(kBufferSize, nullptr);
    // Truncates unless appending; 0666 is reduced by the process umask.
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
    if (fd_ < 0) {
        std::string msg = GF_ERROR("ioerror: open '%s' failed", path)->message;
        gf_DropBuffer(buffer);
        buffer = nullptr;
        throw std::runtime_error(msg);
    }
    if (append) {
        // The end offset is needed so tell() starts there.
        off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end < 0) {
            ::close(fd_);
            fd_ = -1;
            gf_DropBuffer(buffer);
            buffer = nullptr;
            throw std::runtime_error(GF_ERROR("ioerror: fseek")->message);
        }
        filePos_ = end;
    }
}

Gf_FileOutputStream::~Gf_FileOutputStream() {
    if (fd_ >= 0) {
        buffer->eof = 1;
        // The flush result is ignored here.
        flush();
        ::close(fd_);
        if (pendingError) takeError();  // close() is where failures are reported
    }
}

int64_t Gf_FileOutputStream::tell() {
    if (state == Failed) return -1;
    // File offset plus bytes not yet written.
    return filePos_ + static_cast<int64_t>(buffer->wp - buffer->rp);
}

// Moves the descriptor itself, resets the buffer to empty and clears the end mark.
int64_t Gf_FileOutputStream::seek(int64_t offset, int whence) {
    if (state == Failed) return -1;
    off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence == 2 ? SEEK_END : whence == 1 ? SEEK_CUR : SEEK_SET);
    if (pos < 0) return fail(GF_ERROR("ioerror: fseek"));
    buffer->rp = buffer->wp = buffer->base;
    buffer->eof = 0;
    filePos_ = pos;
    return pos;
}

// Loops over partial writes and retries EINTR; a write of 0 bytes counts as failure so the loop
// cannot spin.
int Gf_FileOutputStream::writeOut(const unsigned char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd_, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(GF_ERROR("ioerror: fwrite"));
        data += n;
        length -= static_cast<size_t>(n);
        filePos_ += n;
    }
    return 0;
}

int Gf_FileOutputStream::flush() {
    if (state == Failed) return -1;
    if (fd_ < 0) return -1;
    if (buffer->rp < buffer->wp) {
        if (writeOut(buffer->rp, buffer->available()) < 0) return -1;
    }
    // Emptied only after every byte reached the file.
    buffer->rp = buffer->wp = buffer->base;
    return 0;
}

int Gf_FileOutputStream::write(const void* data, int length) {
    if (state == Finished) return 0;
    if (state == Failed || fd_ < 0) return -1;
    // Short writes are gathered in the buffer.
    if (length < static_cast<int>(buffer->capacity())) return Gf_OutputStream::write(data, length);
    // A block as large as the buffer is not copied through it.
    if (flush() < 0) return -1;
    if (writeOut(static_cast<const unsigned char*>(data), static_cast<size_t>(length)) < 0) return -1;
    return length;
}

Gf_Error* Gf_FileOutputStream::close() {
    // Closing twice returns null; a stream that never opened reports an error.
    if (fd_ < 0) return closed_ ? nullptr : GF_ERROR("ioerror: file not open");
    closed_ = true;
    buffer->eof = 1;
    Gf_Error* err = nullptr;
    // A flush error takes precedence over a close error.
    if (flush() < 0) err = pendingError ? takeError() : GF_ERROR("ioerror: fwrite");
    // A file system that delays its writes (a network share, a full quota) may report the
    // failure only here.
    if (::close(fd_) != 0 && !err) err = GF_ERROR("ioerror: fclose: %s", std::strerror(errno));
    fd_ = -1;
    // Later writes and flushes then return -1.
    if (err) state = Failed;
    return err;
}
