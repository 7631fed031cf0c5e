// The document: creating, opening (path, wide path, memory), passwords, information, pages with
// inherited attributes, XFA documents and closing.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/wide.h"
#include "document/document.h"
#include "document/outline.h"
#include "document/page.h"
#include "document/pagetree.h"
#include "document_helpers.h"
#include "file/crypt.h"
#include "file/file.h"
#include "objects/serialize.h"
#include "paths.h"
#include "warnings.h"

using doctest::leaf;
using doctest::MemDoc;
using doctest::message;
using doctest::withPages;

namespace {

std::string fixturePath(const char* name) { return testpaths::fixture(std::string("document/") + name); }

std::string text(const Gf_ObjectR& obj) {
    char buf[512];
    gf_SprintObject(buf, sizeof buf, obj, true);
    return buf;
}

// The fixture's Title is UTF-16: its bytes hold NULs, so the buffer is compared, not a C text.
bool hasFixtureTitle(Pdf_Document& doc) {
    static const char kStart[] = "\xFE\xFF\x00" "D\x00o\x00" "c";
    char buf[256] = {};
    if (doc.getInfo("Title", buf, sizeof buf)) return false;
    return std::memcmp(buf, kStart, 7) == 0;
}

}  // namespace

// A freshly created document already has a catalog as object 1 that the trailer points at, empty
// page-reference and outline-root arrays, and outline and ocg objects. It has no Info dictionary
// and is not XFA.
TEST(DocumentTest, CreateMakesCatalogAndTrailer) {
    Pdf_Document doc;
    ASSERT_EQ(doc.create(), nullptr);
    ASSERT_TRUE(doc.file);
    EXPECT_EQ(text(doc.file->getTrailer()), "<</Root 1 0 R/Size 4>>");
    EXPECT_EQ(text(doc.root), "<</Type/Catalog>>");
    EXPECT_EQ(text(doc.file->resolve(Gf_ObjectR::newIndirect(1, 0))), "<</Type/Catalog>>");
    EXPECT_TRUE(doc.pageRefs.isType(GF_ARRAY));
    EXPECT_EQ(doc.pageRefs.arraySize(), 0);
    EXPECT_TRUE(doc.outlineRoots.isType(GF_ARRAY));
    EXPECT_EQ(doc.outlineRoots.arraySize(), 0);
    EXPECT_TRUE(doc.outline);
    EXPECT_TRUE(doc.ocg);
    EXPECT_FALSE(doc.info);
    EXPECT_FALSE(doc.isXfa);
    // p starts at 7 so the check proves getPermissions writes 0 even when it returns false for an
    // unencrypted document.
    int p = 7;
    EXPECT_FALSE(doc.getPermissions(&p));
    EXPECT_EQ(p, 0);
    // No page tree yet.
    EXPECT_EQ(doc.getPageCount(), -1);
    // With no page tree and no outlines, loadOutlines still succeeds and just leaves the outline
    // root null.
    EXPECT_EQ(doc.loadOutlines(), nullptr);
    EXPECT_EQ(doc.outline->root, nullptr);
}

TEST(DocumentTest, OpensFromPathWidePathAndMemory) {
    std::string path = fixturePath("plain.pdf");
    {
        Pdf_Document doc;
        ASSERT_EQ(doc.load(path.c_str(), -1, ""), nullptr);
        EXPECT_EQ(doc.getPageCount(), 3);
        EXPECT_TRUE(hasFixtureTitle(doc));
    }
    {
        // A wide path with characters outside ASCII reaches the file as UTF-8.
        std::string dir = testpaths::tempDir();
        std::string utf8Name = dir + "/dok\xC3\xBCment \xE4\xB8\xAD.pdf";
        std::filesystem::copy_file(path, utf8Name);
        std::wstring wide = gf_Utf8ToWide(utf8Name.c_str());
        Pdf_Document doc;
        // A null password is accepted here. On failure the library's last error is printed, so a
        // broken wide-to-UTF-8 route shows its cause.
        ASSERT_EQ(doc.loadW(wide.c_str(), nullptr), nullptr) << message(gf_GetError());
        EXPECT_EQ(doc.getPageCount(), 3);
    }
    {
        std::string bytes = testpaths::readFile(path);
        Pdf_Document doc;
        ASSERT_EQ(doc.load(bytes.data(), static_cast<int>(bytes.size()), ""), nullptr);
        EXPECT_EQ(doc.getPageCount(), 3);
        // Page indices are zero-based, so 2 is the last of the three pages.
        ASSERT_NE(doc.getPage(2), nullptr);
    }
}

TEST(DocumentTest, OpenFailures) {
    Pdf_Document doc;
    std::string missing = testpaths::tempDir() + "/missing.pdf";
    Gf_Error* e = doc.load(missing.c_str(), -1, "");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "File opening failed.");
    EXPECT_STREQ(e->function, "Pdf_Document::load");

    std::wstring wmissing = gf_Utf8ToWide(missing.c_str());
    e = doc.loadW(wmissing.c_str(), "");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->function, "Pdf_Document::loadW");

    // A folder opens but cannot be read: the input failure is returned as it is, no repair.
    std::string dir = testpaths::tempDir();
    {
        testwarn::Captured warnings;
        // A folder gets past the open step, so the failure comes from reading. The captured
        // warnings prove no rebuild was tried: the message begins with "ioerror", and nothing
        // mentions "rebuilt".
        e = doc.load(dir.c_str(), -1, "");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::strncmp(e->message, "ioerror", 7), 0) << e->message;
        EXPECT_FALSE(warnings.has("rebuilt")) << warnings.joined();
    }

    // Not a PDF at all: the repair finds nothing either.
    std::string junk = "this is not a PDF file at all";
    e = doc.load(junk.data(), static_cast<int>(junk.size()), "");
    EXPECT_NE(e, nullptr);
}

// A table that cannot be read makes the open rebuild it by scanning.
TEST(DocumentTest, DamagedTableIsRepaired) {
    // The page tree has two kids and /Count 2, each kid a leaf under object 2.
    std::string pdf = withPages("3 0 R 4 0 R", "2").obj(3, leaf(2)).obj(4, leaf(2)).build();
    size_t at = pdf.rfind("startxref\n");
    ASSERT_NE(at, std::string::npos);
    // The startxref offset is replaced with 12, which does not lead to the table. Loading must
    // therefore scan the file to rebuild it, and both pages must still be found.
    pdf = pdf.substr(0, at) + "startxref\n12\n%%EOF\n";
    MemDoc m;
    ASSERT_EQ(m.load(pdf), nullptr) << message(gf_GetError());
    EXPECT_EQ(m.doc.getPageCount(), 2);
}

// Every bad trailer fails inside loadCommon and leaves doc.file empty, so a failed open keeps no
// half-open file. A missing Root has its own message. A Root that cannot be resolved (object 40)
// or is an array (object 2) both report a broken table.
TEST(DocumentTest, RootMustBeADictionary) {
    struct Case {
        const char* name;
        std::string trailer;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no Root", "/Info 1 0 R", "Syntax Error: Missing Root object"},
        {"Root not loadable", "/Root 40 0 R", "Syntax Error: Broken xref table."},
        {"Root not a dictionary", "/Root 2 0 R", "Syntax Error: Broken xref table."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        minipdf::Builder b;
        b.obj(1, "<< /Title (x) >>").obj(2, "[1 2 3]").trailer(c.trailer);
        MemDoc m;
        Gf_Error* e = m.load(b.build());
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, c.error);
        EXPECT_STREQ(e->function, "Pdf_Document::loadCommon");
        EXPECT_FALSE(m.doc.file);
    }
}

TEST(DocumentTest, DefaultIdentifierWhenTheTrailerHasNone) {
    MemDoc m;
    ASSERT_EQ(m.load(withPages("3 0 R", "1").obj(3, leaf(2)).build()), nullptr);
    EXPECT_EQ(text(m.doc.ID), "[(ABCDEFGHIJKLMNOP)(ABCDEFGHIJKLMNOP)]");
    Pdf_Document doc;
    ASSERT_EQ(doc.load(fixturePath("plain.pdf").c_str(), -1, ""), nullptr);
    EXPECT_EQ(text(doc.ID), "[<00112233445566778899AABBCCDDEEFF><00112233445566778899AABBCCDDEEFF>]");
}

// Inherited attributes are taken from the nearest ancestor that has them, not only from the
// direct parent: the second page of the fixture lies two levels down.
TEST(DocumentTest, PagesInheritFromEveryAncestor) {
    Pdf_Document doc;
    ASSERT_EQ(doc.load(fixturePath("plain.pdf").c_str(), -1, ""), nullptr);
    ASSERT_EQ(doc.getPageCount(), 3);
    struct Expect {
        int objNum;
        int rotate;
        double width, height;
    };
    // Objects 3, 6 and 7 are the three leaves in document order. Their rotation, size and
    // Resources are checked against the values they inherit.
    const Expect expect[] = {{3, 90, 612, 792}, {6, 90, 595, 842}, {7, 0, 612, 792}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Pdf_Page* page = doc.getPage(i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->index, i);
        EXPECT_EQ(page->doc, &doc);
        EXPECT_EQ(gf_ToObjNum(page->pageRef), expect[i].objNum);
        EXPECT_EQ(page->getRotate(), expect[i].rotate);
        double w, h;
        // getPageSize returns an error pointer, null on success, and writes the width and height
        // through the two out-parameters.
        ASSERT_EQ(page->getPageSize(&w, &h), nullptr);
        EXPECT_EQ(w, expect[i].width);
        EXPECT_EQ(h, expect[i].height);
        EXPECT_TRUE(page->pageDict.getItem("Resources").isType(GF_DICT));
        // loadContents fills the page's rotate field, which must match what getRotate found
        // through the ancestors.
        ASSERT_EQ(page->loadContents(), nullptr) << message(gf_GetError());
        EXPECT_EQ(page->rotate, expect[i].rotate);
        // The same object comes back on the next request.
        EXPECT_EQ(doc.getPage(i), page);
    }
    // Indices past the end or below zero return null rather than an error.
    EXPECT_EQ(doc.getPage(3), nullptr);
    EXPECT_EQ(doc.getPage(-1), nullptr);
    // The page-reference list is filled on its first use, with the tree's references in
    // document order.
    EXPECT_EQ(doc.pageRefs.arraySize(), 0);
    // collectPageRefs fills pageRefs, which was empty until now even though all three pages were
    // fetched.
    ASSERT_EQ(doc.collectPageRefs(), nullptr);
    ASSERT_EQ(doc.pageRefs.arraySize(), 3);
    EXPECT_EQ(text(doc.pageRefs), "[3 0 R 6 0 R 7 0 R]");
}

// Here getPage is called before any getPageCount or loadPageTree call and gives null. Once
// loadPageTree has run, the same request returns a page.
TEST(DocumentTest, GetPageBeforeTheTreeIsLoaded) {
    Pdf_Document doc;
    ASSERT_EQ(doc.load(fixturePath("plain.pdf").c_str(), -1, ""), nullptr);
    EXPECT_EQ(doc.getPage(0), nullptr);
    ASSERT_EQ(doc.loadPageTree(), nullptr);
    EXPECT_NE(doc.getPage(0), nullptr);
}

TEST(DocumentTest, InformationReadAndWritten) {
    MemDoc m;
    // The Info dictionary is object 4. Its Author is a reference to a string, object 5, and its
    // Pages entry is a number; these feed the failure cases below.
    ASSERT_EQ(m.load(withPages("3 0 R", "1")
                         .obj(3, leaf(2))
                         .obj(4, "<< /Title (A long enough title) /Author 5 0 R /Pages 3 >>")
                         .obj(5, "(By reference)")
                         .trailer("/Root 1 0 R /Info 4 0 R")
                         .build()),
              nullptr);
    Pdf_Document& doc = m.doc;
    char buf[64];
    ASSERT_EQ(doc.getInfo("Title", buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "A long enough title");
    // A small buffer gets as much as fits, ended by a NUL.
    char small[8];
    // Filling with 'x' makes a missing terminator visible. With 8 bytes, only the first 7
    // characters, "A long ", fit before the NUL.
    std::memset(small, 'x', sizeof small);
    ASSERT_EQ(doc.getInfo("Title", small, sizeof small), nullptr);
    EXPECT_STREQ(small, "A long ");

    // A reference, a number and a missing key are no strings.
    for (const char* key : {"Author", "Pages", "Subject"}) {
        SCOPED_TRACE(key);
        std::strcpy(buf, "old");
        // Each of these fails with the same message. The buffer, preset to "old", is cleared to an
        // empty string, so callers never see stale text.
        Gf_Error* e = doc.getInfo(key, buf, sizeof buf);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, "Error getting document info.");
        EXPECT_STREQ(e->function, "Pdf_Document::getInfo");
        EXPECT_STREQ(buf, "");
    }

    // The UTF-8 bytes come back from getInfo exactly as they were set.
    ASSERT_EQ(doc.setInfo("Subject", "Set \xC3\xA9"), nullptr);
    ASSERT_EQ(doc.getInfo("Subject", buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "Set \xC3\xA9");
}

// Without an Info dictionary, setInfo makes one and points the trailer at it.
TEST(DocumentTest, SetInfoCreatesTheDictionary) {
    Pdf_Document doc;
    ASSERT_EQ(doc.create(), nullptr);
    char buf[32];
    // A created document has no Info dictionary, so reading any key fails until setInfo runs.
    EXPECT_NE(doc.getInfo("Title", buf, sizeof buf), nullptr);
    ASSERT_EQ(doc.setInfo("Title", "New"), nullptr);
    ASSERT_TRUE(doc.getInfoDict());
    Gf_ObjectR ref = doc.file->getTrailer().getItem("Info");
    ASSERT_TRUE(ref.isType(GF_INDIRECT));
    // The trailer holds an indirect reference, and resolving it gives the same dictionary
    // getInfoDict returns.
    EXPECT_EQ(doc.file->resolve(ref), doc.getInfoDict());
    ASSERT_EQ(doc.getInfo("Title", buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "New");
    ASSERT_EQ(doc.setInfo("Author", "Me"), nullptr);
    // The printed form lists Author before Title, even though Title was set first.
    EXPECT_EQ(text(doc.getInfoDict()), "<</Author(Me)/Title(New)>>");
}

// One document object serves several files in turn.
TEST(DocumentTest, CloseThenLoadAnother) {
    Pdf_Document doc;
    ASSERT_EQ(doc.load(fixturePath("plain.pdf").c_str(), -1, ""), nullptr);
    ASSERT_EQ(doc.getPageCount(), 3);
    ASSERT_NE(doc.getPage(1), nullptr);
    // close empties the file, root, page tree and page cache. A second close on an already closed
    // document also returns null.
    EXPECT_EQ(doc.close(), nullptr);
    EXPECT_FALSE(doc.file);
    EXPECT_FALSE(doc.root);
    EXPECT_FALSE(doc.pageTree);
    EXPECT_TRUE(doc.pages.empty());
    EXPECT_EQ(doc.close(), nullptr);

    std::string bytes = withPages("3 0 R", "1").obj(3, leaf(2, "/MediaBox [0 0 5 5]")).build();
    ASSERT_EQ(doc.load(bytes.data(), static_cast<int>(bytes.size()), ""), nullptr);
    EXPECT_EQ(doc.getPageCount(), 1);
    doc.close();
    // create followed by load shows that loading replaces a created document as well as a closed
    // one.
    ASSERT_EQ(doc.create(), nullptr);
    // Opening with the owner password marks the document as owner-authenticated. The plain file
    // loaded next must clear that flag and the stored password.
    ASSERT_EQ(doc.load(fixturePath("rc4-128.pdf").c_str(), -1, "owner"), nullptr);
    EXPECT_TRUE(doc.isOwnerAuthenticated());
    ASSERT_EQ(doc.load(fixturePath("plain.pdf").c_str(), -1, ""), nullptr);
    // Nothing of the encrypted file is left over.
    EXPECT_FALSE(doc.isOwnerAuthenticated());
    EXPECT_EQ(doc.password[0], 0);
    EXPECT_EQ(doc.getPageCount(), 3);
}

TEST(DocumentTest, PasswordsAndPermissions) {
    struct Case {
        const char* file;
        const char* password;
        const char* error;  // null when the open succeeds
        bool owner;
        int permissions;
    };
    // The permissions column holds the signed value getPermissions reports for each fixture. Every
    // file except plain.pdf is encrypted.
    const std::vector<Case> cases = {
        {"plain.pdf", "anything", nullptr, false, 0},
        {"rc4-128.pdf", "user", nullptr, false, -4},
        {"rc4-128.pdf", "owner", nullptr, true, -4},
        {"rc4-128.pdf", "", "Wrong password.", false, 0},
        {"rc4-128.pdf", "guess", "Wrong password.", false, 0},
        {"aes-128.pdf", "", nullptr, false, -4},
        {"aes-128.pdf", "owner", nullptr, true, -4},
        {"rc4-40.pdf", "u", nullptr, false, -8},
        {"rc4-40.pdf", "o", nullptr, true, -8},
        // The owner password is empty and the user password is not: the empty text matches
        // only as owner password, which does not open the file; the user password does.
        {"owner-empty.pdf", "", "Wrong password.", false, 0},
        {"owner-empty.pdf", nullptr, "Wrong password.", false, 0},
        {"owner-empty.pdf", "secret", nullptr, false, -3904},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + (c.password ? c.password : "(null)"));
        Pdf_Document doc;
        // c.password may be null; the owner-empty.pdf row passes null to check that it is refused
        // like the empty text.
        Gf_Error* e = doc.load(fixturePath(c.file).c_str(), -1, c.password);
        if (c.error) {
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->message, c.error);
            continue;
        }
        ASSERT_EQ(e, nullptr) << message(e);
        // p starts at 1 so that plain.pdf's expected 0 shows the call really wrote the value.
        int p = 1;
        bool encrypted = doc.getPermissions(&p);
        EXPECT_EQ(encrypted, std::strcmp(c.file, "plain.pdf") != 0);
        EXPECT_EQ(p, c.permissions);
        EXPECT_EQ(doc.isOwnerAuthenticated(), c.owner);
        if (encrypted) {
            // On success the document keeps the password text exactly as given. It also prepares a
            // crypt object for saving.
            EXPECT_STREQ(doc.password, c.password);
            EXPECT_NE(doc.file->cryptForSave, nullptr);
        }
        // The strings decrypt: the Title is the fixture's.
        EXPECT_TRUE(hasFixtureTitle(doc));
        EXPECT_EQ(doc.getPageCount(), 3);
    }
}

TEST(DocumentTest, PasswordTextIsCutAndNeedsEncryption) {
    Pdf_Document doc;
    ASSERT_EQ(doc.load(fixturePath("plain.pdf").c_str(), -1, ""), nullptr);
    // On an unencrypted file setPasswordText returns false and does not turn on owner
    // authentication.
    EXPECT_FALSE(doc.setPasswordText(true, "x"));
    EXPECT_FALSE(doc.isOwnerAuthenticated());
    ASSERT_EQ(doc.load(fixturePath("rc4-128.pdf").c_str(), -1, "user"), nullptr);
    std::string longText(300, 'p');
    // On an encrypted file a 300-character text is accepted but stored cut to 127 characters, and
    // the document then counts as owner-authenticated.
    EXPECT_TRUE(doc.setPasswordText(true, longText.c_str()));
    EXPECT_EQ(std::strlen(doc.password), 127u);
    EXPECT_TRUE(doc.isOwnerAuthenticated());
}

TEST(DocumentTest, IsEncryptedFile) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"plain.pdf", 0}, {"rc4-128.pdf", 1}, {"aes-128.pdf", 1}, {"owner-empty.pdf", 1}};
    for (const auto& c : cases) {
        int flag = -1;
        ASSERT_EQ(pdf_IsEncryptedFile(fixturePath(c.first).c_str(), &flag), nullptr) << c.first;
        EXPECT_EQ(flag, c.second) << c.first;
    }
    int flag = -1;
    std::string missing = testpaths::tempDir() + "/none.pdf";
    Gf_Error* e = pdf_IsEncryptedFile(missing.c_str(), &flag);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "File opening failed.");
    EXPECT_EQ(flag, 0);
}

namespace {

// Builds a PDF whose AcroForm /XFA array pairs packet names with streams 5, 6 and 7. The template
// packet, stream 6, carries templateText. The page tree has `pages` leaves numbered from object
// 10.
std::string xfaDocument(const std::string& templateText, int pages = 2) {
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(10 + i) + " 0 R ";
        b.obj(10 + i, leaf(2, "/MediaBox [0 0 10 10]"));
    }
    b.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.obj(4, "<< /Fields [] /XFA [(xdp:xdp) 5 0 R (template) 6 0 R (</xdp:xdp>) 7 0 R] >>");
    b.stream(5, "<?xml version=\"1.0\"?>\n<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">");
    b.stream(6, templateText);
    b.stream(7, "</xdp:xdp>");
    b.trailer("/Root 1 0 R");
    return b.build();
}

}  // namespace

TEST(DocumentTest, XfaDocumentHasOnePageThenAPlainFileLoads) {
    Pdf_Document doc;
    std::string bytes = xfaDocument("<template baseProfile=\"interactiveForms\"/>", 5);
    ASSERT_EQ(doc.load(bytes.data(), static_cast<int>(bytes.size()), ""), nullptr) << message(gf_GetError());
    // With a valid template the document is XFA. getPageCount reports 1, while the pageCount field
    // keeps the tree's 5, and only page 0 can be fetched.
    EXPECT_EQ(doc.isXfa, 1);
    ASSERT_TRUE(doc.xfa);
    EXPECT_EQ(doc.getPageCount(), 1);
    EXPECT_EQ(doc.pageCount, 5);
    EXPECT_NE(doc.getPage(0), nullptr);
    EXPECT_EQ(doc.getPage(1), nullptr);
    // close resets isXfa and xfa, so the plain file loaded next counts its three pages normally.
    doc.close();
    EXPECT_EQ(doc.isXfa, 0);
    EXPECT_FALSE(doc.xfa);
    ASSERT_EQ(doc.load(fixturePath("plain.pdf").c_str(), -1, ""), nullptr);
    EXPECT_EQ(doc.getPageCount(), 3);
}

// A form whose packets cannot be read leaves a plain document with the page tree's pages; a
// save keeps /XFA as the file had it.
TEST(DocumentTest, BrokenXfaOpensAsAPlainDocument) {
    const std::vector<std::string> templates = {
        "<template><unclosed></template",  // does not parse
        "<notTemplate/>",                  // no template element
    };
    for (const std::string& t : templates) {
        SCOPED_TRACE(t);
        MemDoc m;
        testwarn::Captured warnings;
        ASSERT_EQ(m.load(xfaDocument(t, 3)), nullptr) << message(gf_GetError());
        // The warning is matched against the exact text the loader emits; a changed spelling there
        // breaks this check.
        EXPECT_TRUE(warnings.has("Failed to load 'XFA' pacakge.")) << warnings.joined();
        EXPECT_EQ(m.doc.isXfa, 0);
        EXPECT_FALSE(m.doc.xfa);
        EXPECT_EQ(m.doc.getPageCount(), 3);
        EXPECT_NE(m.doc.getPage(2), nullptr);

        std::string out = testpaths::tempDir() + "/broken-xfa.pdf";
        // Saving with flag 0 and reopening must hit the same XFA warning. This shows the saved
        // file still carries the broken packets unchanged.
        ASSERT_EQ(m.doc.save(out.c_str(), 0), nullptr) << message(gf_GetError());
        Pdf_Document saved;
        testwarn::Captured again;
        ASSERT_EQ(saved.load(out.c_str(), -1, ""), nullptr) << message(gf_GetError());
        EXPECT_TRUE(again.has("Failed to load 'XFA' pacakge."));
        Gf_ObjectR form = saved.file->resolve(saved.root.getItem("AcroForm"));
        Gf_ObjectR xfa = form.isType(GF_DICT) ? form.getItem("XFA") : Gf_ObjectR();
        ASSERT_TRUE(xfa.isType(GF_ARRAY));
        // The array alternates name and stream: three packets give six entries, and index 3 is the
        // reference to the template stream.
        EXPECT_EQ(xfa.arraySize(), 6);
        Gf_Buffer* b = nullptr;
        Gf_ObjectR packet = xfa.getAt(3);
        ASSERT_EQ(saved.file->loadStream(&b, packet.toObjNum(), packet.toGenNum()), nullptr);
        // The stream's bytes run from base up to wp, and they must equal the template text byte
        // for byte.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b->base), static_cast<size_t>(b->wp - b->base)), t);
        gf_DropBuffer(b);
        saved.close();
        m.doc.close();
    }
}

// Loading a new file into a document that still holds one replaces it whole.
TEST(DocumentTest, LoadOverAnOpenDocument) {
    Pdf_Document doc;
    ASSERT_EQ(doc.load(fixturePath("plain.pdf").c_str(), -1, ""), nullptr);
    ASSERT_EQ(doc.getPageCount(), 3);
    std::string bytes = withPages("3 0 R", "1").obj(3, leaf(2, "/MediaBox [0 0 5 5]")).build();
    // Loading over an open document replaces it whole: one page remains, with the new 5-unit
    // MediaBox.
    ASSERT_EQ(doc.load(bytes.data(), static_cast<int>(bytes.size()), ""), nullptr);
    EXPECT_EQ(doc.getPageCount(), 1);
    double w, h;
    ASSERT_EQ(doc.getPage(0)->getPageSize(&w, &h), nullptr);
    EXPECT_EQ(w, 5);
}

TEST(DocumentTest, PrepareSaveLoadsObjectStreamObjects) {
    Pdf_Document doc;
    // qpdf's object-stream fixture of the cross-reference tests.
    ASSERT_EQ(doc.load(testpaths::fixture("xref/qpdf-objstm.pdf").c_str(), -1, ""), nullptr) << message(gf_GetError());
    // After prepareSave, every table entry of type 'o' has its object loaded in memory.
    ASSERT_EQ(doc.prepareSave(), nullptr);
    for (int n = 0; n < doc.file->xrefCount(); ++n)
        if (doc.file->entry(n).type == 'o') {
            EXPECT_TRUE(doc.file->entry(n).obj) << n;
        }
}

// Counting the pages of a large file reads the Pages root and nothing more: no page object is
// in the file's cache afterwards. Asking for one page loads that page alone.
TEST(DocumentTest, PageCountLoadsNoPage) {
    // Object 2 is the root, objects 10 to 19 are the intermediate nodes, and objects 100 to 1099
    // are the pages.
    const int pages = 1000;
    // Ten nodes of a hundred pages each; pages are objects 100 and up.
    std::string rootKids;
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (int k = 0; k < 10; ++k) {
        std::string kids;
        for (int i = 0; i < 100; ++i) {
            // For example, k = 5 and i = 17 give object 100 + 500 + 17 = 617.
            int page = 100 + k * 100 + i;
            kids += std::to_string(page) + " 0 R ";
            b.obj(page, leaf(10 + k, "/MediaBox [0 0 10 10]"));
        }
        b.obj(10 + k, "<< /Type /Pages /Parent 2 0 R /Count 100 /Kids [" + kids + "] >>");
        rootKids += std::to_string(10 + k) + " 0 R ";
    }
    b.obj(2, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + rootKids + "] >>");
    b.trailer("/Root 1 0 R");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    Pdf_File* f = m.doc.file.get();
    // Counts how many page objects have a cached object in the file's table.
    auto cachedPages = [&] {
        int n = 0;
        for (int num = 100; num < 100 + pages; ++num) n += f->entry(num).obj ? 1 : 0;
        return n;
    };
    // The count comes from the root's /Count alone: no page and no intermediate node is cached
    // afterwards.
    EXPECT_EQ(m.doc.getPageCount(), pages);
    EXPECT_EQ(cachedPages(), 0);
    for (int k = 0; k < 10; ++k) EXPECT_FALSE(f->entry(10 + k).obj) << "node " << 10 + k;
    // Index 517 lies in node k = 5 at i = 17, so the page is object 617, and exactly one page ends
    // up cached.
    Pdf_Page* page = m.doc.getPage(517);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(gf_ToObjNum(page->pageRef), 617);
    EXPECT_EQ(cachedPages(), 1);
}
