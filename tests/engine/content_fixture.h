// Shared helpers of the content-interpreter tests: a one-page document whose content and
// Resources a test gives, run as page loading runs it, with the tree (partial after an error),
// the error text and the warnings kept for inspection.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/interpret.h"
#include "document/page.h"
#include "document_helpers.h"
#include "file/file.h"
#include "tree_shape.h"

namespace contenttest {

inline std::vector<std::string>& warnings() {
    static std::vector<std::string> w;
    return w;
}
inline void collectWarning(const char* text) { warnings().emplace_back(text); }

struct PageRun {
    doctest::MemDoc m;
    Gf_DisplayTree* tree = nullptr;
    Gf_Error* error = nullptr;
    std::string message;
    Gf_WarnSink oldSink = nullptr;

    PageRun() {
        warnings().clear();
        oldSink = gf_SetWarnSink(collectWarning);
    }
    ~PageRun() {
        if (tree) gf_DropDisplayTree(tree);
        gf_SetWarnSink(oldSink);
    }
    PageRun(const PageRun&) = delete;
    PageRun& operator=(const PageRun&) = delete;

    // Object 4 is the page's content, object 3 the page; tests add objects from 10 on.
    // Returns true when the run ended without error.
    bool run(const std::string& content, const std::string& resources = "<< >>",
             const std::function<void(minipdf::Builder&)>& more = {}, const std::string& contentsEntry = "4 0 R") {
        minipdf::Builder b = doctest::withPages("3 0 R", "1");
        b.obj(3, doctest::leaf(2, "/MediaBox [0 0 200 200] /Resources " + resources + " /Contents " + contentsEntry));
        b.stream(4, content);
        if (more) more(b);
        if (Gf_Error* e = m.load(b.build())) {
            message = std::string("load: ") + e->message;
            return false;
        }
        if (m.doc.getPageCount() != 1) {
            message = "no page";
            return false;
        }
        Pdf_Page* page = m.doc.getPage(0);
        error = page->runContents(&tree);
        message = error ? error->message : "";
        return error == nullptr;
    }

    // Runs more content with an interpreter of the caller's, over the loaded page's file and
    // Resources (after run()).
    Gf_Error* runWith(Pdf_CSInterpreter& in, const std::string& content) {
        Pdf_Page* page = m.doc.getPage(0);
        Gf_StreamRef<> s(new Gf_BufferInputStream(content.data(), static_cast<int>(content.size())));
        return in.runContentStreamInterpreter(page->file, page->file->resources, page->resources, s.get());
    }

    std::string shape() const { return treeShape(tree); }

    // The index-th node of a kind, in document order.
    Gf_Node* find(int kind, int index = 0) const {
        Gf_Node* found = nullptr;
        walk(tree ? tree->root : nullptr, kind, index, found);
        return found;
    }
    template <class T>
    T* nth(int kind, int index = 0) const {
        return static_cast<T*>(find(kind, index));
    }

    bool warned(const std::string& text) const {
        for (const std::string& w : warnings())
            if (w == text) return true;
        return false;
    }

private:
    static void walk(Gf_Node* n, int kind, int& index, Gf_Node*& found) {
        for (; n && !found; n = n->nextSibling) {
            if (n->kind == kind && index-- == 0) {
                found = n;
                return;
            }
            walk(n->firstChild, kind, index, found);
        }
    }
};

}  // namespace contenttest
