// The file operations that saving needs before it writes; they forward to the open file's own.
#include "document/pending_stubs.h"

#include "file/file.h"

Gf_Error* pdf_LoadObjStmObjects(Pdf_File* file) { return file->loadObjStmObjects(); }

Gf_Error* pdf_GarbageCollect(Pdf_File* file) { return file->garbageCollect(); }
