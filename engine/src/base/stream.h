// Byte streams: input from a file, from memory or through a decoding filter; output into a
// growing buffer, through an encoding filter or into a file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/buffer.h"
#include "base/error.h"

struct Gf_Filter;
class Gf_ObjectR;

class Gf_Stream {
public:
    enum State { Ready = 0, Failed = 1, Finished = 2 };

    virtual ~Gf_Stream();
    Gf_Stream(const Gf_Stream&) = delete;
    Gf_Stream& operator=(const Gf_Stream&) = delete;

    virtual int64_t tell() = 0;
    // whence: 0 from the start, 1 from the current position, 2 from the end.
    virtual int64_t seek(int64_t offset, int whence) = 0;
    // Refills the buffer of an input stream: bytes added, 0 at the end, negative on failure.
    virtual int makeData() { return 0; }

    void keep() { refs++; }
    void release();
    Gf_Error* takeError();

    int readByte() {
        if (buffer->rp < buffer->wp) return *buffer->rp++;
        return readByteSlow(true);
    }
    int peekByte() {
        if (buffer->rp < buffer->wp) return *buffer->rp;
        return readByteSlow(false);
    }
    int readLine(char* out, int size);
    int read(void* out, int n);
    int readAll(Gf_Buffer** out, int hint);
    int readBuffer(Gf_Buffer** out, int n);

    Gf_Buffer* buffer = nullptr;
    int refs = 1;
    int state = Ready;
    Gf_Error* pendingError = nullptr;

protected:
    Gf_Stream() = default;
    int fail(Gf_Error* e);  // state 1, pending error e (may be null); returns -1
    // Makes room in a full buffer: compacts when bytes were consumed, otherwise grows it.
    Gf_Error* makeRoom(Gf_Buffer* b);

private:
    int readByteSlow(bool consume);
};

class Gf_InputStream : public Gf_Stream {};

class Gf_OutputStream : public Gf_Stream {
public:
    virtual int flush() = 0;
    virtual int write(const void* data, int length);
    int writeString(const char* text);
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes an object in the tight form that files use (or the loose, indented one).
    int writeObject(const Gf_ObjectR& obj, bool tight = true);
    // Finishes the stream: marks the data complete, flushes everything (for a file, closes it)
    // and reports any failure as an "ioerror" record. Destructors do the same silently, but
    // only close() tells whether the bytes really arrived.
    virtual Gf_Error* close();

protected:
    bool closed_ = false;
};

// Reads the file with positioned reads into one large buffer. The position is tracked here, not
// asked of the kernel, and a seek that lands inside the bytes the buffer holds costs no read.
// A refill after a seek elsewhere reads a small block, and each refill that continues where the
// last one ended reads twice as much, up to the whole buffer: objects scattered between large
// streams cost a few kilobytes each, a run of data is read in large blocks.
class Gf_FileInputStream : public Gf_InputStream {
public:
    static constexpr int kBufferSize = 131072;
    static constexpr int kFirstRead = 4096;

    explicit Gf_FileInputStream(const char* path);
    explicit Gf_FileInputStream(const wchar_t* path);
    ~Gf_FileInputStream() override;
    int64_t tell() override;
    int64_t seek(int64_t offset, int whence) override;
    int makeData() override;
    // Length of the file in bytes, or -1 when it cannot be told.
    int64_t fileLength();
    // Forgets the bytes read ahead, keeping the position: the next read fetches them from the
    // file again (for a file that another writer has changed under the reader).
    void dropReadAhead();

private:
    void open(const char* path);
    int fd_ = -1;
    int64_t filePos_ = 0;  // the file offset of the byte after the buffer's data (wp)
    int readSize_ = kFirstRead;
};

class Gf_BufferInputStream : public Gf_InputStream {
public:
    Gf_BufferInputStream(const void* data, int length);
    explicit Gf_BufferInputStream(Gf_Buffer* buf);
    int64_t tell() override;
    int64_t seek(int64_t offset, int whence) override;
    int makeData() override { return 0; }
};

class Gf_FilterInputStream : public Gf_InputStream {
public:
    // Keeps its own references to filter and source.
    Gf_FilterInputStream(Gf_Filter* filter, Gf_Stream* source, int size = 0);
    ~Gf_FilterInputStream() override;
    int64_t tell() override;
    int64_t seek(int64_t offset, int whence) override;
    int makeData() override;

    Gf_Filter* filter() const { return filter_; }
    Gf_Stream* source() const { return source_; }

private:
    Gf_Filter* filter_;
    Gf_Stream* source_;
};

class Gf_BufferOutputStream : public Gf_OutputStream {
public:
    explicit Gf_BufferOutputStream(Gf_Buffer* buf);
    ~Gf_BufferOutputStream() override;
    int64_t tell() override;
    int64_t seek(int64_t, int) override { return -1; }
    int flush() override;
    Gf_Error* close() override;
};

class Gf_FilterOutputStream : public Gf_OutputStream {
public:
    // Keeps its own references to filter and sink; close() finishes the filter but leaves
    // the sink open.
    Gf_FilterOutputStream(Gf_Filter* filter, Gf_OutputStream* sink);
    ~Gf_FilterOutputStream() override;
    int64_t tell() override;
    int64_t seek(int64_t, int) override { return -1; }
    int flush() override;
    Gf_Error* close() override;

private:
    int flushInternal(bool closing);
    Gf_Filter* filter_;
    Gf_OutputStream* sink_;
};

// Writes the file in blocks of its buffer's size; a block larger than the buffer goes to the
// file directly. The position is tracked, not asked of the kernel.
class Gf_FileOutputStream : public Gf_OutputStream {
public:
    static constexpr int kBufferSize = 65536;

    Gf_FileOutputStream(const char* path, bool append = false);
    Gf_FileOutputStream(const wchar_t* path, bool append = false);
    ~Gf_FileOutputStream() override;
    int64_t tell() override;
    int64_t seek(int64_t offset, int whence) override;
    int flush() override;
    int write(const void* data, int length) override;
    Gf_Error* close() override;

private:
    void open(const char* path, bool append);
    // Hands bytes to the kernel until all are written; -1 (state failed) when one write fails.
    int writeOut(const unsigned char* data, size_t length);
    int fd_ = -1;
    int64_t filePos_ = 0;  // the file offset of the buffer's first waiting byte (rp)
};

// Counted owner of a stream reference, for scopes that must release on every path.
template <class T = Gf_Stream>
class Gf_StreamRef {
public:
    Gf_StreamRef() = default;
    explicit Gf_StreamRef(T* adopt) : s_(adopt) {}
    Gf_StreamRef(const Gf_StreamRef&) = delete;
    Gf_StreamRef& operator=(const Gf_StreamRef&) = delete;
    Gf_StreamRef(Gf_StreamRef&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    ~Gf_StreamRef() { reset(); }
    void reset(T* adopt = nullptr) {
        if (s_) s_->release();
        s_ = adopt;
    }
    T* release() {
        T* s = s_;
        s_ = nullptr;
        return s;
    }
    T* get() const { return s_; }
    T* operator->() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

private:
    T* s_ = nullptr;
};
