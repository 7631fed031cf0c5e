// Stand-ins for file operations that saving builds (loading the objects held in object
// streams, garbage collection); removed when the real ones land.
#pragma once

#include "base/error.h"

class Pdf_File;

// Loads every object held in an object stream into the table.
Gf_Error* pdf_LoadObjStmObjects(Pdf_File* file);
// Drops the objects the trailer no longer reaches.
Gf_Error* pdf_GarbageCollect(Pdf_File* file);
