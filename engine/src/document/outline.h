// The outline (bookmark) tree of a document, loaded on request.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "objects/object.h"

class Pdf_File;
class Pdf_Document;

// A destination as the file gives it (an array, a name or a string), resolved.
class Pdf_Dest {
public:
    Gf_Error* load(Pdf_File* file, Gf_ObjectR dest);

    Gf_ObjectR dest;
    Pdf_File* file = nullptr;
};

// The action of an outline item, by kind; only GoTo keeps its destination.
class Pdf_OutlineLink {
public:
    enum Kind { kOther = 0, kGoTo = 1, kGoToR = 2, kURI = 6 };

    Gf_Error* load(Pdf_File* file, Gf_ObjectR action);

    std::unique_ptr<Pdf_Dest> dest;
    int kind = kOther;
};

class Pdf_OutlineItem {
public:
    Pdf_OutlineItem() = default;
    // Frees the children and the following siblings without recursion: outline chains in a
    // file can be arbitrarily long.
    ~Pdf_OutlineItem();
    Pdf_OutlineItem(const Pdf_OutlineItem&) = delete;
    Pdf_OutlineItem& operator=(const Pdf_OutlineItem&) = delete;

    std::string titleUtf8() const;

    std::u16string title = u"<unknown>";
    int reserved = 0;
    int objNum = 0;
    int reserved2 = 0;
    std::unique_ptr<Pdf_OutlineLink> link;
    std::unique_ptr<Pdf_Dest> dest;
    Pdf_OutlineItem* first = nullptr;  // owned
    Pdf_OutlineItem* next = nullptr;   // owned
};

class Pdf_Outline {
public:
    Pdf_Outline() = default;
    ~Pdf_Outline();
    Pdf_Outline(const Pdf_Outline&) = delete;
    Pdf_Outline& operator=(const Pdf_Outline&) = delete;

    Gf_Error* load(Pdf_Document* doc);

    Pdf_OutlineItem* root = nullptr;  // the first top-level item, owned
    int reserved = 0;
    int reserved2 = 0;
};

// Loads the item at ref with its children (First) and following siblings (Next). An item that is
// reached a second time (a cycle in First or Next) ends its chain there.
Gf_Error* pdf_LoadOutlineItem(Pdf_OutlineItem** out, Pdf_File* file, Gf_ObjectR ref);
