// Least stand-ins for engine pieces that are being built elsewhere; removed when they land.
#include "file/pending_stubs.h"

namespace {
// Records an error that names the requested piece, tags it with this file and line, and returns it
// to the caller.
Gf_Error* notBuilt(const char* what) { return gf_SetError(what, __FILE__, __LINE__, "Error: %s is not built yet", what); }
}  // namespace

// Does nothing; gf_Atoi below returns 0 for any text.
void pdf_InitLexTables() {}
int gf_Atoi(const char*) { return 0; }
// Reports end of input at once, with a zero length and an empty string in buf when buf has room.
int pdf_Lex(Gf_Stream*, char* buf, int size, int* len) {
    if (size > 0) buf[0] = 0;
    *len = 0;
    return PDF_TOK_EOF;
}
// Each parser returns the notBuilt error without reading the stream or touching the object.
Gf_Error* pdf_ParseDict(Gf_ObjectR&, Gf_Stream*, char*, int) { return notBuilt("pdf_ParseDict"); }
Gf_Error* pdf_ParseArray(Gf_ObjectR&, Gf_Stream*, char*, int) { return notBuilt("pdf_ParseArray"); }
Gf_Error* pdf_ParseIndirectObject(Gf_ObjectR&, Gf_Stream*, char*, int, int*, int*, int64_t*) {
    return notBuilt("pdf_ParseIndirectObject");
}
Gf_Error* pdf_ParseStreamObject(Gf_ObjectR&, Gf_Stream*, char*, int) { return notBuilt("pdf_ParseStreamObject"); }
// Writes only an empty string and reports zero characters.
int gf_SprintObject(char* buf, int capacity, Gf_ObjectR, bool) {
    if (capacity > 0) buf[0] = 0;
    return 0;
}

// Every constructor sets *out to null before returning its error, so a caller never receives a
// filter from these functions.
Gf_Error* gf_NewNullFilter(Gf_Filter** out, int) { *out = nullptr; return notBuilt("gf_NewNullFilter"); }
Gf_Error* gf_NewPipeline(Gf_Filter** out, Gf_Filter*, Gf_Filter*) { *out = nullptr; return notBuilt("gf_NewPipeline"); }
Gf_Error* gf_NewFlateDec(Gf_Filter** out, Gf_ObjectR) { *out = nullptr; return notBuilt("gf_NewFlateDec"); }
Gf_Error* gf_NewFlateEnc(Gf_Filter** out, Gf_ObjectR) { *out = nullptr; return notBuilt("gf_NewFlateEnc"); }
Gf_Error* gf_NewAHXDec(Gf_Filter** out, Gf_ObjectR) { *out = nullptr; return notBuilt("gf_NewAHXDec"); }
Gf_Error* gf_NewA85Dec(Gf_Filter** out, Gf_ObjectR) { *out = nullptr; return notBuilt("gf_NewA85Dec"); }
Gf_Error* gf_NewRLDec(Gf_Filter** out, Gf_ObjectR) { *out = nullptr; return notBuilt("gf_NewRLDec"); }
Gf_Error* gf_NewLZWDec(Gf_Filter** out, Gf_ObjectR) { *out = nullptr; return notBuilt("gf_NewLZWDec"); }
Gf_Error* gf_NewPredictDec(Gf_Filter** out, Gf_ObjectR) { *out = nullptr; return notBuilt("gf_NewPredictDec"); }

