/*
 * Reads the catalog's Threads array into one Pdf_Thread per entry, each keeping its dictionary
 * and, at most, the rectangle and page of its first bead. Pdf_Threads::load sizes the vector first
 * and has each thread load itself in place.
 */
#include "document/threads.h"

#include "document/docutil.h"
#include "file/file.h"

using pdfdoc::arrayGet;
using pdfdoc::dictGet;

Gf_Error* Pdf_Thread::load(Gf_ObjectR threadDict, Pdf_File* f) {
    file = f;
    dict = threadDict;
    beads.clear();
    beadCount = 0;
    Gf_ObjectR bead = f->resolve(dictGet(threadDict, "F")).asDict();
    Gf_ObjectR rect = f->resolve(dictGet(bead, "R")).asArray();
    // A missing F or R leaves this thread with no bead and still succeeds, so one damaged thread
    // does not stop the others from loading.
    if (!bead || !rect) return nullptr;
    Pdf_Bead b;
    b.x0 = gf_ToReal(f->resolve(arrayGet(rect, 0)));
    b.y0 = gf_ToReal(f->resolve(arrayGet(rect, 1)));
    b.x1 = gf_ToReal(f->resolve(arrayGet(rect, 2)));
    b.y1 = gf_ToReal(f->resolve(arrayGet(rect, 3)));
    b.page = dictGet(bead, "P");
    beads.push_back(b);
    beadCount = 1;
    return nullptr;
}

Gf_Error* Pdf_Threads::load(Pdf_File* file) {
    threads.clear();
    count = 0;
    Gf_ObjectR root = file->resolve(dictGet(file->getTrailer(), "Root"));
    Gf_ObjectR list = file->resolve(dictGet(root, "Threads")).asArray();
    int n = pdfdoc::arraySize(list);
    threads.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Gf_ObjectR t = file->resolve(arrayGet(list, i)).asDict();
        if (Gf_Error* e = threads[static_cast<size_t>(i)].load(t, file)) return e;
    }
    count = n;
    return nullptr;
}
