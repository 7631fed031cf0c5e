#include "document/document.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <exception>
#include <string>
#include <unordered_set>

#include "document/docutil.h"
#include "content/interpret.h"
#include "document/left_out.h"
#include "document/ocgproperty.h"
#include "document/outline.h"
#include "document/page.h"
#include "document/pagetree.h"
#include "document/threads.h"
#include "document/xfa.h"
#include "file/crypt.h"
#include "objects/lexer.h"
#include "objects/packobj.h"
#include "resources/colorspace.h"

using pdfdoc::dictGet;
using pdfdoc::present;

#define DOC_ERROR(fn, ...) gf_SetError(fn, __FILE__, __LINE__, __VA_ARGS__)

Pdf_Document::Pdf_Document() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    pdf_InitColorSpaces();
}

Pdf_Document::~Pdf_Document() { close(); }

// ---------------------------------------------------------------------------------------------
// Creating, opening and closing

Gf_Error* Pdf_Document::create() {
    close();
    file.reset(new Pdf_File());
    file->resetXref();
    pageRefs = Gf_ObjectR::newArray(100);
    pageRefsFilled_ = true;
    created_ = true;
    outlineRoots = Gf_ObjectR::newArray(10);
    outline.reset(new Pdf_Outline());
    ocg.reset(new Pdf_OcgProperty(this));
    pdf_InitLexTables();

    int num = 0, gen = 0;
    if (Gf_Error* e = file->allocobj(&num, &gen)) return e;
    Gf_ObjectR catalog;
    if (Gf_Error* e = packobj(catalog, "<< /Type /Catalog\n >> ")) return e;
    root = catalog;
    if (Gf_Error* e = file->updateObject(num, gen, catalog)) return e;
    Gf_ObjectR trailer;
    if (Gf_Error* e = packobj(trailer, "<<\n /Size %i /Root %r >>", 4, num, gen)) return e;
    file->setTrailer(trailer);
    return nullptr;
}

Gf_Error* Pdf_Document::load(const char* pathOrData, int length, const char* pw) {
    if (!pathOrData || length < -1)
        return DOC_ERROR("Pdf_Document::load", length < -1 ? "RangeCheck: invalid length" : "File opening failed.");
    Gf_StreamRef<Gf_Stream> in;
    try {
        if (length == -1) {
            in.reset(new Gf_FileInputStream(pathOrData));
        } else {
            Gf_Buffer* block = nullptr;
            auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(pathOrData));
            if (Gf_Error* e = gf_NewBufferWithData(&block, bytes, length)) return e;
            Gf_BufferRef hold(block);
            in.reset(new Gf_BufferInputStream(block));
        }
    } catch (const std::exception& ex) {
        return DOC_ERROR("Pdf_Document::load", "%s", ex.what());
    }
    return loadFromStream(in.get(), pw);
}

Gf_Error* Pdf_Document::loadW(const wchar_t* path, const char* pw) {
    if (!path) return DOC_ERROR("Pdf_Document::loadW", "File opening failed.");
    Gf_StreamRef<Gf_Stream> in;
    try {
        // The wide path becomes UTF-8 here, at the file boundary.
        in.reset(new Gf_FileInputStream(path));
    } catch (const std::exception& ex) {
        return DOC_ERROR("Pdf_Document::loadW", "%s", ex.what());
    }
    return loadFromStream(in.get(), pw);
}

Gf_Error* Pdf_Document::loadFromStream(Gf_Stream* stream, const char* pw) {
    // Whatever an earlier file left (its page tree points into its file) goes first.
    close();
    if (!stream) return DOC_ERROR("Pdf_Document::load", "File opening failed.");
    file.reset(new Pdf_File());
    if (Gf_Error* e = file->loadXref(stream)) {
        if (file->inputFailed()) return e;
        if (Gf_Error* r = file->repairXref(stream)) return r;
    }
    const bool scanned = file->rebuiltByScan;
    Gf_Error* e = loadCommon(pw);
    if (!tableSuspect_ || scanned) return e;
    // The table was read, but the objects it leads to do not load: its offsets are damaged
    // while its syntax is not. The scan finds the objects where they are. When it fails too,
    // the first failure is the one reported.
    std::string function = e ? e->function : "", message = e ? e->message : "";
    std::unique_ptr<Pdf_File> rebuilt(new Pdf_File());
    if (rebuilt->repairXref(stream)) {
        return e ? gf_SetError(function.c_str(), __FILE__, __LINE__, "%s", message.c_str()) : nullptr;
    }
    close();
    file = std::move(rebuilt);
    return loadCommon(pw);
}

Gf_Error* Pdf_Document::loadCommon(const char* pw) {
    const char* fn = "Pdf_Document::loadCommon";
    threads.reset();
    tableSuspect_ = false;
    if (!file) return DOC_ERROR(fn, "Syntax Error: no file is open");
    if (!pw) pw = "";
    // The table is tested as it is read: when the encryption dictionary, the catalog or the
    // Pages root is not where it says, the whole table is rebuilt by the scan (loadFromStream),
    // not mended object by object.
    struct TableTest {
        Pdf_Document* doc;
        explicit TableTest(Pdf_Document* d) : doc(d) { doc->file->findsLostObjects = false; }
        void end() {
            if (doc && doc->file) doc->file->findsLostObjects = true;
            doc = nullptr;
        }
        ~TableTest() { end(); }
    } tableTest(this);
    if (Gf_Error* e = file->setupDecryption()) {
        Gf_ObjectR enc = dictGet(file->getTrailer(), "Encrypt");
        tableSuspect_ = !file->resolve(enc).isType(GF_DICT);
        return e;
    }

    if (file->crypt) {
        bool owner = false;
        Gf_Error* e = file->crypt->setPassword(pw, &owner);
        // An empty text that opens the file only as owner password does not open it.
        if (!e && owner && !*pw) return DOC_ERROR(fn, "Wrong password.");
        setPasswordText(owner, pw);
        if (e) {
            file.reset();
            return e;
        }
        file->cryptForSave->copyFileKey(*file->crypt);
    }

    Gf_ObjectR trailer = file->getTrailer();
    Gf_ObjectR rootRef = dictGet(trailer, "Root");
    if (!present(rootRef)) {
        file.reset();
        tableSuspect_ = true;
        return DOC_ERROR(fn, "Syntax Error: Missing Root object");
    }
    root = file->resolve(rootRef).asDict();
    if (!root) {
        file.reset();
        tableSuspect_ = true;
        return DOC_ERROR(fn, "Syntax Error: Broken xref table.");
    }
    // A Pages root that does not load fails every use of the pages later; when the table led
    // there, the table is the likelier fault. (A remote source fetches the page tree in one
    // batch on its first use: it is not asked for the root alone here.)
    Gf_ObjectR pagesRef = root.getItem("Pages");
    if (!file->remote.isActive() && pagesRef.isType(GF_INDIRECT) && !file->resolve(pagesRef).isType(GF_DICT))
        tableSuspect_ = true;
    tableTest.end();
    info = file->resolve(dictGet(trailer, "Info")).asDict();
    ID = dictGet(trailer, "ID");
    if (!present(ID)) {
        if (Gf_Error* e = packobj(ID, "[(ABCDEFGHIJKLMNOP)(ABCDEFGHIJKLMNOP)]")) return e;
    }

    threads.reset(new Pdf_Threads());
    if (Gf_Error* e = threads->load(file.get())) return e;
    outline.reset(new Pdf_Outline());
    ocg.reset(new Pdf_OcgProperty(this));
    if (present(root.getItem("OCProperties"))) ocg->load(file.get());  // optional content is optional

    Gf_ObjectR acroForm = file->resolve(root.getItem("AcroForm")).asDict();
    Gf_ObjectR xfaEntry = dictGet(acroForm, "XFA");
    if (present(xfaEntry)) {
        // A form whose packets cannot be read still has the page tree's pages: the document
        // opens as a plain one, and /XFA stays in the file as it was.
        std::unique_ptr<Pdf_XfaPackage> package(new Pdf_XfaPackage());
        if (package->load(file.get(), xfaEntry)) {
            gf_Warn("Failed to load 'XFA' pacakge.");
        } else {
            isXfa = 1;
            xfa = std::move(package);
        }
    }
    return nullptr;
}

Gf_Error* Pdf_Document::close() {
    pageRefs = Gf_ObjectR();
    pageRefsFilled_ = false;
    droppedPages_.clear();
    shortTrees_.clear();
    nullsImported_.clear();
    created_ = false;
    rebuiltNode_ = Gf_ObjectR();
    rebuiltNum_ = rebuiltGen_ = rebuiltCount_ = 0;
    pageTree.reset();
    pages.clear();
    xfaPage.reset();
    pageCount = 0;
    outline.reset();
    ocg.reset();
    threads.reset();
    file.reset();
    xfa.reset();
    isXfa = 0;
    info = Gf_ObjectR();
    root = Gf_ObjectR();
    ID = Gf_ObjectR();
    outlineRoots = Gf_ObjectR();
    ownerAuthenticated = false;
    std::memset(password, 0, sizeof password);
    return nullptr;
}

Gf_Error* pdf_IsEncryptedFile(const char* path, int* out) {
    *out = 0;
    if (!path) return gf_SetError("pdf_IsEncryptedFile", __FILE__, __LINE__, "File opening failed.");
    Gf_StreamRef<Gf_Stream> in;
    try {
        in.reset(new Gf_FileInputStream(path));
    } catch (const std::exception& ex) {
        return gf_SetError("pdf_IsEncryptedFile", __FILE__, __LINE__, "%s", ex.what());
    }
    Pdf_File file;
    if (Gf_Error* e = file.loadXref(in.get())) return e;
    if (Gf_Error* e = file.setupDecryption()) return e;
    *out = file.crypt ? 1 : 0;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Security

bool Pdf_Document::getPermissions(int* out) {
    if (file && file->crypt) {
        *out = file->crypt->P;
        return true;
    }
    *out = 0;
    return false;
}

bool Pdf_Document::isOwnerAuthenticated() { return file && file->crypt ? ownerAuthenticated : false; }

bool Pdf_Document::setPasswordText(bool owner, const char* pw) {
    if (!file || !file->crypt) return false;
    ownerAuthenticated = owner;
    std::memset(password, 0, sizeof password);
    if (pw) std::strncpy(password, pw, sizeof password - 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pages

Gf_Error* Pdf_Document::loadPageTree() {
    if (!file) return DOC_ERROR("Pdf_Document::loadPageTree", "Syntax Error: no file is open");
    bool first = !pageTree;
    pageTree.reset();
    pages.clear();
    xfaPage.reset();
    pageCount = 0;
    if (first && file->remote.isActive()) {
        file->remote.GetPageTree();
        file->dropReadAhead();
    }
    std::unique_ptr<Pdf_PageTree> tree(new Pdf_PageTree());
    if (Gf_Error* e = tree->load(file.get())) return e;
    pageTree = std::move(tree);
    pageRefs = Gf_ObjectR::newArray(100);
    pageRefsFilled_ = false;
    pageCount = pageTree->count;
    // Page objects are made on their first request, and the reference list on its first use:
    // counting the pages of a large file reads its Pages root and nothing more.
    if (isXfa) xfaPage.reset(new Xfa_Page());
    return nullptr;
}

Gf_Error* Pdf_Document::collectPageRefs() {
    if (pageRefsFilled_ || !pageTree || !pageRefs.isType(GF_ARRAY)) return nullptr;
    // The list holds the pages the tree has, however many its Count claims.
    Gf_ObjectR list = Gf_ObjectR::newArray(100);
    if (Gf_Error* e = pageTree->forEachPage([&list](int, const Gf_ObjectR& ref) { return list.pushItem(ref); }))
        return e;
    pageRefs = list;
    pageRefsFilled_ = true;
    return nullptr;
}

int Pdf_Document::getPageCount() {
    int n = getTreePageCount();
    return n < 0 ? n : isXfa ? 1 : n;
}

int Pdf_Document::getTreePageCount() {
    if (!pageTree && loadPageTree()) return -1;
    return pageCount;
}

Pdf_Page* Pdf_Document::getPage(int index) {
    if (!isXfa) return getTreePage(index);
    if (!pageTree || index != 0 || !xfaPage) {
        DOC_ERROR("Pdf_Document::getPage", "page %d cannot be found", index + 1);
        return nullptr;
    }
    Pdf_Page* page = xfaPage.get();
    if (!page->file) {
        page->file = file.get();
        page->doc = this;
        page->index = 0;
    }
    return page;
}

Pdf_Page* Pdf_Document::getTreePage(int index) {
    // The error is this page's own: callers report it, and the record may still hold an older one.
    // A page the tree lists but cannot give is said as every program says it.
    auto notFound = [this, index]() -> Pdf_Page* {
        const std::string why = pageTree ? pageTree->whyLost(index) : std::string();
        if (why.empty()) DOC_ERROR("Pdf_Document::getTreePage", "page %d cannot be found", index + 1);
        else DOC_ERROR("Pdf_Document::getTreePage", "%s", pdf_LostPageText(index + 1, index + 1, why).c_str());
        return nullptr;
    };
    if (!pageTree || index < 0 || index >= pageCount) return notFound();
    auto it = pages.find(index);
    if (it == pages.end()) {
        // Only pages that exist take a slot: a Count that claims more costs nothing.
        Gf_ObjectR dict = pageTree->getPageDict(index);
        if (!dict) return notFound();
        std::unique_ptr<Pdf_Page> page(new Pdf_Page());
        page->file = file.get();
        page->doc = this;
        page->pageDict = dict;
        page->annots = file->resolve(dict.getItem("Annots")).asArray();
        page->pageRef = pageTree->getPageRef(index);
        page->index = index;
        it = pages.emplace(index, std::move(page)).first;
    }
    Pdf_Page* page = it->second.get();
    if (!copyInherited(page)) return nullptr;
    return page;
}

bool Pdf_Document::copyInherited(Pdf_Page* page) {
    // Inheritable attributes may sit on any ancestor; the nearest one wins.
    return pdfdoc::inheritAttributes(file.get(), page->pageDict) == nullptr;
}

// ---------------------------------------------------------------------------------------------
// Outline and information

Gf_Error* Pdf_Document::loadOutlines() {
    if (!file) return DOC_ERROR("Pdf_Document::loadOutlines", "Syntax Error: no file is open");
    if (!outline) outline.reset(new Pdf_Outline());
    return outline->load(this);
}

Gf_Error* Pdf_Document::getInfo(const char* key, char* out, int size) {
    if (out && size > 0) out[0] = 0;
    Gf_ObjectR v = key ? dictGet(info, key) : Gf_ObjectR();
    if (!v.isType(GF_STRING)) return DOC_ERROR("Pdf_Document::getInfo", "Error getting document info.");
    if (!out || size <= 0) return nullptr;
    int n = std::min(v.toStrLen(), size - 1);
    std::memcpy(out, v.toStrBuf(), static_cast<size_t>(n));
    out[n] = 0;
    return nullptr;
}

Gf_Error* Pdf_Document::setInfo(const char* key, const char* text) {
    if (!key || !text) return DOC_ERROR("Pdf_Document::setInfo", "Syntax Error: missing key or text");
    Gf_ObjectR value = Gf_ObjectR::newString(text, static_cast<int>(std::strlen(text)));
    if (info) return info.putItem(key, value);
    if (!file) return DOC_ERROR("Pdf_Document::setInfo", "Syntax Error: no file is open");
    int num = 0, gen = 0;
    if (Gf_Error* e = file->allocobj(&num, &gen)) return e;
    Gf_ObjectR dict = Gf_ObjectR::newDict(1);
    if (Gf_Error* e = dict.putItem(key, value)) return e;
    if (Gf_Error* e = file->updateObject(num, gen, dict)) return e;
    Gf_ObjectR trailer = file->getTrailer();
    if (!trailer.isType(GF_DICT)) {
        trailer = Gf_ObjectR::newDict();
        file->setTrailer(trailer);
    }
    if (Gf_Error* e = trailer.putItem("Info", Gf_ObjectR::newIndirect(num, gen))) return e;
    info = dict;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Saving

Gf_Error* Pdf_Document::prepareSave() {
    if (!file) return DOC_ERROR("Pdf_Document::prepareSave", "Syntax Error: no file is open");
    // A file's pages are checked before it is written: a catalog whose Pages root does not load
    // would be written pointing at nothing, and a Count larger than the tree as a file that
    // other readers refuse. An empty Pages root (Count 0) is written as it is. A created or
    // rebuilt tree is sound as made.
    if (!created_ && !rebuiltNode_) {
        const bool haveRoot = file->resolve(dictGet(root, "Pages")).isType(GF_DICT);
        if (!pageTree)
            if (Gf_Error* e = loadPageTree())
                if (!haveRoot) return e;
        if (Gf_Error* e = fitPageCount()) return e;
    }
    // A page whose new content cannot be stored fails the save: the file would lose it.
    for (auto& slot : pages)
        if (slot.second && slot.second->modified)
            if (Gf_Error* e = slot.second->saveContents()) return e;
    if (xfaPage && xfaPage->modified)
        if (Gf_Error* e = xfaPage->saveContents()) return e;
    if (Gf_Error* e = file->loadObjStmObjects()) return e;
    return file->garbageCollect();
}

// ---------------------------------------------------------------------------------------------
// The content of an XFA page

Gf_Error* pdf_RunContentString(Gf_DisplayTree** out, Pdf_File* file, Gf_ObjectR xfaEntry) {
    xfaEntry.release();  // the form is not drawn: its page shows an empty content text
    Pdf_CSInterpreter interp(1);
    static const char kEmpty[] = "";
    Gf_Error* err = nullptr;
    try {
        Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(kEmpty, 0));
        err = interp.runContentStreamInterpreter(file, nullptr, Gf_ObjectR(), in.get());
    } catch (const std::exception& ex) {
        err = gf_SetError("pdf_RunContentString", __FILE__, __LINE__, "%s", ex.what());
    }
    *out = interp.tree;
    interp.tree = nullptr;
    return err;
}
