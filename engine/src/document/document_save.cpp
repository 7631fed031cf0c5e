// Saving a document: modified pages written back, unreached objects dropped, then the file
// written whole.
#include "document/document.h"

Gf_Error* Pdf_Document::save(const char* path, int flag) {
    if (Gf_Error* e = prepareSave()) return e;
    return file->save(path, flag);
}

Gf_Error* Pdf_Document::saveW(const wchar_t* path, int flag) {
    if (Gf_Error* e = prepareSave()) return e;
    return file->saveW(path, flag);
}
