// The complete-file writer: layout of what it writes, which objects and rows it writes, stream
// lengths, the side file, and the safety of the target on failure.
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "file_fixture.h"
#include "save_support.h"

using filetest::OpenFile;
using filetest::PdfBuilder;
using savetest::Row;
using savetest::tableRows;
using savetest::trailerText;

namespace {

// Saves with mode 0 to the temporary folder and reads the result back. When err is given, the
// error is handed to the caller instead of failing the test. Any error gives an empty string. It
// does not collect first, so the tests that need a collection call savetest::collect themselves.
std::string savedBytes(Pdf_File* f, const std::string& name = "out.pdf", Gf_Error** err = nullptr) {
    std::string path = testpaths::tempDir() + "/" + name;
    Gf_Error* e = f->save(path.c_str(), 0);
    if (err) *err = e;
    else EXPECT_EQ(e, nullptr) << (e ? e->message : "");
    return e ? std::string() : testpaths::readFile(path);
}

// Builds a catalog, an empty page tree and an Info dictionary as objects 1 to 3. The trailer
// carries an ID array and whatever extra text the caller adds, so a test can check which trailer
// keys the writer keeps.
std::string threeObjects(const std::string& extraTrailer = "") {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.add(3, "<< /Title (Three) >>");
    return b.finish("/Root 1 0 R /Info 3 0 R /ID [<0102> <0304>] " + extraTrailer);
}

}  // namespace

TEST(SaveWriter, WritesHeaderObjectsOneTableAndAShortTrailer) {
    OpenFile src(threeObjects("/Custom 5"));
    ASSERT_EQ(src.loadError, nullptr) << src.loadMessage;
    ASSERT_EQ(savetest::collect(src.file.get()), nullptr);
    std::string out = savedBytes(src.file.get());

    // The header is the version line (9 bytes), a comment of four bytes above 127 with its newline
    // (6), and a blank line (1): 16 bytes in all.
    EXPECT_EQ(out.substr(0, 16), std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n\n"));
    std::vector<Row> rows = tableRows(out);
    ASSERT_GE(rows.size(), 4u);
    // Row 0 heads the free list and always carries generation 65535.
    EXPECT_EQ(rows[0].letter, 'f');
    EXPECT_EQ(rows[0].gen, 65535);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(rows[n].letter, 'n');
        EXPECT_EQ(rows[n].gen, 0);
        // Each in-use row's offset must land exactly on "n 0 obj\n". The 8 bytes compared fit the
        // one-digit numbers used here.
        EXPECT_EQ(out.compare(static_cast<size_t>(rows[n].offset), 8, std::to_string(n) + " 0 obj\n"), 0) << n;
    }
    // Tokens are written with no spaces between delimiters. The keys come out in a different order
    // from the source, with Pages before Type.
    EXPECT_NE(out.find("1 0 obj\n<</Pages 2 0 R/Type/Catalog>>\nendobj\n"), std::string::npos);
    EXPECT_NE(out.find("3 0 obj\n<</Title(Three)>>\nendobj\n"), std::string::npos);

    // The table is located by its one subsection header, "xref\n0 N\n", where N is the number of
    // rows parsed.
    size_t xref = out.find("xref\n0 " + std::to_string(rows.size()) + "\n");
    ASSERT_NE(xref, std::string::npos);
    // Only Size, Root and Info survive in the trailer: the source's /ID and /Custom are not
    // written. startxref holds the offset of "xref".
    std::string expected = "trailer\n<<\n  /Size " + std::to_string(rows.size()) +
                           "\n  /Root 1 0 R\n  /Info 3 0 R\n>>\n\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    EXPECT_EQ(trailerText(out), expected);
    // Every row is 20 bytes and a blank line separates the table from the trailer.
    EXPECT_EQ(out.find("\n\ntrailer\n"), xref + 5 + std::to_string(rows.size()).size() + 3 + 20 * rows.size() - 1);
    // After the save, the file's own startxref field holds the offset of the table just written.
    EXPECT_EQ(src->startxref, static_cast<int>(xref));
}

// Appends an incremental update that replaces object 3. It has a one-row table and a Prev that
// points back at the base table.
TEST(SaveWriter, UpdatedFileIsWrittenWholeWithNewestObjectsAndNoPrev) {
    std::string base = threeObjects();
    // Adding 10 skips "startxref\n" so that stoi reads the offset number.
    size_t prevXref = base.rfind("startxref\n") + 10;
    int prev = std::stoi(base.substr(prevXref));
    std::string update = "3 0 obj\n<< /Title (Updated) >>\nendobj\n";
    size_t updAt = base.size();
    std::string text = base + update;
    size_t x = text.size();
    char row[32];
    // A table row is 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space, the
    // letter, a space and a newline.
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", updAt);
    text += "xref\n3 1\n" + std::string(row) + "trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R /Prev " + std::to_string(prev) +
            " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
    OpenFile src(text);
    ASSERT_EQ(src.loadError, nullptr) << src.loadMessage;
    ASSERT_EQ(savetest::collect(src.file.get()), nullptr);
    std::string out = savedBytes(src.file.get());
    // Only the newest version of object 3 is written. The output has no Prev, and find and rfind
    // agree, so there is exactly one table.
    EXPECT_EQ(out.find("(Three)"), std::string::npos);
    EXPECT_NE(out.find("<</Title(Updated)>>"), std::string::npos);
    EXPECT_EQ(out.find("/Prev"), std::string::npos);
    EXPECT_EQ(out.find("\nxref\n"), out.rfind("\nxref\n"));
    OpenFile again(out, false);
    EXPECT_EQ(again.loadError, nullptr) << again.loadMessage;
    EXPECT_EQ(filetest::text(again.object(3), "Title"), "Updated");
}

TEST(SaveWriter, UnreachedObjectsBecomeFreeRowsWithRaisedGeneration) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Object 3 is reached by nothing, and object 4 only through object 3, so neither is reached
    // from Root.
    b.add(3, "<< /Orphan true /Next 4 0 R >>");
    // Object 4 starts at generation 7; its free row is expected at 8.
    b.add(4, "<< /Also orphan >>", nullptr, 7);
    OpenFile src(b.finish("/Root 1 0 R"));
    ASSERT_EQ(src.loadError, nullptr);
    ASSERT_EQ(savetest::collect(src.file.get()), nullptr);
    std::vector<Row> rows = tableRows(savedBytes(src.file.get()));
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[3].letter, 'f');
    EXPECT_EQ(rows[3].gen, 1);
    EXPECT_EQ(rows[4].letter, 'f');
    EXPECT_EQ(rows[4].gen, 8);
    // The deleted entries are chained: 3 names 4 as the next free number.
    EXPECT_EQ(rows[3].offset, 4);
}

TEST(SaveWriter, ObjectStreamObjectsAreWrittenAsPlainObjects) {
    auto f = savetest::openPath(testpaths::fixture("save/objstm.pdf"));
    ASSERT_TRUE(f);
    // held collects the rows of objects stored inside object streams (type 'o'). streams collects
    // the ObjStm and XRef streams themselves. A zero from loadObject means the load succeeded.
    std::vector<int> held, streams;
    for (int n = 1; n < f->xrefCount(); ++n) {
        if (f->entry(n).type == 'o') held.push_back(n);
        Gf_ObjectR o;
        if (f->entry(n).type == 'n' && !f->loadObject(n, f->entry(n).gen, o) &&
            (filetest::name(o, "Type") == "ObjStm" || filetest::name(o, "Type") == "XRef"))
            streams.push_back(n);
    }
    ASSERT_FALSE(held.empty());
    ASSERT_EQ(streams.size(), 2u);
    ASSERT_EQ(savetest::collect(f.get()), nullptr);
    std::string out = savedBytes(f.get());
    std::vector<Row> rows = tableRows(out);
    for (int n : held) {
        ASSERT_LT(static_cast<size_t>(n), rows.size());
        EXPECT_EQ(rows[n].letter, 'n') << n;
        EXPECT_EQ(rows[n].gen, 0) << n;
        // Each formerly compressed object now starts with its own "n 0 obj" at its row's offset.
        // The compared length is the digits of n plus 6.
        EXPECT_EQ(out.compare(static_cast<size_t>(rows[n].offset), std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0);
    }
    // The container streams are not written. Their rows turn free with generation 1.
    for (int n : streams) {
        EXPECT_EQ(rows[n].letter, 'f') << n;
        EXPECT_EQ(rows[n].gen, 1) << n;
    }
    EXPECT_EQ(out.find("/ObjStm"), std::string::npos);
    EXPECT_EQ(out.find("/XRef"), std::string::npos);

    OpenFile again(out, false);
    ASSERT_EQ(again.loadError, nullptr) << again.loadMessage;
    // A reopened output has no compressed rows left.
    for (int n = 1; n < again->xrefCount(); ++n) EXPECT_NE(again->entry(n).type, 'o');
}

TEST(SaveWriter, VersionLineIsNeverBelowOnePointZero) {
    struct Case {
        double version;
        const char* line;
    } cases[] = {{1.7, "%PDF-1.7\n"}, {1.4, "%PDF-1.4\n"}, {2.0, "%PDF-2.0\n"}, {0.0, "%PDF-1.0\n"},
                 {-3.0, "%PDF-1.0\n"}, {std::nan(""), "%PDF-1.0\n"}, {1e300, "%PDF-9.9\n"}};
    for (const auto& c : cases) {
        OpenFile src(threeObjects());
        ASSERT_EQ(src.loadError, nullptr);
        src->version = c.version;
        std::string out = savedBytes(src.file.get());
        EXPECT_EQ(out.substr(0, std::strlen(c.line)), c.line) << c.version;
    }
}

TEST(SaveWriter, StreamLengthAlwaysCountsTheBytesWritten) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /A 3 0 R /B 4 0 R /C 6 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Object 3's Length is indirect object 5, which holds 8: exactly the byte count of "indirect".
    // Object 4 declares 500 bytes, far more than its data.
    b.addStream(3, "<< /Length 5 0 R >>", "indirect");
    b.addStream(4, "<< /Length 500 >>", "too long a Length");
    b.add(5, "8");
    b.addStream(6, "<< /Length 3 >>", "abc");
    OpenFile src(b.finish("/Root 1 0 R"));
    ASSERT_EQ(src.loadError, nullptr);
    // An in-memory stream whose dictionary still holds a stale Length.
    ASSERT_EQ(src->updateStreamData(6, 0, "replaced data", 13), nullptr);
    ASSERT_EQ(savetest::collect(src.file.get()), nullptr);
    std::string out = savedBytes(src.file.get());
    // A matching indirect Length stays as it is.
    EXPECT_NE(out.find("3 0 obj\n<</Length 5 0 R>>\nstream\nindirect"), std::string::npos);
    // The data the reader takes is cut at the end of the file, and Length says so.
    Row r = tableRows(out)[4];
    std::string obj4 = out.substr(static_cast<size_t>(r.offset), 40);
    EXPECT_EQ(obj4.find("/Length 500"), std::string::npos) << obj4;
    EXPECT_NE(out.find("6 0 obj\n<</Length 13>>\nstream\nreplaced dataendstream\n"), std::string::npos);
    // The cached dictionary is not changed by the writer.
    EXPECT_EQ(src.object(6).getItem("Length").toInt(), 3);

    OpenFile again(out, false);
    ASSERT_EQ(again.loadError, nullptr);
    int len4 = again.object(4).getItem("Length").toInt();
    // Once reopened, object 4's Length equals the bytes its stream actually yields.
    EXPECT_EQ(savetest::loaded(again.file.get(), 4).size(), static_cast<size_t>(len4));
    EXPECT_EQ(savetest::loaded(again.file.get(), 6), "replaced data");
}

TEST(SaveWriter, BlankEntriesReachedByDanglingReferencesAreFreeRows) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Lost 3 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.add(4, "<< /Kept 1 0 R >>");
    // Object 3 is in no section of the table.
    std::string text = b.finish("/Root 1 0 R /Other 4 0 R");
    // The header "xref\n0 5\n" is 9 bytes. The 100 bytes after it are the five 20-byte rows.
    size_t at = text.find("xref\n0 5\n");
    ASSERT_NE(at, std::string::npos);
    std::string rows = text.substr(at + 9, 100);
    // Keeps rows 0 to 2 (60 bytes) and adds a subsection "4 1" holding row 4 (bytes 80 to 100).
    // Row 3 disappears, so object 3 has no entry at all.
    text = text.substr(0, at) + "xref\n0 3\n" + rows.substr(0, 60) + "4 1\n" + rows.substr(80) +
           text.substr(at + 9 + 100);
    // the startxref offset is unchanged: the table starts at the same place
    OpenFile src(text, false);
    ASSERT_EQ(src.loadError, nullptr) << src.loadMessage;
    // Type 0 means the table has no row for that number.
    ASSERT_EQ(src->entry(3).type, 0);
    ASSERT_EQ(savetest::collect(src.file.get()), nullptr);
    std::string out = savedBytes(src.file.get());
    std::vector<Row> written = tableRows(out);
    ASSERT_GE(written.size(), 5u);
    EXPECT_EQ(written[3].letter, 'f');
    EXPECT_EQ(written[4].letter, 'n');
    for (const Row& r : written) EXPECT_TRUE(r.letter == 'n' || r.letter == 'f');
    // The dangling reference is written unchanged, and its number gets a free row.
    EXPECT_NE(out.find("/Lost 3 0 R"), std::string::npos);
}

TEST(SaveWriter, SideFileHoldsTheInUseRows) {
    OpenFile src(threeObjects());
    ASSERT_EQ(src.loadError, nullptr);
    std::string dir = testpaths::tempDir();
    std::string path = dir + "/a.pdf";
    // Mode 1 also writes a side file at the target path plus ".sig".
    ASSERT_EQ(src->save(path.c_str(), 1), nullptr);
    std::string out = testpaths::readFile(path);
    std::string side = testpaths::readFile(path + ".sig");
    std::string expected;
    size_t at = out.find("xref\n0 ");
    at = out.find('\n', at + 5) + 1;
    // The side file must equal the in-use rows copied byte for byte, in table order. Three objects
    // give 3 × 20 = 60 bytes.
    for (const Row& r : tableRows(out)) {
        if (r.letter == 'n') expected += out.substr(at, 20);
        at += 20;
    }
    EXPECT_EQ(side, expected);
    EXPECT_EQ(side.size(), 60u);
    EXPECT_EQ((std::vector<std::string>{"a.pdf", "a.pdf.sig"}), savetest::listDir(dir));

    // A side path beyond 511 characters is refused before anything is written.
    std::string longPath = dir + "/" + std::string(511 - dir.size() - 1 - 4 + 1, 'x');
    Gf_Error* e = src->save(longPath.c_str(), 1);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(std::strstr(e->message, "RangeCheck"), nullptr) << e->message;
    // The refused save leaves no new file in the folder.
    EXPECT_EQ((std::vector<std::string>{"a.pdf", "a.pdf.sig"}), savetest::listDir(dir));
}

TEST(SaveWriter, WidePathsAreWrittenAsUtf8) {
    OpenFile src(threeObjects());
    ASSERT_EQ(src.loadError, nullptr);
    std::string dir = testpaths::tempDir();
    std::wstring wide = std::wstring(dir.begin(), dir.end()) + L"/\u00e9t\u00e9 \u5f33.pdf";
    ASSERT_EQ(src->saveW(wide.c_str(), 0), nullptr);
    // The non-ASCII characters of the wide path appear in the file name as UTF-8 bytes.
    EXPECT_EQ((std::vector<std::string>{"\xc3\xa9t\xc3\xa9 \xe5\xbc\xb3.pdf"}), savetest::listDir(dir));
}

TEST(SaveWriter, RepeatedSavesWriteTheSameBytes) {
    auto f = savetest::openPath(testpaths::fixture("save/letters.pdf"));
    ASSERT_TRUE(f);
    ASSERT_EQ(savetest::collect(f.get()), nullptr);
    std::string first = savedBytes(f.get(), "one.pdf");
    std::string second = savedBytes(f.get(), "two.pdf");
    EXPECT_EQ(first, second);
}

// ---------------------------------------------------------------------------------------------
// The target on failure

TEST(SaveTarget, FailedSaveLeavesTheOldTargetAndNoTemporary) {
    std::string dir = testpaths::tempDir();
    std::string target = dir + "/target.pdf";
    testpaths::writeFile(target, "old contents");
    // Mode 0640 is set here so that it can be checked after the successful save further down.
    chmod(target.c_str(), 0640);
    // Object 15 cannot be loaded: alone it is written as null. A stream of the file that is
    // still being read holds the file's one input stream, so that the save cannot read the data
    // of the first stream it writes, and ends half written.
    auto f = savetest::openPath(testpaths::fixture("save/broken-object.pdf"));
    ASSERT_TRUE(f);
    ASSERT_EQ(savetest::collect(f.get()), nullptr);
    int stream = 0;
    // Picks the first in-use stream other than the broken object 15 to keep open.
    for (int n = 1; n < f->xrefCount() && !stream; ++n)
        if (n != 15 && (f->entry(n).type == 'n') && f->isStream(n, 0)) stream = n;
    ASSERT_NE(stream, 0);
    Gf_InputStream* reading = nullptr;
    ASSERT_EQ(f->openRawInputStream(&reading, stream, 0, false), nullptr);
    Gf_StreamRef<Gf_InputStream> held(reading);
    // Reading one byte keeps the raw stream active while the save runs, which makes the save fail
    // with "still being read".
    ASSERT_GE(held->readByte(), 0);
    Gf_Error* e = f->save(target.c_str(), 1);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(std::strstr(e->message, "still being read"), nullptr) << e->message;
    // The reader is dropped before the target is inspected.
    held.reset();
    EXPECT_EQ(testpaths::readFile(target), "old contents");
    // The failed save left the old bytes and no temporary file in the folder.
    EXPECT_EQ((std::vector<std::string>{"target.pdf"}), savetest::listDir(dir));

    // A save that works replaces it and keeps its permissions.
    auto good = savetest::openPath(testpaths::fixture("save/letters.pdf"));
    ASSERT_TRUE(good);
    ASSERT_EQ(good->save(target.c_str(), 0), nullptr);
    EXPECT_EQ(testpaths::readFile(target).substr(0, 5), "%PDF-");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The replaced target keeps the permission bits it had before.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ((std::vector<std::string>{"target.pdf"}), savetest::listDir(dir));
}

TEST(SaveTarget, AFullDeviceIsAFailure) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    auto f = savetest::openPath(testpaths::fixture("save/letters.pdf"));
    ASSERT_TRUE(f);
    // Writes to /dev/full fail for lack of space. The save must report an ioerror, and the device
    // must remain a character device rather than be replaced by a regular file.
    Gf_Error* e = f->save("/dev/full", 0);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(std::strstr(e->message, "ioerror"), nullptr) << e->message;
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SaveTarget, MissingFolderFailsCleanly) {
    auto f = savetest::openPath(testpaths::fixture("save/letters.pdf"));
    ASSERT_TRUE(f);
    std::string path = testpaths::tempDir() + "/no/such/folder/x.pdf";
    Gf_Error* e = f->save(path.c_str(), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(std::strstr(e->message, "ioerror"), nullptr) << e->message;
}

TEST(SaveTarget, SavingOverTheFileBeingReadIsSafe) {
    std::string dir = testpaths::tempDir();
    std::string path = dir + "/self.pdf";
    // Works on a copy, so that the file being read and the target are the same path.
    testpaths::writeFile(path, testpaths::readFile(testpaths::fixture("save/letters.pdf")));
    auto f = savetest::openPath(path);
    ASSERT_TRUE(f);
    // Nothing loaded yet: every object is read from the file while it is being replaced.
    ASSERT_EQ(f->save(path.c_str(), 0), nullptr);
    auto again = savetest::openPath(path);
    ASSERT_TRUE(again);
    // Objects 13 to 17 hold the five page contents: object n says "letter n − 12".
    for (int n = 13; n <= 17; ++n)
        EXPECT_EQ(savetest::loaded(again.get(), n), "BT /F1 12 Tf 20 20 Td (letter " + std::to_string(n - 12) + ") Tj ET");
    // The open file still reads its own data afterwards, and saves again.
    EXPECT_EQ(savetest::loaded(f.get(), 13), "BT /F1 12 Tf 20 20 Td (letter 1) Tj ET");
    ASSERT_EQ(f->save(path.c_str(), 0), nullptr);
    EXPECT_EQ((std::vector<std::string>{"self.pdf"}), savetest::listDir(dir));
}

TEST(SaveTarget, ALinkedTargetIsReplacedBehindItsLink) {
    std::string dir = testpaths::tempDir();
    std::string real = dir + "/real.pdf", link = dir + "/link.pdf";
    testpaths::writeFile(real, "old");
    ASSERT_EQ(symlink("real.pdf", link.c_str()), 0);
    auto f = savetest::openPath(testpaths::fixture("save/letters.pdf"));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->save(link.c_str(), 0), nullptr);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    // The link itself remains a symbolic link. The file it points to receives the new bytes, and
    // no extra file is left in the folder.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(testpaths::readFile(real).substr(0, 5), "%PDF-");
    EXPECT_EQ((std::vector<std::string>{"link.pdf", "real.pdf"}), savetest::listDir(dir));
}

TEST(SaveTarget, WrittenFileChecksCleanWithQpdf) {
    if (!savetest::haveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
    // Each fixture is collected, saved with mode 0 and then run through qpdf --check, which must
    // exit with 0.
    for (const char* name : {"letters.pdf", "objstm.pdf", "inherit.pdf"}) {
        auto f = savetest::openPath(testpaths::fixture(std::string("save/") + name));
        ASSERT_TRUE(f);
        ASSERT_EQ(savetest::collect(f.get()), nullptr);
        std::string path = testpaths::tempDir() + "/" + name;
        ASSERT_EQ(f->save(path.c_str(), 0), nullptr);
        std::string out;
        EXPECT_EQ(savetest::run("qpdf --check '" + path + "' 2>&1", &out), 0) << name << ": " << out;
    }
}
