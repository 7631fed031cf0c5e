// Stream objects of an open file as bytes: lengths, filter chains, decryption and new
// compressed streams.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "file/crypt.h"
#include "file/file.h"
#include "file_fixture.h"

using filetest::OpenFile;
using filetest::PdfBuilder;

namespace {

std::string deflate(const std::string& s) {
    uLongf n = compressBound(static_cast<uLong>(s.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(s.data()), static_cast<uLong>(s.size()));
    out.resize(n);
    return out;
}

std::string message(Gf_Error* e) { return e ? e->message : "(no error)"; }

// One file holding the stream cases below as objects 2 and up; object 1 is the catalog.
struct StreamCase {
    const char* what;
    std::string dict;
    std::string data;
    std::string decoded;      // expected bytes, when the stream decodes
    const char* error;        // expected message otherwise
};

TEST(FileStream, LengthsAndFilterChains) {
    const std::string text = "0123456789abcdefghij";
    // PNG "up" rows of five bytes: tag 2, then the difference to the row above.
    const std::string rows = std::string("\x02\x01\x01\x01\x01\x01\x02\x01\x01\x01\x01\x01", 12);
    const std::string unpredicted = std::string("\x01\x01\x01\x01\x01\x02\x02\x02\x02\x02", 10);
    const StreamCase cases[] = {
        // A Length that does not lead to endstream is measured: the data runs to its endstream.
        {"no Length: up to endstream", "<< >>", text, text, nullptr},
        {"direct Length", "<< /Length 5 >>", text.substr(0, 5), "01234", nullptr},
        {"wrong direct Length: up to endstream", "<< /Length 5 >>", text, text, nullptr},
        {"indirect Length", "<< /Length 99 0 R >>", text.substr(0, 7), text.substr(0, 7), nullptr},
        {"real Length rounds", "<< /Length 4.6 >>", text.substr(0, 5), "01234", nullptr},
        {"negative Length: up to endstream", "<< /Length -5 >>", text, text, nullptr},
        {"Flate", "<< /Filter /FlateDecode /Length " + std::to_string(deflate(text).size()) + " >>", deflate(text), text,
         nullptr},
        {"Flate with a predictor", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> /Length " +
                                      std::to_string(deflate(rows).size()) + " >>",
         deflate(rows), unpredicted, nullptr},
        // One DecodeParms dictionary for a Filter array: every filter decodes without parameters.
        {"Filter array with one DecodeParms", "<< /Filter [/FlateDecode] /DecodeParms << /Predictor 12 /Columns 5 >> /Length " +
                                                   std::to_string(deflate(rows).size()) + " >>",
         deflate(rows), rows, nullptr},
        {"DecodeParms array holding a reference", "<< /Filter [/FlateDecode] /DecodeParms [98 0 R] /Length " +
                                                       std::to_string(deflate(rows).size()) + " >>",
         deflate(rows), unpredicted, nullptr},
        {"Filter array in order", "<< /Filter [/ASCIIHexDecode /FlateDecode] /Length 999 >>", "", "", nullptr},
        {"abbreviated names", "<< /Filter /AHx /Length 9 >>", "41 42 43>", "ABC", nullptr},
        {"indirect Filter", "<< /Filter 97 0 R /Length 9 >>", "41 42 43>", "ABC", nullptr},
        {"Crypt is no filter", "<< /Filter /Crypt /Length 5 >>", text, "", "Syntax Error: unknown filter: Crypt"},
        {"unknown filter", "<< /Filter /Foo /Length 5 >>", text, "", "Syntax Error: unknown filter: Foo"},
        // A name's bytes as a message quotes them: escapes for what is not printable.
        {"unknown filter, damaged name", "<< /Filter /Fl#C5teDecode#1B /Length 5 >>", text, "",
         "Syntax Error: unknown filter: Fl\\xc5teDecode\\x1b"},
        {"Filter neither name nor array", "<< /Filter 5 /Length 5 >>", text, "",
         "Syntax Error: Filter is neither a name nor an array"},
        // A Length that does not load is measured: the data ends before its endstream.
        {"missing indirect Length object", "<< /Length 500 0 R >>", text, text, nullptr},
    };
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    int num = 2;
    std::string hexOfFlate;
    for (const auto& c : cases) {
        if (std::string(c.what) == "Filter array in order") {
            // ASCIIHex of the Flate data, so that the two filters must run in array order.
            static const char* hex = "0123456789ABCDEF";
            for (unsigned char ch : deflate(text)) {
                hexOfFlate += hex[ch >> 4];
                hexOfFlate += hex[ch & 15];
            }
            hexOfFlate += '>';
            b.addStream(num++, "<< /Filter [/ASCIIHexDecode /FlateDecode] /Length " + std::to_string(hexOfFlate.size()) + " >>",
                        hexOfFlate);
            continue;
        }
        b.addStream(num++, c.dict, c.data);
    }
    b.add(97, "/ASCIIHexDecode");
    b.add(98, "<< /Predictor 12 /Columns 5 >>");
    b.add(99, "7");
    OpenFile f(b.finish("/Root 1 0 R"), false);
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    num = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int n = num++;
        Gf_Buffer* out = nullptr;
        Gf_Error* e = f->loadStream(&out, n, 0);
        if (c.error) {
            EXPECT_EQ(message(e), c.error);
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_EQ(e, nullptr) << e->message;
        std::string got(reinterpret_cast<char*>(out->base), static_cast<size_t>(out->wp - out->base));
        gf_DropBuffer(out);
        EXPECT_EQ(got, std::string(c.what) == "Filter array in order" ? text : c.decoded);
    }
}

TEST(FileStream, LengthPastTheEndStopsAtTheEndOfTheData) {
    // The table comes first, so that the stream, with a Length far past the end, is the last
    // thing in the file: its data is everything to the end.
    PdfBuilder c;
    c.add(1, "<< /Type /Catalog >>");
    size_t x = c.tell();
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", c.offsetOf(1));
    c.raw(std::string("xref\n0 3\n0000000000 65535 f \n") + row);
    size_t rowAt = c.tell();
    c.raw("0000000000 00000 n \ntrailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n");
    size_t streamAt = c.tell();
    c.raw("2 0 obj\n<< /Length 100000 >>\nstream\ntail bytes");
    std::string bytes = c.withoutTable().substr(0, c.tell());
    std::snprintf(row, sizeof row, "%010zu", streamAt);
    bytes.replace(rowAt, 10, row);
    OpenFile f(bytes, false);
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    EXPECT_EQ(f.stream(2), "tail bytes");
    EXPECT_EQ(f.stream(2, true), "tail bytes");
}

TEST(FileStream, NotAStreamAndIsStream) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    b.addStream(2, "<< /Length 3 >>", "abc");
    b.raw("3 0 junk\n");
    OpenFile f(b.finish("/Root 1 0 R", {{3, "0000000009 00000 n \n"}}), false);
    ASSERT_EQ(f.loadError, nullptr);
    Gf_InputStream* s = nullptr;
    EXPECT_EQ(message(f->openInputStream(&s, 1, 0)), "Syntax Error: object is not a stream");
    EXPECT_EQ(message(f->openRawInputStream(&s, 1, 0, true)), "Syntax Error: object is not a stream");
    EXPECT_EQ(s, nullptr);
    EXPECT_FALSE(f->isStream(1, 0));
    EXPECT_TRUE(f->isStream(2, 0));
    // A load failure is a warning and false.
    std::string warned;
    static std::string* sink;
    sink = &warned;
    Gf_WarnSink old = gf_SetWarnSink([](const char* t) { *sink += t; });
    EXPECT_FALSE(f->isStream(3, 0));
    gf_SetWarnSink(old);
    EXPECT_EQ(warned, "Error: No object found");
}

TEST(FileStream, OneFileStreamAtATime) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    std::string big(50000, 'a');
    b.addStream(2, "<< /Length 50000 >>", big);
    b.addStream(3, "<< /Length 3 >>", "xyz");
    OpenFile f(b.finish("/Root 1 0 R"), false);
    ASSERT_EQ(f.loadError, nullptr);
    Gf_ObjectR o3;
    ASSERT_EQ(f->loadObject(3, 0, o3), nullptr);

    Gf_InputStream* a = nullptr;
    ASSERT_EQ(f->openInputStream(&a, 2, 0), nullptr);
    char part[100];
    ASSERT_EQ(a->read(part, 100), 100);
    // While the first is held half read, the shared stream cannot move for another one.
    Gf_InputStream* c = nullptr;
    Gf_Error* e = f->openInputStream(&c, 3, 0);
    EXPECT_EQ(message(e), "Error: a stream of this file is still being read; finish it first");
    EXPECT_EQ(c, nullptr);
    Gf_ObjectR o1;
    EXPECT_NE(f->loadObject(1, 0, o1), nullptr);
    // Read to its end, the first no longer holds the file stream.
    Gf_Buffer* rest = nullptr;
    ASSERT_GE(a->readAll(&rest, 0), 0);
    EXPECT_EQ(rest->wp - rest->base, 50000 - 100);
    gf_DropBuffer(rest);
    ASSERT_EQ(f->openInputStream(&c, 3, 0), nullptr);
    c->release();
    // Released early, it does not either.
    ASSERT_EQ(f->openInputStream(&c, 2, 0), nullptr);
    ASSERT_EQ(c->read(part, 10), 10);
    c->release();
    a->release();
    EXPECT_EQ(f.stream(3), "xyz");
    ASSERT_EQ(f->loadObject(1, 0, o1), nullptr);
}

TEST(FileStream, InlineImageFilters) {
    struct {
        const char* what;
        Gf_ObjectR dict;
        const char* error;
    } cases[] = {
        {"name", Gf_ObjectR::newDict(), nullptr},
        {"array", Gf_ObjectR::newDict(), nullptr},
        {"none", Gf_ObjectR::newDict(), "Syntax Error: inline image has no filter to build"},
        {"empty array", Gf_ObjectR::newDict(), "Syntax Error: inline image has no filter to build"},
    };
    cases[0].dict.putItem("F", Gf_ObjectR::newName("AHx"));
    Gf_ObjectR arr = Gf_ObjectR::newArray(2);
    arr.pushItem(Gf_ObjectR::newName("AHx"));
    arr.pushItem(Gf_ObjectR::newName("RL"));
    cases[1].dict.putItem("F", arr);
    cases[3].dict.putItem("Filter", Gf_ObjectR::newArray(0));
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Gf_Filter* f = nullptr;
        Gf_Error* e = pdf_BuildInlineImageFilter(&f, c.dict);
        if (c.error) {
            EXPECT_EQ(message(e), c.error);
            EXPECT_EQ(f, nullptr);
        } else {
            ASSERT_EQ(e, nullptr);
            ASSERT_NE(f, nullptr);
            gf_DropFilter(f);
        }
    }
}

TEST(FileStream, FilterChainOrder) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    OpenFile f(b.finish("/Root 1 0 R"), false);
    Gf_ObjectR dict = Gf_ObjectR::newDict();
    Gf_ObjectR names = Gf_ObjectR::newArray(2);
    names.pushItem(Gf_ObjectR::newName("FlateDecode"));
    names.pushItem(Gf_ObjectR::newName("DCTDecode"));
    dict.putItem("Filter", names);
    dict.putItem("Length", Gf_ObjectR::newInt(10));
    Gf_Filter* chain = nullptr;
    ASSERT_EQ(f->buildFilter(&chain, dict, 1, 0), nullptr);
    EXPECT_STREQ(chain->name, "Pipeline");
    gf_DropFilter(chain);
    // Without a Filter the chain is the bare length limit.
    Gf_ObjectR plain = Gf_ObjectR::newDict();
    ASSERT_EQ(f->buildFilter(&chain, plain, 1, 0), nullptr);
    EXPECT_STREQ(chain->name, "NullFilter");
    gf_DropFilter(chain);
    // An empty Filter array hands out the raw chain unchanged.
    plain.putItem("Filter", Gf_ObjectR::newArray(0));
    ASSERT_EQ(f->buildFilter(&chain, plain, 1, 0), nullptr);
    EXPECT_STREQ(chain->name, "NullFilter");
    gf_DropFilter(chain);
}

TEST(FileStream, CompressedStreamInflatesWithPythonZlib) {
    for (const std::string& data : {std::string(), std::string("hello, compressed world\n"), std::string(100000, 'z')}) {
        SCOPED_TRACE(data.size());
        Pdf_File f;
        f.resetXref();
        Gf_ObjectR dict = Gf_ObjectR::newDict();
        dict.putItem("Filter", Gf_ObjectR::newName("FlateDecode"));
        int num = 0, gen = 0;
        ASSERT_EQ(f.addCompressedStream(dict, data.data(), static_cast<int>(data.size()), &num, &gen), nullptr);
        EXPECT_EQ(num, 1);
        EXPECT_EQ(f.entry(num).type, 'a');
        ASSERT_NE(f.entry(num).stmbuf, nullptr);
        Gf_Buffer* raw = nullptr;
        ASSERT_EQ(f.loadRawStream(&raw, num, gen, true), nullptr);
        std::string z(reinterpret_cast<char*>(raw->base), static_cast<size_t>(raw->wp - raw->base));
        gf_DropBuffer(raw);
        EXPECT_EQ(gf_ToInt(f.entry(num).obj.getItem("Length")), static_cast<int>(z.size()));
        EXPECT_GT(z.size(), 0u);

        // An independent inflater reads it back.
        std::string dir = testpaths::tempDir();
        testpaths::writeFile(dir + "/z", z);
        testpaths::writeFile(dir + "/expected", data);
        std::string cmd = "python3 -c \"import sys,zlib; d=zlib.decompress(open(sys.argv[1],'rb').read()); "
                          "sys.exit(0 if d==open(sys.argv[2],'rb').read() else 1)\" " +
                          dir + "/z " + dir + "/expected";
        EXPECT_EQ(std::system(cmd.c_str()), 0);

        Gf_Buffer* decoded = nullptr;
        ASSERT_EQ(f.loadStream(&decoded, num, gen), nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded->base), static_cast<size_t>(decoded->wp - decoded->base)),
                  data);
        gf_DropBuffer(decoded);
    }
}

// The crypt fixtures: one plain document encrypted by qpdf in several ways (user password
// "user"). Object 4 is its content stream.
struct Encrypted : OpenFile {
    explicit Encrypted(const char* name)
        : OpenFile(testpaths::readFile(testpaths::fixture(std::string("crypt/") + name)), false) {
        EXPECT_EQ(loadError, nullptr) << loadMessage;
        Gf_Error* e = file->setupDecryption();
        EXPECT_EQ(e, nullptr) << message(e);
        bool owner = false;
        if (file->crypt) {
            EXPECT_EQ(file->crypt->setPassword("user", &owner), nullptr);
        }
    }
};

int contentObject(OpenFile& f) {
    for (int n = 1; n < f->xrefCount(); ++n) {
        Gf_ObjectR o = f.object(n);
        if (o.isType(GF_DICT) && !o.getItem("Type") && f->isStream(n, 0)) return n;
    }
    return -1;
}

TEST(FileStream, EncryptedStreams) {
    OpenFile plainFile(testpaths::readFile(testpaths::fixture("crypt/plain.pdf")), false);
    int plainNum = contentObject(plainFile);
    ASSERT_GT(plainNum, 0);
    const std::string content = plainFile.stream(plainNum);
    ASSERT_FALSE(content.empty());

    for (const char* name : {"rc4-40.pdf", "rc4-128.pdf", "aes-128.pdf", "aes-128-cleartext-metadata.pdf"}) {
        SCOPED_TRACE(name);
        Encrypted f(name);
        ASSERT_NE(f->crypt, nullptr);
        int n = contentObject(f);
        ASSERT_GT(n, 0);
        EXPECT_EQ(f.stream(n), content);
        // Raw without decryption: the stored bytes, cut to Length.
        std::string stored = f.stream(n, true, false);
        int length = gf_ToInt(f.object(n).getItem("Length"));
        EXPECT_EQ(stored.size(), static_cast<size_t>(length));
        EXPECT_EQ(stored, f.bytes.substr(static_cast<size_t>(f->entry(n).stmofs), static_cast<size_t>(length)));
        EXPECT_NE(stored, content);
        EXPECT_EQ(f.stream(n, true, true), content);

        // Replacing the dictionary alone leaves the data in the file: still decrypted.
        Gf_ObjectR copy = Gf_ObjectR::newDict();
        for (auto& kv : f.object(n).dict().items) copy.putItem(kv.first.c_str(), kv.second);
        ASSERT_EQ(f->updateObject(n, 0, copy), nullptr);
        EXPECT_EQ(f->entry(n).type, 'a');
        EXPECT_EQ(f.stream(n), content);

        // Data given by an edit is plain: read back as it was given.
        ASSERT_EQ(f->updateStreamData(n, 0, "q Q", 3), nullptr);
        copy.putItem("Length", Gf_ObjectR::newInt(3));
        EXPECT_EQ(f.stream(n), "q Q");
        int added = 0, gen = 0;
        ASSERT_EQ(f->addCompressedStream(Gf_ObjectR::newDict(), "new data", 8, &added, &gen), nullptr);
        f->entry(added).obj.putItem("Filter", Gf_ObjectR::newName("FlateDecode"));
        EXPECT_EQ(f.stream(added), "new data");
    }
}

TEST(FileStream, EncryptionSetUp) {
    // No ID: still encrypted, with the key made from an empty identifier.
    std::string bytes = testpaths::readFile(testpaths::fixture("crypt/rc4-128.pdf"));
    OpenFile f(bytes, false);
    ASSERT_EQ(f.loadError, nullptr);
    f->getTrailer().deleteItem("ID");
    ASSERT_EQ(f->setupDecryption(), nullptr);
    ASSERT_NE(f->crypt, nullptr);
    EXPECT_NE(f->cryptForSave, nullptr);
    EXPECT_EQ(f->crypt->getId().toStrLen(), 0);

    // A handler that cannot be set up stops the load with its own error.
    OpenFile g(bytes, false);
    Gf_ObjectR enc = g->resolve(g->getTrailer().getItem("Encrypt"));
    enc.putItem("V", Gf_ObjectR::newInt(3));
    EXPECT_EQ(message(g->setupDecryption()), "unsupported encryption algorithm: 3");
    EXPECT_EQ(g->crypt, nullptr);

    // Encrypt null, or none: not encrypted.
    OpenFile h(bytes, false);
    h->getTrailer().putItem("Encrypt", Gf_ObjectR::newNull());
    EXPECT_EQ(h->setupDecryption(), nullptr);
    EXPECT_EQ(h->crypt, nullptr);
}

}  // namespace
