// Hostile documents: page trees with cycles, huge counts and deep or wide nesting, looping Parent
// chains, endless outlines, broken XFA, and seeded mutations of whole files. Each finishes
// quickly with a result or an error, never a crash or a hang.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../engine/document_helpers.h"
#include "document/outline.h"
#include "document/page.h"
#include "document/pagetree.h"
#include "file/file.h"
#include "paths.h"
#include "warnings.h"

using doctest::leaf;
using doctest::message;
using doctest::MemDoc;
using doctest::withPages;

namespace {

// Everything a viewer would touch: count, pages, boxes, contents, outline.
void exercise(Pdf_Document& doc) {
    int n = doc.getPageCount();
    for (int i = 0; i < n && i < 64; ++i) {
        Pdf_Page* page = doc.getPage(i);
        if (!page) continue;
        double x0, y0, x1, y1, w, h;
        page->getPageBBox(&x0, &y0, &x1, &y1);
        page->getPageSize(&w, &h);
        page->getRotate();
        page->getBBoxRecord();
        if (!page->loadContents()) page->releaseContents();
    }
    doc.loadOutlines();
}

}  // namespace

// Nodes nested far deeper than any real tree: the search stops at its depth limit.
TEST(DocumentHostileTest, DeepPageTree) {
    const int depth = 20000;
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < depth; ++i) {
        int num = 2 + i;
        // Count 2 with one kid, so that every level is a plain node walk.
        b.obj(num, "<< /Type /Pages /Kids [" + std::to_string(num + 1) + " 0 R] /Count 2 >>");
    }
    b.obj(2 + depth, leaf(1 + depth));
    b.trailer("/Root 1 0 R");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    EXPECT_EQ(m.doc.getPageCount(), 2);
    EXPECT_EQ(m.doc.getPage(0), nullptr);
    Gf_ObjectR out;
    int base = 0;
    Gf_Error* e = pdf_FindPageRef(&out, &base, 0, m.doc.file.get(), m.doc.pageTree->pagesRoot);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "Syntax Error: page tree nested too deeply");
}

// A flat tree whose Count is one above its kids: every page is found once, each lookup quick.
TEST(DocumentHostileTest, WideTreeWithWrongCount) {
    const int pages = 30000;
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(10 + i) + " 0 R ";
        b.obj(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>");
    }
    b.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages + 1) + " >>");
    b.trailer("/Root 1 0 R");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    EXPECT_EQ(m.doc.getPageCount(), pages + 1);
    ASSERT_EQ(m.doc.collectPageRefs(), nullptr);
    EXPECT_EQ(m.doc.pageRefs.arraySize(), pages);
    for (int i = 0; i < pages; ++i) ASSERT_EQ(gf_ToObjNum(m.doc.pageTree->getPageRef(i)), 10 + i);
    EXPECT_EQ(m.doc.getPage(pages), nullptr);
}

// Kids that name their own ancestors, nodes shared by several parents, Counts that lie.
TEST(DocumentHostileTest, TangledPageTrees) {
    std::vector<std::string> files;
    files.push_back(withPages("2 0 R 2 0 R 2 0 R", "1000000").build());
    files.push_back(withPages("3 0 R 3 0 R", "8")
                        .obj(3, "<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 4 >>")
                        .obj(4, "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 2 >>")
                        .obj(5, leaf(4, "/MediaBox [0 0 1 1]"))
                        .build());
    files.push_back(withPages("3 0 R", "-5").obj(3, leaf(2)).build());
    files.push_back(withPages("3 0 R", "2147483647").obj(3, "<< /Type /Pages /Kids [2 0 R] /Count -2147483647 >>").build());
    files.push_back(withPages("3 0 R 4 0 R", "3")
                        .obj(3, "<< /Type /Page /Parent 4 0 R >>")
                        .obj(4, "<< /Type /Pages /Parent 3 0 R /Kids [3 0 R] /Count 1 >>")
                        .build());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        MemDoc m;
        if (m.load(files[i])) continue;
        exercise(m.doc);
    }
}

// A page whose Parent chain loops or runs very long: inheritance and boxes stop.
TEST(DocumentHostileTest, ParentChains) {
    const int chain = 5000;
    minipdf::Builder b = withPages("3 0 R", "1");
    b.obj(3, "<< /Type /Page /Parent 10 0 R >>");
    for (int i = 0; i < chain; ++i) b.obj(10 + i, "<< /Type /Pages /Parent " + std::to_string(11 + i) + " 0 R >>");
    b.obj(10 + chain, "<< /Type /Pages /Parent 10 0 R /MediaBox [0 0 5 5] /Resources << >> >>");
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    ASSERT_EQ(m.doc.getPageCount(), 1);
    Pdf_Page* page = m.doc.getPage(0);
    ASSERT_NE(page, nullptr);
    double x0, y0, x1, y1;
    EXPECT_NE(page->getPageBBox(&x0, &y0, &x1, &y1), nullptr);
    EXPECT_FALSE(page->pageDict.getItem("Resources"));
}

TEST(DocumentHostileTest, EndlessOutlines) {
    const int n = 100000;
    // A Next chain of n items, and a First chain n levels deep.
    minipdf::Builder b = withPages("3 0 R", "1").obj(3, leaf(2));
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>");
    b.obj(4, "<< /First 10 0 R >>");
    for (int i = 0; i < n; ++i) {
        std::string link = i + 1 < n ? (i % 2 ? "/Next " : "/First ") + std::to_string(11 + i) + " 0 R" : "/Next 10 0 R";
        b.obj(10 + i, "<< /Title (t) " + link + " >>");
    }
    MemDoc m;
    ASSERT_EQ(m.load(b.build()), nullptr);
    ASSERT_EQ(m.doc.loadOutlines(), nullptr);
    int items = 0;
    for (const Pdf_OutlineItem* it = m.doc.outline->root; it; it = it->first ? it->first : it->next) ++items;
    EXPECT_EQ(items, n);
    m.doc.close();  // frees the chain without recursion
}

TEST(DocumentHostileTest, BrokenXfa) {
    std::vector<std::string> packets = {
        std::string(200000, '<'),
        [] {
            std::string s;
            for (int i = 0; i < 200000; ++i) s += "<a>";
            return s;
        }(),
        "<xdp><template a='unterminated></xdp>",
        std::string("<xdp>\0<template/></xdp>", 24),
        "<xdp><template/><template/></xdp",
        "&&&&<<<>>>]]>",
    };
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        minipdf::Builder b = withPages("3 0 R", "1").obj(3, leaf(2));
        b.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /XFA [(x) 4 0 R] >> >>");
        b.stream(4, packets[i]);
        MemDoc m;
        testwarn::Captured warnings;
        ASSERT_EQ(m.load(b.build()), nullptr) << message(gf_GetError());
        EXPECT_TRUE(warnings.has("Failed to load 'XFA' pacakge."));
        EXPECT_EQ(m.doc.isXfa, 0);
        EXPECT_EQ(m.doc.getPageCount(), 1);
    }
}

// Seeded random damage to whole files: flipped bytes, cut tails, digits changed. Whatever the
// load makes of them, every operation returns.
TEST(DocumentHostileTest, MutatedFiles) {
    struct Source {
        std::string bytes;
        const char* password;
    };
    std::vector<Source> sources = {
        {testpaths::readFile(testpaths::fixture("document/plain.pdf")), ""},
        {testpaths::readFile(testpaths::fixture("document/rc4-128.pdf")), "user"},
        {testpaths::readFile(testpaths::fixture("document/owner-empty.pdf")), "secret"},
    };
    {
        minipdf::Builder b = withPages("3 0 R 5 0 R", "2", "/MediaBox [0 0 9 9] /Resources << >>");
        b.obj(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /Threads [8 0 R] /OCProperties << /OCGs [] /D << >> >>"
                 " /AcroForm << /XFA [(a) 10 0 R (b) 11 0 R] >> >>");
        b.obj(3, leaf(2, "/Contents [4 0 R 4 0 R]"));
        b.stream(4, "0 0 m 1 1 l S");
        b.obj(5, leaf(2, "/Contents 4 0 R /Rotate 90 /UserUnit 2"));
        b.obj(6, "<< /First 7 0 R >>");
        b.obj(7, "<< /Title (x) /Dest [3 0 R /Fit] /A << /S /GoTo /D [5 0 R /Fit] >> >>");
        b.obj(8, "<< /F 9 0 R >>");
        b.obj(9, "<< /P 3 0 R /R [0 0 1 1] >>");
        b.stream(10, "<xdp><template baseProfile='interactiveForms'>");
        b.stream(11, "</template></xdp>");
        sources.push_back({b.trailer("/Root 1 0 R").build(), ""});
    }
    std::mt19937 rng(20260101);
    const int rounds = 150;
    for (size_t s = 0; s < sources.size(); ++s) {
        for (int r = 0; r < rounds; ++r) {
            std::string bytes = sources[s].bytes;
            int edits = 1 + static_cast<int>(rng() % 6);
            for (int k = 0; k < edits; ++k) {
                size_t at = rng() % bytes.size();
                switch (rng() % 4) {
                case 0: bytes[at] = static_cast<char>(rng()); break;
                case 1: bytes.resize(std::max<size_t>(1, at)); break;
                case 2:
                    if (bytes[at] >= '0' && bytes[at] <= '9') bytes[at] = static_cast<char>('0' + rng() % 10);
                    break;
                default: bytes.insert(at, "9"); break;
                }
            }
            SCOPED_TRACE("source " + std::to_string(s) + " round " + std::to_string(r));
            MemDoc m;
            if (!m.load(bytes, sources[s].password)) exercise(m.doc);
        }
    }
}
