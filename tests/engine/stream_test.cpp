/*
 * Tests the stream layer: streams over memory buffers, buffered file input and output streams, and
 * filter streams that run a filter between a source or sink and the caller. Each test drives a
 * stream over known bytes with reads, writes and seeks, then checks the results, the positions and
 * the error text the stream holds until takeError. The slow copying filter below moves few bytes
 * per call, so the filter drivers loop many times. readAllText drains whatever a stream has left,
 * so a test can compare the rest after a partial read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/stream.h"
#include "filters/filter.h"
#include "paths.h"

namespace {

// A filter that copies at most five bytes per step, so every driver loop is exercised.
Gf_Error* processSlowCopy(Gf_Filter*, Gf_Buffer* in, Gf_Buffer* out) {
    // With no input left, the filter is done only once the input is marked eof; otherwise it asks
    // for more input.
    if (in->rp == in->wp) {
        if (in->eof) return gf_ioDone;
        return gf_ioNeedIn;
    }
    if (out->wp == out->end) return gf_ioNeedOut;
    // At most five bytes move per call. With 12 bytes available and 100 bytes of room, n is 5 and
    // 7 bytes stay for the next call.
    size_t n = std::min<size_t>({in->available(), out->room(), 5});
    std::memcpy(out->wp, in->rp, n);
    in->rp += n;
    out->wp += n;
    // This reports a full output while input remains, even if there is still room, so callers must
    // call again rather than trust the status.
    if (in->rp < in->wp) return gf_ioNeedOut;  // pretend the output is full: drivers must cope
    return in->eof ? gf_ioDone : gf_ioNeedIn;
}

Gf_Filter* newSlowCopy() {
    Gf_Filter* f = nullptr;
    EXPECT_EQ(gf_AllocFilter(&f, sizeof(Gf_Filter), "SlowCopy", processSlowCopy, nullptr), nullptr);
    return f;
}

// Reads the rest of the stream into a new buffer, copies its first n bytes into a string and drops
// the buffer.
std::string readAllText(Gf_Stream* s) {
    Gf_Buffer* b = nullptr;
    int n = s->readAll(&b, 0);
    EXPECT_GE(n, 0);
    std::string out(reinterpret_cast<char*>(b->base), static_cast<size_t>(n));
    gf_DropBuffer(b);
    return out;
}

// A line ends at \n, \r or \r\n, and the terminator is consumed. Trailing blanks are cut but
// leading tabs are kept. size counts the terminating zero, so size 4 gives "abc" and leaves
// "def\n" unread. Empty input gives 0 and an empty line.
TEST(Stream, ReadLineRules) {
    struct Case {
        std::string input;
        int size;
        std::string line;
        std::string rest;
    } cases[] = {
        {"abc  \r\ndef", 64, "abc", "def"},
        {"   \nx", 64, "", "x"},
        {"abcdef\n", 4, "abc", "def\n"},
        {"a\rb", 64, "a", "b"},
        {"\t\tz", 64, "\t\tz", ""},
        {"", 64, "", ""},
    };
    for (const auto& c : cases) {
        Gf_BufferInputStream s(c.input.data(), static_cast<int>(c.input.size()));
        char buf[64];
        int n = s.readLine(buf, c.size);
        EXPECT_EQ(n, static_cast<int>(c.line.size())) << c.input;
        EXPECT_EQ(std::string(buf), c.line) << c.input;
        EXPECT_EQ(readAllText(&s), c.rest) << c.input;
    }
}

// Seeks clamp to the data: -5 lands at 0 and 50 lands at 10. Whence 2 counts from the end, so -3
// gives 7. peekByte leaves the position at 7.
TEST(Stream, BufferInputSeekClamps) {
    const char data[] = "0123456789";
    Gf_BufferInputStream s(data, 10);
    EXPECT_EQ(s.seek(-5, 0), 0);
    EXPECT_EQ(s.readByte(), '0');
    EXPECT_EQ(s.seek(50, 0), 10);
    EXPECT_EQ(s.readByte(), -1);
    EXPECT_EQ(s.seek(-3, 2), 7);
    EXPECT_EQ(s.peekByte(), '7');
    EXPECT_EQ(s.tell(), 7);
}

TEST(Stream, ReadAllAndReadBuffer) {
    Gf_BufferInputStream ten("abcdefghij", 10);
    EXPECT_EQ(readAllText(&ten), "abcdefghij");
    // Empty input still yields a buffer, with eof set and no bytes.
    Gf_BufferInputStream empty("", 0);
    Gf_Buffer* b = nullptr;
    EXPECT_EQ(empty.readAll(&b, 0), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->eof, 1);
    gf_DropBuffer(b);

    // 100000 bytes make readAll grow its buffer several times.
    std::string big(100000, 'q');
    Gf_BufferInputStream bs(big.data(), static_cast<int>(big.size()));
    EXPECT_TRUE(readAllText(&bs) == big);

    Gf_BufferInputStream part("abcdef", 6);
    // readBuffer with a limit of 4 returns exactly 4 bytes in a buffer that is full (end equals
    // wp).
    EXPECT_EQ(part.readBuffer(&b, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->base), 4), "abcd");
    EXPECT_EQ(b->end, b->wp);
    gf_DropBuffer(b);
}

// Capacity doubles until the data fits. For 20000 bytes, 4096 becomes 8192, then 16384, then
// 32768. The later 4 and 3000 bytes bring the total to 23004, which still fits. Destroying the
// stream at the closing brace sets eof.
TEST(Stream, BufferOutputGrowsByDoubling) {
    Gf_Buffer* b = nullptr;
    ASSERT_EQ(gf_NewBuffer(&b, 4096), nullptr);
    {
        Gf_BufferOutputStream out(b);
        std::string data(20000, 'z');
        EXPECT_EQ(out.write(data.data(), 20000), 20000);
        EXPECT_EQ(out.tell(), 20000);
        EXPECT_EQ(out.printf("%d-%s", 42, "x"), 4);
        std::string longText(3000, 'L');
        EXPECT_EQ(out.printf("%s", longText.c_str()), 3000);
    }
    EXPECT_EQ(b->capacity(), 32768u);
    EXPECT_EQ(b->available(), 23004u);
    EXPECT_EQ(b->eof, 1);
    Gf_BufferInputStream in(b);
    // An input stream over the filled buffer starts reading at its beginning.
    EXPECT_EQ(in.tell(), 0);
    gf_DropBuffer(b);
}

TEST(Stream, FileInputRefillKeepsUnreadBytes) {
    std::string dir = testpaths::tempDir();
    std::string path = dir + "/data.bin";
    const int size = 3 * Gf_FileInputStream::kBufferSize;
    std::string content;
    for (int i = 0; i < size; ++i) content += static_cast<char>('a' + i % 26);
    testpaths::writeFile(path, content);
    Gf_FileInputStream s(path.c_str());
    EXPECT_EQ(s.fileLength(), size);
    // Refills read on where the last ended, each twice the one before, while the buffer has
    // room. Three bytes stay unread when it has too little: the refill keeps them first.
    int filled = 0;
    // This sums the refill sizes, which start at kFirstRead and double while below kBufferSize.
    // That gives the byte count read before the buffer runs short.
    for (int r = Gf_FileInputStream::kFirstRead; r < Gf_FileInputStream::kBufferSize; r *= 2) filled += r;
    const int head = filled - 3;
    std::vector<char> first(static_cast<size_t>(head));
    ASSERT_EQ(s.read(first.data(), head), head);
    EXPECT_EQ(s.tell(), head);
    EXPECT_EQ(s.buffer->available(), 3u);
    // makeData moves the 3 unread bytes to the buffer's base and reads kBufferSize - 3 more, which
    // fills the buffer.
    EXPECT_EQ(s.makeData(), Gf_FileInputStream::kBufferSize - 3);
    EXPECT_EQ(s.buffer->rp, s.buffer->base);
    EXPECT_EQ(s.readByte(), content[static_cast<size_t>(head)]);
    EXPECT_EQ(s.seek(size - 2, 0), size - 2);
    EXPECT_EQ(readAllText(&s), content.substr(static_cast<size_t>(size) - 2));
    // Whence 1 is relative to the position, which is the file's end after readAllText, so -26
    // gives size - 26.
    EXPECT_EQ(s.seek(-26, 1), size - 26);
    EXPECT_EQ(s.readByte(), content[static_cast<size_t>(size) - 26]);
    // Unlike the buffer stream, a negative absolute seek on a file is not clamped: it returns -1
    // and leaves an error to take.
    EXPECT_EQ(s.seek(-1, 0), -1);
    Gf_Error* e = s.takeError();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "ioerror: fseek");
}

// Seeks that land inside the bytes the buffer holds are served from it; a file cut short by
// another program meanwhile gives the end of the data (and so a parse error), never a crash.
TEST(Stream, FileInputSeeksInsideTheBufferAndSurvivesTruncation) {
    std::string path = testpaths::tempDir() + "/cut.bin";
    std::string content;
    for (int i = 0; i < 100000; ++i) content += static_cast<char>('A' + i % 23);
    testpaths::writeFile(path, content);
    Gf_FileInputStream s(path.c_str());
    char block[3000];
    ASSERT_EQ(s.seek(50000, 0), 50000);
    ASSERT_EQ(s.read(block, sizeof block), 3000);
    // The file is cut to 1000 bytes after bytes 50000 to 52999 were read, so only those buffered
    // bytes keep their old values.
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    // Back and forth inside what was read: the bytes are still there.
    for (int at : {50000, 52999, 51234, 50001}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(s.seek(at, 0), at);
        EXPECT_EQ(s.tell(), at);
        EXPECT_EQ(s.readByte(), static_cast<unsigned char>(content[static_cast<size_t>(at)]));
    }
    // Elsewhere the file now ends early.
    ASSERT_EQ(s.seek(80000, 0), 80000);
    EXPECT_EQ(s.readByte(), -1);
    // From 998 only 2 bytes remain in the cut file.
    ASSERT_EQ(s.seek(998, 0), 998);
    EXPECT_EQ(readAllText(&s), content.substr(998, 2));
}

// A block larger than the buffer goes to the file directly; small writes around it keep their
// order, and the position counts every byte.
TEST(Stream, FileOutputWritesLargeBlocksDirectly) {
    std::string path = testpaths::tempDir() + "/out.bin";
    std::string big(3 * Gf_FileOutputStream::kBufferSize + 17, 'b');
    // Every 97th byte becomes a digit, so chunks written out of order would change the file.
    for (size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('0' + i % 10);
    {
        Gf_FileOutputStream out(path.c_str());
        EXPECT_EQ(out.write("head", 4), 4);
        EXPECT_EQ(out.write(big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
        EXPECT_EQ(out.tell(), static_cast<int64_t>(4 + big.size()));
        EXPECT_EQ(out.writeString("tail"), 4);
        EXPECT_EQ(out.tell(), static_cast<int64_t>(8 + big.size()));
        EXPECT_EQ(out.close(), nullptr);
    }
    EXPECT_EQ(testpaths::readFile(path), "head" + big + "tail");
    {
        // The second argument opens the file for appending, so the position starts at the existing
        // length.
        Gf_FileOutputStream more(path.c_str(), true);
        EXPECT_EQ(more.tell(), static_cast<int64_t>(8 + big.size()));
        EXPECT_EQ(more.writeString("!"), 1);
        EXPECT_EQ(more.close(), nullptr);
    }
    EXPECT_EQ(testpaths::readFile(path), "head" + big + "tail!");
}

TEST(Stream, OpenFailuresThrowTheirTexts) {
    try {
        // A failed input open throws a fixed text, while the output stream's text names the path.
        Gf_FileInputStream s("/nonexistent/x.pdf");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "File opening failed.");
    }
    try {
        Gf_FileOutputStream s("/nonexistent/dir/out.pdf");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "ioerror: open '/nonexistent/dir/out.pdf' failed");
    }
    std::wstring wide = L"/nonexistent/\u00e9.pdf";
    // The wide-character path overload also throws runtime_error.
    EXPECT_THROW(Gf_FileInputStream(wide.c_str()), std::runtime_error);
}

TEST(Stream, FilterInputDecodesAndRefusesToSeekBack) {
    std::string data;
    for (int i = 0; i < 50000; ++i) data += static_cast<char>(i * 7);
    Gf_BufferInputStream src(data.data(), static_cast<int>(data.size()));
    src.keep();  // the stack object must never be deleted by release
    Gf_Filter* f = newSlowCopy();
    auto* fs = new Gf_FilterInputStream(f, &src, 16);
    // The test drops its own filter reference at once, and the stream stays usable.
    gf_DropFilter(f);
    // A forward seek on a filter stream is served by decoding and discarding; after one readByte
    // the position is 101.
    EXPECT_EQ(fs->seek(100, 0), 100);
    EXPECT_EQ(fs->readByte(), static_cast<unsigned char>(data[100]));
    EXPECT_EQ(fs->tell(), 101);
    EXPECT_TRUE(readAllText(fs) == data.substr(101));
    // A backward seek fails and leaves the stream failed: later reads give -1, and so does tell.
    EXPECT_EQ(fs->seek(10, 0), -1);
    Gf_Error* e = fs->takeError();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "ioerror: cannot seek back in filter");
    EXPECT_EQ(fs->readByte(), -1);
    EXPECT_EQ(fs->tell(), -1);
    fs->release();
    // After release, src holds two references, so the stack object is never freed.
    EXPECT_EQ(src.refs, 2);
}

TEST(Stream, FilterOutputThroughToAFileAndBack) {
    std::string dir = testpaths::tempDir();
    std::string path = dir + "/out.bin";
    std::string data;
    for (int i = 0; i < 30000; ++i) data += static_cast<char>(i % 251);
    {
        auto* file = new Gf_FileOutputStream(path.c_str());
        Gf_Filter* f = newSlowCopy();
        auto* fo = new Gf_FilterOutputStream(f, file);
        gf_DropFilter(f);
        EXPECT_EQ(fo->write(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
        // Closing the filter stream does not close the file, which still takes a write afterwards.
        // tell counts the bytes given to the filter.
        EXPECT_EQ(fo->close(), nullptr);
        EXPECT_EQ(fo->tell(), static_cast<int64_t>(data.size()));
        fo->release();
        EXPECT_EQ(file->writeString("!"), 1);
        EXPECT_EQ(file->close(), nullptr);
        file->release();
    }
    EXPECT_TRUE(testpaths::readFile(path) == data + "!");
}

TEST(Stream, FullDiskIsReportedByClose) {
    Gf_FileOutputStream out("/dev/full");
    std::string data(100000, 'x');
    // On /dev/full every write fails. The write's result is ignored here because close must report
    // the failure.
    out.write(data.data(), static_cast<int>(data.size()));
    Gf_Error* e = out.close();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::strncmp(e->message, "ioerror", 7), 0) << e->message;

    Gf_FileOutputStream small("/dev/full");
    // Four bytes only reach the device when close flushes them, so close reports that failure.
    small.writeString("tiny");
    e = small.close();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::strncmp(e->message, "ioerror", 7), 0) << e->message;
}

}  // namespace
