// Least stand-ins for file operations that saving builds; replaced when they land.
#include "document/pending_stubs.h"

#include "file/file.h"

Gf_Error* pdf_LoadObjStmObjects(Pdf_File* file) {
    for (int n = 0; n < file->xrefCount(); ++n) {
        if (file->entry(n).type != 'o') continue;
        Gf_ObjectR obj;
        if (Gf_Error* e = file->loadObject(n, 0, obj)) return e;
    }
    return nullptr;
}

Gf_Error* pdf_GarbageCollect(Pdf_File*) { return nullptr; }
