// Saving a file that was opened encrypted: the same Encrypt dictionary under a new number, the
// first identifier twice, every string and stream encrypted again, the open file left plain.
#include <gtest/gtest.h>

#include "save_support.h"

using savetest::loaded;
using savetest::openPath;
using savetest::str;

namespace {

struct CryptCase {
    const char* file;
    int method;  // 1 RC4, 2 AES
};

const CryptCase kCases[] = {{"rc4.pdf", 1}, {"rc4-128.pdf", 1}, {"aes.pdf", 2}, {"aes-clear-meta.pdf", 2}};

const char* const kPages[] = {"letter 1", "letter 2", "letter 3", "letter 4", "letter 5"};

std::string fixturePath(const char* name) { return testpaths::fixture(std::string("save/") + name); }

Gf_ObjectR info(Pdf_File* f) { return f->resolve(f->getTrailer().getItem("Info")); }

// Page i's content, found through the page tree so that numbering does not matter.
std::string pageText(Pdf_File* f, int i) {
    Gf_ObjectR root = f->resolve(f->getTrailer().getItem("Root"));
    Gf_ObjectR kids = f->resolve(f->resolve(root.getItem("Pages")).getItem("Kids"));
    Gf_ObjectR page = f->resolve(kids.getAt(static_cast<unsigned>(i)));
    Gf_ObjectR contents = page.getItem("Contents");
    return loaded(f, contents.toObjNum());
}

std::string saveTo(Pdf_File* f, const std::string& name) {
    std::string path = testpaths::tempDir() + "/" + name;
    Gf_Error* e = savetest::collect(f);
    if (!e) e = f->save(path.c_str(), 0);
    EXPECT_EQ(e, nullptr) << (e ? e->message : "");
    return path;
}

}  // namespace

TEST(SaveCrypt, ResavedFileOpensWithTheSamePasswordAndContent) {
    for (const CryptCase& c : kCases) {
        SCOPED_TRACE(c.file);
        auto src = openPath(fixturePath(c.file), "user");
        ASSERT_TRUE(src);
        ASSERT_EQ(src->crypt->method, c.method);
        std::string path = saveTo(src.get(), "out.pdf");
        std::string bytes = testpaths::readFile(path);

        auto out = openPath(path, "user");
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->crypt);
        EXPECT_EQ(0, std::memcmp(out->crypt->O, src->crypt->O, 32));
        EXPECT_EQ(0, std::memcmp(out->crypt->U, src->crypt->U, 32));
        EXPECT_EQ(out->crypt->P, src->crypt->P);
        EXPECT_EQ(out->crypt->R, src->crypt->R);
        EXPECT_EQ(out->crypt->method, src->crypt->method);
        // The owner password opens it too.
        EXPECT_TRUE(openPath(path, "owner"));

        // The trailer: a new Encrypt object and the first identifier twice.
        Gf_ObjectR trailer = out->getTrailer();
        Gf_ObjectR enc = trailer.getItem("Encrypt");
        ASSERT_TRUE(enc.isType(GF_INDIRECT));
        EXPECT_GE(enc.toObjNum(), src->xrefCount() - 1);
        Gf_ObjectR id = trailer.getItem("ID");
        ASSERT_TRUE(id.isType(GF_ARRAY));
        ASSERT_EQ(id.arraySize(), 2);
        EXPECT_EQ(str(id.getAt(0)), str(src->cryptForSave->getId()));
        EXPECT_EQ(str(id.getAt(1)), str(src->cryptForSave->getId()));

        EXPECT_EQ(str(info(out.get()).getItem("Title")), "Letters");
        for (int i = 0; i < 5; ++i) EXPECT_EQ(pageText(out.get(), i), std::string("BT /F1 12 Tf 20 20 Td (") + kPages[i] + ") Tj ET");
        // Nothing of it is in the clear, except metadata that the file keeps clear.
        EXPECT_EQ(bytes.find("letter 1"), std::string::npos);
        EXPECT_EQ(bytes.find("(Letters)"), std::string::npos);
        bool clearMeta = !src->crypt->encryptMetadata;
        EXPECT_EQ(bytes.find("xpacket") != std::string::npos, clearMeta);

        // The open file and its handler are unchanged: plain objects, clear O and U.
        EXPECT_EQ(str(info(src.get()).getItem("Title")), "Letters");
        EXPECT_EQ(str(src->cryptForSave->getEncrypt().getItem("O")), std::string(reinterpret_cast<char*>(src->crypt->O), 32));
    }
}

TEST(SaveCrypt, SavingTwiceWritesTheSameEncryptionDictionary) {
    auto src = openPath(fixturePath("aes.pdf"), "user");
    ASSERT_TRUE(src);
    std::string a = testpaths::readFile(saveTo(src.get(), "a.pdf"));
    std::string b = testpaths::readFile(saveTo(src.get(), "b.pdf"));
    auto encryptText = [](const std::string& bytes) {
        size_t at = bytes.find("/Filter/Standard");
        size_t start = bytes.rfind(" obj\n", at);
        return at == std::string::npos ? std::string() : bytes.substr(start, bytes.find("endobj", at) - start);
    };
    EXPECT_FALSE(encryptText(a).empty());
    EXPECT_EQ(encryptText(a), encryptText(b));
    // A failed save in between leaves it as it was too.
    std::string missing = testpaths::tempDir() + "/no/such/dir.pdf";
    EXPECT_NE(src->save(missing.c_str(), 0), nullptr);
    std::string c = testpaths::readFile(saveTo(src.get(), "c.pdf"));
    EXPECT_EQ(encryptText(a), encryptText(c));
}

TEST(SaveCrypt, StreamsStoredInMemoryAreEncryptedWithTheirRealLength) {
    for (const CryptCase& c : kCases) {
        SCOPED_TRACE(c.file);
        auto src = openPath(fixturePath(c.file), "user");
        ASSERT_TRUE(src);
        // Replace page 2's content by data held in memory; its dictionary still has the old
        // Length.
        Gf_ObjectR root = src->resolve(src->getTrailer().getItem("Root"));
        Gf_ObjectR kids = src->resolve(src->resolve(root.getItem("Pages")).getItem("Kids"));
        Gf_ObjectR contents = src->resolve(kids.getAt(1)).getItem("Contents");
        const std::string fresh = "BT /F1 12 Tf 20 20 Td (replaced in memory, a little longer) Tj ET";
        ASSERT_EQ(src->updateStreamData(contents.toObjNum(), contents.toGenNum(), fresh.data(), static_cast<int>(fresh.size())),
                  nullptr);
        Gf_ObjectR dict = src->resolve(contents);
        dict.deleteItem("Filter");
        dict.deleteItem("DecodeParms");
        std::string path = saveTo(src.get(), "mem.pdf");
        auto out = openPath(path, "user");
        ASSERT_TRUE(out);
        EXPECT_EQ(pageText(out.get(), 1), fresh);
        EXPECT_EQ(pageText(out.get(), 0), "BT /F1 12 Tf 20 20 Td (letter 1) Tj ET");
        if (savetest::haveTool("qpdf")) {
            std::string report;
            EXPECT_EQ(savetest::run("qpdf --password=user --check '" + path + "' 2>&1", &report), 0) << report;
        }
    }
}

TEST(SaveCrypt, QpdfReadsTheSameRevisionPermissionsAndText) {
    if (!savetest::haveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
    for (const CryptCase& c : kCases) {
        SCOPED_TRACE(c.file);
        auto src = openPath(fixturePath(c.file), "user");
        ASSERT_TRUE(src);
        std::string path = saveTo(src.get(), "q.pdf");
        std::string report, before, after;
        EXPECT_EQ(savetest::run("qpdf --password=user --check '" + path + "' 2>&1", &report), 0) << report;
        auto encryption = [](const std::string& file, std::string* out) {
            return savetest::run("qpdf --password=user --show-encryption '" + file + "' | grep -E '^(R|P) = '", out);
        };
        ASSERT_EQ(encryption(fixturePath(c.file), &before), 0);
        ASSERT_EQ(encryption(path, &after), 0);
        EXPECT_EQ(before, after);
        std::string plainSrc, plainOut;
        savetest::run("qpdf --password=user --qdf --decrypt --object-streams=disable '" + fixturePath(c.file) +
                          "' - | pdftotext - - 2>/dev/null",
                      &plainSrc);
        savetest::run("qpdf --password=user --decrypt '" + path + "' - | pdftotext - - 2>/dev/null", &plainOut);
        EXPECT_EQ(plainSrc, plainOut);
        EXPECT_NE(plainOut.find("letter 3"), std::string::npos);
    }
}

// A signature dictionary's Contents is stored in the clear in an encrypted file (qpdf wrote the
// fixtures so): it reads as stored and is written as it was, whether the dictionary is an object
// of its own or sits in its field. Every other string, the widget's own Contents among them, is
// decrypted and encrypted again.
TEST(SaveCrypt, SignatureContentsStayAsStored) {
    std::string signature("\x30\x82\x01\x00", 4), direct("\x30\x82\x00\x40", 4);
    for (int i = 0; i < 252; ++i) signature += static_cast<char>(i);
    for (int i = 100; i < 164; ++i) direct += static_cast<char>(i);
    auto check = [&](Pdf_File* f) {
        Gf_ObjectR root = f->resolve(f->getTrailer().getItem("Root"));
        Gf_ObjectR fields = f->resolve(f->resolve(root.getItem("AcroForm")).getItem("Fields"));
        ASSERT_TRUE(fields.isType(GF_ARRAY));
        Gf_ObjectR first = f->resolve(fields.getAt(0)), second = f->resolve(fields.getAt(1));
        EXPECT_EQ(str(f->resolve(first.getItem("V")).getItem("Contents")), signature);
        EXPECT_EQ(str(first.getItem("Contents")), "Sign here");
        EXPECT_EQ(str(second.getItem("V").getItem("Contents")), direct);
    };
    for (const char* name : {"signed-aes.pdf", "signed-rc4.pdf"}) {
        SCOPED_TRACE(name);
        auto src = openPath(fixturePath(name), "user");
        ASSERT_TRUE(src);
        check(src.get());
        std::string path = saveTo(src.get(), "signed.pdf");
        EXPECT_EQ(testpaths::readFile(path).find("Sign here"), std::string::npos);
        auto out = openPath(path, "user");
        ASSERT_TRUE(out);
        check(out.get());
    }
}
