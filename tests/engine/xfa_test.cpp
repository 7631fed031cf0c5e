// The XFA package: joining the packets and parsing them.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/xfa.h"
#include "document_helpers.h"
#include "file/file.h"
#include "warnings.h"

using doctest::leaf;
using doctest::MemDoc;
using doctest::message;

namespace {

// A document whose AcroForm XFA entry is xfa (object 4 holds the AcroForm), with packet streams
// 5, 6 and 7.
std::string withXfa(const std::string& xfa, const std::string& p5, const std::string& p6, const std::string& p7,
                    const std::string& p6Dict = "") {
    // Objects 1 to 7 are fixed as catalog, page tree, one page, the AcroForm and three packet
    // streams; xfa is pasted into the AcroForm as text, so it can be an array, a reference or a
    // name.
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>");
    b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.obj(3, leaf(2, "/MediaBox [0 0 10 10]"));
    b.obj(4, "<< /XFA " + xfa + " >>");
    b.stream(5, p5);
    // p6Dict adds entries, such as a filter, to stream 6 only.
    b.stream(6, p6, p6Dict);
    b.stream(7, p7);
    b.trailer("/Root 1 0 R");
    return b.build();
}

const char kPre[] = "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">";
const char kPost[] = "</xdp:xdp>";

Gf_ObjectR xfaEntry(MemDoc& m) {
    // AcroForm and XFA are each resolved, so either may be stored by reference.
    Gf_ObjectR form = m.doc.file->resolve(m.doc.root.getItem("AcroForm"));
    return m.doc.file->resolve(form.getItem("XFA"));
}

}  // namespace

TEST(XfaTest, JoinsPacketsInOrder) {
    MemDoc m;
    // Loading the document parses the package; the joining is checked on its own here.
    ASSERT_EQ(m.load(withXfa("[(preamble) 5 0 R (template) 6 0 R (postamble) 7 0 R]", kPre,
                             "<template/>", kPost)),
              nullptr)
        << message(gf_GetError());
    Gf_Buffer* out = nullptr;
    // Pairs are taken in array order, name then stream, and only the stream texts appear in the
    // output.
    ASSERT_EQ(pdf_JoinXfaPackets(xfaEntry(m), m.doc.file.get(), &out), nullptr);
    Gf_BufferRef hold(out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->rp), out->available()),
              std::string(kPre) + "<template/>" + kPost);

    // An odd number of elements: the last name has no stream and is ignored.
    Gf_ObjectR odd = Gf_ObjectR::newArray(3);
    // Three elements: the name b has no following stream, so only object 7's text comes out.
    odd.pushItem(Gf_ObjectR::newString("a", 1));
    odd.pushItem(Gf_ObjectR::newIndirect(7, 0));
    odd.pushItem(Gf_ObjectR::newString("b", 1));
    ASSERT_EQ(pdf_JoinXfaPackets(odd, m.doc.file.get(), &out), nullptr);
    // reset releases the first joined buffer and takes the new one.
    hold.reset(out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->rp), out->available()), kPost);
}

// A packet that cannot be loaded ends the joining; what came before stays.
TEST(XfaTest, BrokenPacketStopsTheJoining) {
    MemDoc m;
    ASSERT_EQ(m.load(withXfa("[(a) 5 0 R (b) 6 0 R (c) 7 0 R]", kPre, "<template/>", kPost)), nullptr);
    Gf_ObjectR arr = Gf_ObjectR::newArray(6);
    arr.pushItem(Gf_ObjectR::newString("a", 1));
    arr.pushItem(Gf_ObjectR::newIndirect(5, 0));
    arr.pushItem(Gf_ObjectR::newString("b", 1));
    arr.pushItem(Gf_ObjectR::newIndirect(80, 0));  // no such object
    arr.pushItem(Gf_ObjectR::newString("c", 1));
    arr.pushItem(Gf_ObjectR::newIndirect(7, 0));
    Gf_Buffer* out = nullptr;
    // The error comes back with out still set: object 5 was joined and the joining stopped at
    // object 80, before object 7.
    EXPECT_NE(pdf_JoinXfaPackets(arr, m.doc.file.get(), &out), nullptr);
    Gf_BufferRef hold(out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->rp), out->available()), kPre);
}

TEST(XfaTest, InteractiveFormsProfile) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"<template baseProfile=\"interactiveForms\"/>", true},
        {"<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\" baseProfile='interactiveForms'>"
         "<subform name=\"form1\"><field name=\"a\"/></subform></template>",
         true},
        {"<template baseProfile=\"full\"/>", false},
        {"<template/>", false},
        {"<template baseprofile=\"interactiveForms\"/>", false},  // names are case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        MemDoc m;
        ASSERT_EQ(m.load(withXfa("[(p) 5 0 R (t) 6 0 R (q) 7 0 R]", kPre, c.first, kPost)), nullptr)
            << message(gf_GetError());
        ASSERT_TRUE(m.doc.xfa);
        // true only for a baseProfile attribute spelled exactly so and valued interactiveForms, in
        // either quote style; the root is the xdp element and templ the template element.
        EXPECT_EQ(m.doc.xfa->interactiveForms, c.second);
        ASSERT_NE(m.doc.xfa->root, nullptr);
        EXPECT_STREQ(m.doc.xfa->root->name(), "xdp:xdp");
        ASSERT_NE(m.doc.xfa->templ, nullptr);
        EXPECT_STREQ(m.doc.xfa->templ->name(), "template");
    }
}

// UTF-8 text passes through as bytes; characters beyond ASCII stay intact.
TEST(XfaTest, Utf8TextIsKept) {
    MemDoc m;
    std::string t = "<template><subform name=\"\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\"/></template>";
    // A byte-order mark before the first packet does not stop parsing, and the attribute value is
    // compared byte for byte.
    ASSERT_EQ(m.load(withXfa("[(p) 5 0 R (t) 6 0 R (q) 7 0 R]", "\xEF\xBB\xBF" + std::string(kPre), t, kPost)),
              nullptr)
        << message(gf_GetError());
    rapidxml::xml_node<char>* sub = m.doc.xfa->templ->first_node("subform");
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->first_attribute("name")->value(), "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD");
}

// A compressed packet is decoded before it is joined.
TEST(XfaTest, FilteredPacket) {
    // "<template/>" deflated with zlib.
    const unsigned char z[] = {0x78, 0x9c, 0xb3, 0x29, 0x49, 0xcd, 0x2d, 0xc8, 0x49, 0x2c, 0x49,
                               0xd5, 0xb7, 0x03, 0x00, 0x19, 0x34, 0x04, 0x06};
    std::string data(reinterpret_cast<const char*>(z), sizeof z);
    MemDoc m;
    // Only stream 6 is compressed; a template node is found only if it was inflated before
    // joining.
    ASSERT_EQ(m.load(withXfa("[(p) 5 0 R (t) 6 0 R (q) 7 0 R]", kPre, data, kPost, "/Filter /FlateDecode")), nullptr)
        << message(gf_GetError());
    EXPECT_NE(m.doc.xfa->templ, nullptr);
}

TEST(XfaTest, LoadFailures) {
    struct Case {
        const char* name;
        std::string xfa, p6;
    };
    std::string deep;
    // Five levels past kMaxDepth, none of them closed.
    for (int i = 0; i < Pdf_XfaPackage::kMaxDepth + 5; ++i) deep += "<a>";
    const std::vector<Case> cases = {
        {"single stream", "6 0 R", "<template/>"},
        {"not parsing", "[(p) 5 0 R (t) 6 0 R (q) 7 0 R]", "<template><x></template"},
        {"no template", "[(p) 5 0 R (t) 6 0 R (q) 7 0 R]", "<config/>"},
        {"empty", "[]", ""},
        {"packet missing", "[(p) 5 0 R (t) 60 0 R (q) 7 0 R]", "<template/>"},
        {"nested too deeply", "[(p) 5 0 R (t) 6 0 R (q) 7 0 R]", "<template>" + deep},
        {"name instead of an array", "/XFA", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDoc m;
        testwarn::Captured warnings;
        // The document still opens, as a plain one, with the failure as a warning.
        ASSERT_EQ(m.load(withXfa(c.xfa, kPre, c.p6, kPost)), nullptr) << message(gf_GetError());
        // The warning text is matched exactly as the loader writes it.
        EXPECT_TRUE(warnings.has("Failed to load 'XFA' pacakge.")) << warnings.joined();
        EXPECT_EQ(m.doc.isXfa, 0);
        // The package's own error, as the XFA load reports it.
        Pdf_XfaPackage pkg;
        Gf_Error* own = pkg.load(m.doc.file.get(), xfaEntry(m));
        ASSERT_NE(own, nullptr);
        EXPECT_STREQ(own->function, "Pdf_XfaPackage::load");
    }
}

TEST(XfaTest, NestingDepthAsTheParserDescends) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 0},
        {"<a/>", 1},
        {"<a><b/><c></c></a>", 2},
        {"<a><b><c/></b></a>", 3},
        {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><a><!-- <b><c> --><![CDATA[<d><e>]]></a>", 1},
        {"<a x=\"/>\" y='>'><b attr=\"<c>\"/></a>", 2},
        {"<a><b></a></b>", 2},
        {"</a></b><c>", 1},
        {"<a", 1},
    };
    for (const auto& c : cases) {
        // The result is the deepest nesting reached: declarations, comments and CDATA add nothing,
        // brackets inside quoted attributes are skipped, closing tags with nothing open do not
        // lower it below zero, and an unterminated tag still counts as one level.
        EXPECT_EQ(pdf_XmlNestingDepth(c.first.data(), c.first.size()), c.second) << c.first;
    }
}
