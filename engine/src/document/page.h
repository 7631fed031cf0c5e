// One page of an open document: its box, size and rotation and, on request, the display tree
// of its interpreted content. Xfa_Page is the single page of an XFA form document.
#pragma once

#include "base/error.h"
#include "base/geometry.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;
class Pdf_Document;
struct Gf_DisplayTree;

class Pdf_Page {
public:
    // Parent chains longer than this are taken as damaged.
    static constexpr int kMaxParentDepth = 256;

    Pdf_Page() = default;
    virtual ~Pdf_Page();
    Pdf_Page(const Pdf_Page&) = delete;
    Pdf_Page& operator=(const Pdf_Page&) = delete;

    // The page box with the flags word cleared; zero when the box cannot be read.
    virtual Gf_Rect getBBoxRecord();
    virtual Gf_Error* getPageBBox(double* x0, double* y0, double* x1, double* y1);
    virtual Gf_Error* getPageSize(double* width, double* height);
    virtual int getRotate();
    virtual Gf_Error* loadContents();
    virtual void releaseContents();
    // Runs the content as loadContents does and hands out the tree it built, the part built
    // before an error too; the page keeps nothing.
    virtual Gf_Error* runContents(Gf_DisplayTree** out);

    // The CropBox, else the MediaBox, of node or of its nearest ancestor that has one, scaled
    // by the page's own UserUnit.
    Gf_Error* getPageBBoxFromParent(Gf_ObjectR node, double* x0, double* y0, double* x1, double* y1);
    // Writes the display tree back as the page's content (page editing), loading the tree first
    // when the page has none; a page whose content does not load is left as it is. The error is
    // that of writing or storing the new content.
    Gf_Error* saveContents();

    // Content and resource editing. Changes go straight into the file's object table; a failing
    // step returns its error and leaves what it already changed.
    // A new uncompressed stream object holding the bytes.
    Gf_Error* addContentStream(const char* data, int length, Gf_ObjectR* out);
    // Puts a stream into the page's Contents, before or after what is there.
    Gf_Error* insertContents(Gf_ObjectR ref, bool atFront);
    // Draws the bytes after the page's content, which is wrapped in q ... Q so that the state it
    // leaves behind cannot reach them.
    Gf_Error* addContent(const char* data, int length);
    // Register a resource under a fresh 12-letter name written to name (13 bytes).
    Gf_Error* addXObject(Gf_ObjectR ref, char* name);
    Gf_Error* addExtGState(Gf_ObjectR ref, char* name);
    Gf_Error* addOCProperties(Gf_ObjectR ocg, char* name);
    Gf_Error* addFont(Gf_ObjectR ref, char* name);
    // A new opacity state (a Pdf_ExtGState record) registered with the page.
    Gf_Error* setOpacity(const Pdf_ResourceR& params, char* name);
    // The page's Contents becomes one new Flate-compressed stream holding the bytes.
    Gf_Error* replaceContents(const char* data, int length);

    Gf_Rect box;
    int rotate = 0;
    Gf_ObjectR resources;
    Gf_DisplayTree* tree = nullptr;
    Gf_ObjectR annots;
    Gf_ObjectR pageDict;
    Gf_ObjectR pageRef;
    Pdf_File* file = nullptr;
    Pdf_Document* doc = nullptr;
    int index = 0;
    bool modified = false;

protected:
    void dropTree();
};

class Xfa_Page : public Pdf_Page {
public:
    Gf_Error* getPageBBox(double* x0, double* y0, double* x1, double* y1) override;
    Gf_Error* getPageSize(double* width, double* height) override;
    int getRotate() override;
    Gf_Error* loadContents() override;
    void releaseContents() override;
    Gf_Error* runContents(Gf_DisplayTree** out) override;
};

// Runs a page's Contents (a stream reference, or an array of them) with the content
// interpreter and hands out the display tree it built, which the caller then owns.
Gf_Error* pdf_RunPageContents(Gf_DisplayTree** out, Gf_ObjectR contents, Gf_ObjectR resources, Pdf_File* file);
