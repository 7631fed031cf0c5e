// What a save or a merge wrote without: pages that a page tree lists but that cannot be loaded,
// and objects that cannot be loaded and were written as null. Every program shows it in the same
// words after its success text, so that a file shorter than its sources is never taken for whole.
#pragma once

#include <string>
#include <vector>

class Pdf_Document;
struct Pdf_LostPage;
struct Pdf_ShortTree;

// Pages first..last (from 1, as a user counts them) of file, left out for one reason. first 0:
// pages that no number names (a Count that claims more than the tree holds), why says how many.
struct Pdf_LeftOutPages {
    std::string file;
    int first = 0;
    int last = 0;
    std::string why;
};

// Object num gen of file, written as null: references to it now name null.
struct Pdf_NullObject {
    std::string file;
    int num = 0;
    int gen = 0;
    std::string why;
};

struct Pdf_LeftOut {
    std::vector<Pdf_LeftOutPages> pages;
    std::vector<Pdf_NullObject> nullObjects;
    bool empty() const { return pages.empty() && nullObjects.empty(); }
};

// Heads of the two lists.
constexpr const char* kPdfLeftOutPagesHead = "These pages cannot be loaded and were left out:";
constexpr const char* kPdfNullObjectsHead = "These objects cannot be loaded and were written as null:";

// "page N" when first and last are the same page, else "pages N–M" (an en dash): numbers as a
// user counts them, from 1.
std::string pdf_PagesText(int first, int last);

// The sentence every program says a page that the tree lists but that cannot be had in: "page N
// cannot be loaded: WHY", "pages N–M cannot be loaded: WHY" (numbers from 1).
std::string pdf_LostPageText(int first, int last, const std::string& why);
// The same for a page of the tree's own numbering (from 0).
std::string pdf_LostPageText(const Pdf_LostPage& page);
// The sentence for a tree that falls short of its Count: "the page tree holds H of the C pages
// its Count claims" ("none of the C" when it holds none), with " from page N on" after it when
// the pages were counted from a page after the first.
std::string pdf_ShortTreeText(const Pdf_ShortTree& shortTree);

// The lists as the programs show them: "" when nothing was left out; else the pages' head with one
// line per page or range ("FILE: page N: WHY", "FILE: pages N-M: WHY" with an en dash, "FILE:
// WHY" for pages that no number names), then,
// after a blank line, the objects' head with one line per object ("FILE: object N G: WHY"). Each
// list is left out when empty. Lists longer than maxLines lines name the first ones and say how
// many more there are (0: no bound).
std::string pdf_FormatLeftOut(const Pdf_LeftOut& leftOut, size_t maxLines = 0);

// What the last save of doc left out, under the name file: the pages the save dropped, those its
// Count claimed but its tree did not hold, and the objects it wrote as null.
Pdf_LeftOut pdf_SaveLeftOut(const Pdf_Document& doc, const std::string& file);
