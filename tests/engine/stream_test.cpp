#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "base/stream.h"
#include "filters/filter.h"
#include "paths.h"

namespace {

// A filter that copies at most five bytes per step, so every driver loop is exercised.
Gf_Error* processSlowCopy(Gf_Filter*, Gf_Buffer* in, Gf_Buffer* out) {
    if (in->rp == in->wp) {
        if (in->eof) return gf_ioDone;
        return gf_ioNeedIn;
    }
    if (out->wp == out->end) return gf_ioNeedOut;
    size_t n = std::min<size_t>({in->available(), out->room(), 5});
    std::memcpy(out->wp, in->rp, n);
    in->rp += n;
    out->wp += n;
    if (in->rp < in->wp) return gf_ioNeedOut;  // pretend the output is full: drivers must cope
    return in->eof ? gf_ioDone : gf_ioNeedIn;
}

Gf_Filter* newSlowCopy() {
    Gf_Filter* f = nullptr;
    EXPECT_EQ(gf_AllocFilter(&f, sizeof(Gf_Filter), "SlowCopy", processSlowCopy, nullptr), nullptr);
    return f;
}

std::string readAllText(Gf_Stream* s) {
    Gf_Buffer* b = nullptr;
    int n = s->readAll(&b, 0);
    EXPECT_GE(n, 0);
    std::string out(reinterpret_cast<char*>(b->base), static_cast<size_t>(n));
    gf_DropBuffer(b);
    return out;
}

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
    Gf_BufferInputStream empty("", 0);
    Gf_Buffer* b = nullptr;
    EXPECT_EQ(empty.readAll(&b, 0), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->eof, 1);
    gf_DropBuffer(b);

    std::string big(100000, 'q');
    Gf_BufferInputStream bs(big.data(), static_cast<int>(big.size()));
    EXPECT_TRUE(readAllText(&bs) == big);

    Gf_BufferInputStream part("abcdef", 6);
    EXPECT_EQ(part.readBuffer(&b, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->base), 4), "abcd");
    EXPECT_EQ(b->end, b->wp);
    gf_DropBuffer(b);
}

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
    EXPECT_EQ(in.tell(), 0);
    gf_DropBuffer(b);
}

TEST(Stream, FileInputRefillKeepsUnreadBytes) {
    std::string dir = testpaths::tempDir();
    std::string path = dir + "/data.bin";
    std::string content;
    for (int i = 0; i < 20000; ++i) content += static_cast<char>('a' + i % 26);
    testpaths::writeFile(path, content);
    Gf_FileInputStream s(path.c_str());
    EXPECT_EQ(s.fileLength(), 20000);
    char head[8189];
    ASSERT_EQ(s.read(head, sizeof head), 8189);
    EXPECT_EQ(s.tell(), 8189);
    EXPECT_EQ(s.buffer->available(), 3u);
    EXPECT_EQ(s.makeData(), 8189);
    EXPECT_EQ(s.buffer->rp, s.buffer->base);
    EXPECT_EQ(s.readByte(), content[8189]);
    EXPECT_EQ(s.seek(19998, 0), 19998);
    EXPECT_EQ(readAllText(&s), content.substr(19998));
    EXPECT_EQ(s.seek(-26, 1), 19974);
    EXPECT_EQ(s.readByte(), content[19974]);
}

TEST(Stream, OpenFailuresThrowTheirTexts) {
    try {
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
    EXPECT_THROW(Gf_FileInputStream(wide.c_str()), std::runtime_error);
}

TEST(Stream, FilterInputDecodesAndRefusesToSeekBack) {
    std::string data;
    for (int i = 0; i < 50000; ++i) data += static_cast<char>(i * 7);
    Gf_BufferInputStream src(data.data(), static_cast<int>(data.size()));
    src.keep();  // the stack object must never be deleted by release
    Gf_Filter* f = newSlowCopy();
    auto* fs = new Gf_FilterInputStream(f, &src, 16);
    gf_DropFilter(f);
    EXPECT_EQ(fs->seek(100, 0), 100);
    EXPECT_EQ(fs->readByte(), static_cast<unsigned char>(data[100]));
    EXPECT_EQ(fs->tell(), 101);
    EXPECT_TRUE(readAllText(fs) == data.substr(101));
    EXPECT_EQ(fs->seek(10, 0), -1);
    Gf_Error* e = fs->takeError();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "ioerror: cannot seek back in filter");
    EXPECT_EQ(fs->readByte(), -1);
    EXPECT_EQ(fs->tell(), -1);
    fs->release();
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
    out.write(data.data(), static_cast<int>(data.size()));
    Gf_Error* e = out.close();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::strncmp(e->message, "ioerror", 7), 0) << e->message;

    Gf_FileOutputStream small("/dev/full");
    small.writeString("tiny");
    e = small.close();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::strncmp(e->message, "ioerror", 7), 0) << e->message;
}

}  // namespace
