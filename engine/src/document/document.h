// A PDF document as the front end works with it: created empty, or opened from a path or a
// memory block; its passwords, catalog, information, pages, outline, threads, optional content
// and XFA package; saving and closing. One object can serve several files in turn.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/stream.h"
#include "document/pagetree.h"
#include "file/file.h"
#include "objects/object.h"

class Pdf_Page;
class Pdf_PageTree;
class Pdf_Outline;
class Pdf_Threads;
class Pdf_OcgProperty;
class Pdf_XfaPackage;
struct Gf_DisplayTree;

class Pdf_Document {
public:
    Pdf_Document();
    ~Pdf_Document();
    Pdf_Document(const Pdf_Document&) = delete;
    Pdf_Document& operator=(const Pdf_Document&) = delete;

    // ---- opening and closing ------------------------------------------------------------
    // A new empty document: a catalog, a trailer, no pages.
    Gf_Error* create();
    // With length -1, pathOrData is a narrow file path; otherwise it is a memory block of length
    // bytes, read in place: the caller keeps it alive while the document is open.
    Gf_Error* load(const char* pathOrData, int length, const char* password);
    Gf_Error* loadW(const wchar_t* path, const char* password);
    // The common open path: the table is read (or rebuilt by scanning when it cannot be), then
    // loadCommon. A table that was read but names a catalog, Pages root or encryption
    // dictionary that does not load is rebuilt by scanning too, and loadCommon runs again.
    // The document takes its own reference of the stream.
    Gf_Error* loadFromStream(Gf_Stream* stream, const char* password);
    // Passwords, catalog, information, identifier, threads, optional content and XFA.
    Gf_Error* loadCommon(const char* password);
    // Returns the document to empty; always null.
    Gf_Error* close();

    // ---- security -----------------------------------------------------------------------
    // The P value of an encrypted file (true); 0 and false for a plain one.
    bool getPermissions(int* out);
    bool isOwnerAuthenticated();
    bool setPasswordText(bool owner, const char* password);

    // ---- pages --------------------------------------------------------------------------
    // Reads the Pages root and its Count; no page is looked up until it is asked for.
    Gf_Error* loadPageTree();
    // Fills the page-reference list from the loaded page tree on its first use (importing and
    // rebuilding use it); nothing to do for a created document or a list already filled.
    Gf_Error* collectPageRefs();
    // The number of pages (1 for an XFA document, whose form is its one page); -1 when the page
    // tree cannot be loaded.
    int getPageCount();
    // Page index (from 0), owned by the document; null outside the tree or when the page cannot
    // be found. Inherited attributes are copied into the page dictionary on the first request.
    // An XFA document has the one page 0, its Xfa_Page.
    Pdf_Page* getPage(int index);
    // The pages of the page tree, for every document, XFA documents included: their count (the
    // Pages root's Count; -1 when the tree cannot be loaded) and page index of the tree. Callers
    // that copy, stamp or count the pages a file holds use these.
    int getTreePageCount();
    Pdf_Page* getTreePage(int index);

    // ---- outline and information ----------------------------------------------------------
    Gf_Error* loadOutlines();
    Gf_ObjectR getInfoDict() { return info; }
    // Copies the Info string of key into out (size bytes), cut to fit and always NUL-ended.
    // A missing key or a value that is not a string gives an empty text and an error.
    Gf_Error* getInfo(const char* key, char* out, int size);
    // Sets the Info entry key to the bytes of text, creating the Info dictionary when needed.
    Gf_Error* setInfo(const char* key, const char* text);

    // ---- saving and editing ---------------------------------------------------------------
    // Writes back modified pages and drops the objects the trailer no longer reaches.
    Gf_Error* prepareSave();
    Gf_Error* save(const char* path, int flag);
    Gf_Error* saveW(const wchar_t* path, int flag);
    // Appends pages first..last (from 0, inclusive, -1 for an open end) of source to the
    // page-reference list, copying every object they reach.
    Gf_Error* importPages(Pdf_Document* source, int first, int last);
    // One Pages node over the page-reference list, and the catalog pointed at it. The node of
    // the previous rebuild is kept while it still stands over this list: only the pages added
    // since are visited, so importing and rebuilding source after source costs each page once.
    Gf_Error* rebuildPageTree();
    // A copy of the catalog handle.
    Gf_Error* getRoot(Gf_ObjectR* out);
    // Pages a save or an import to the end of a file left out because the tree lists them but
    // they cannot be loaded, in the order met: the numbers are those of the file they were
    // listed in (for an import, the source). Emptied by close.
    const std::vector<Pdf_LostPage>& droppedPages() const { return droppedPages_; }
    // Trees whose Count claimed more pages than they held (besides those dropped) when a save or
    // an import to the end of a file wrote the pages they held, in the order met. Emptied by
    // close.
    const std::vector<Pdf_ShortTree>& shortTrees() const { return shortTrees_; }
    // Objects of sources that importing pages wrote as null, because the pages reach them but
    // the sources do not have them, in the order met (each import in number order); the numbers
    // are the source's. Emptied by close.
    const std::vector<Pdf_File::NullWritten>& nullsImported() const { return nullsImported_; }

    // ---- members ------------------------------------------------------------------------
    Gf_ObjectR ID;
    int isXfa = 0;
    std::unique_ptr<Pdf_XfaPackage> xfa;
    std::unique_ptr<Pdf_File> file;
    Gf_ObjectR root;
    bool ownerAuthenticated = false;
    char password[128] = {};
    Gf_ObjectR info;
    // Page objects made so far, by number (they are made on their first request).
    std::map<int, std::unique_ptr<Pdf_Page>> pages;
    std::unique_ptr<Pdf_Page> xfaPage;  // the one page of an XFA document's form
    Gf_ObjectR pageRefs;
    int pageCount = 0;
    std::unique_ptr<Pdf_PageTree> pageTree;
    std::unique_ptr<Pdf_Outline> outline;
    Gf_ObjectR outlineRoots;
    std::unique_ptr<Pdf_Threads> threads;
    std::unique_ptr<Pdf_OcgProperty> ocg;

private:
    bool copyInherited(Pdf_Page* page);
    // Set by loadCommon when what failed (or the Pages root) suggests the table is wrong.
    bool tableSuspect_ = false;
    // When the loaded tree holds fewer pages than its root's Count claims, puts the pages it
    // holds under the root as its Kids, with that Count, so that a save writes what is there.
    // The pages it lists but that cannot be loaded go to droppedPages_. Every page whose Type
    // does not say it is one is given Type /Page, so that the file written says what it holds.
    Gf_Error* fitPageCount();

    std::vector<Pdf_LostPage> droppedPages_;
    std::vector<Pdf_ShortTree> shortTrees_;
    std::vector<Pdf_File::NullWritten> nullsImported_;
    bool pageRefsFilled_ = false;
    bool created_ = false;  // made by create(), not read from a file
    // What the last rebuildPageTree made: its Pages node (stored under rebuiltNum_, rebuiltGen_)
    // and how many entries of the page-reference list it had parented.
    Gf_ObjectR rebuiltNode_;
    int rebuiltNum_ = 0;
    int rebuiltGen_ = 0;
    int rebuiltCount_ = 0;
};

// Whether the file at path is encrypted, without opening a document (no repair).
Gf_Error* pdf_IsEncryptedFile(const char* path, int* out);

// Runs an empty content text for the page of an XFA document and hands out its display tree.
Gf_Error* pdf_RunContentString(Gf_DisplayTree** out, Pdf_File* file, Gf_ObjectR xfaEntry);

// Joins the top-level item chains of the outline roots into one new Outlines object.
Gf_Error* relinkOutline(Pdf_File* file, Gf_ObjectR roots, int* num, int* gen);
