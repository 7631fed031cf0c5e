// Temporary declarations of engine pieces that are being built elsewhere (lexer and parser,
// serialiser, decoding filters, security handler). Removed as soon as the real ones land.
#pragma once

#include "base/stream.h"
#include "filters/filter.h"
#include "objects/object.h"

// Token kinds that pdf_Lex returns. The repair scan treats ERROR, EOF and ENDOBJ as the end of an
// object body, and treats INT as a possible start of the next object's header.
enum {
    PDF_TOK_ERROR = 0,
    PDF_TOK_EOF = 1,
    PDF_TOK_OPEN_ARRAY = 2,
    PDF_TOK_CLOSE_ARRAY = 3,
    PDF_TOK_OPEN_DICT = 4,
    PDF_TOK_CLOSE_DICT = 5,
    PDF_TOK_OPEN_BRACE = 6,
    PDF_TOK_CLOSE_BRACE = 7,
    PDF_TOK_NAME = 8,
    PDF_TOK_INT = 9,
    PDF_TOK_REAL = 10,
    PDF_TOK_STRING = 11,
    PDF_TOK_KEYWORD = 12,
    PDF_TOK_R = 13,
    PDF_TOK_TRUE = 14,
    PDF_TOK_FALSE = 15,
    PDF_TOK_NULL = 16,
    PDF_TOK_OBJ = 17,
    PDF_TOK_ENDOBJ = 18,
    PDF_TOK_STREAM = 19,
    PDF_TOK_ENDSTREAM = 20,
    PDF_TOK_XREF = 21,
    PDF_TOK_TRAILER = 22,
    PDF_TOK_STARTXREF = 23,
};

void pdf_InitLexTables();
int gf_Atoi(const char* text);
// Reads the next token's text into buf, which holds at most size bytes, and sets *len to its
// length. The repair scan takes an integer's value from buf. It finds where the integer started as
// the stream position minus len, because the byte after a number is left unread.
int pdf_Lex(Gf_Stream* s, char* buf, int size, int* len);
Gf_Error* pdf_ParseDict(Gf_ObjectR& out, Gf_Stream* s, char* buf, int size);
Gf_Error* pdf_ParseArray(Gf_ObjectR& out, Gf_Stream* s, char* buf, int size);
// The repair scan calls this with a null streamOffset to read the value of an indirect Length at a
// header found by the scan.
Gf_Error* pdf_ParseIndirectObject(Gf_ObjectR& out, Gf_Stream* s, char* buf, int size, int* num, int* gen,
                                  int64_t* streamOffset);
Gf_Error* pdf_ParseStreamObject(Gf_ObjectR& out, Gf_Stream* s, char* buf, int size);
int gf_SprintObject(char* buf, int capacity, Gf_ObjectR obj, bool tight);

// Filter constructors. Each returns its error and hands the new filter back through out.
Gf_Error* gf_NewNullFilter(Gf_Filter** out, int length);
Gf_Error* gf_NewPipeline(Gf_Filter** out, Gf_Filter* head, Gf_Filter* tail);
Gf_Error* gf_NewFlateDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* gf_NewFlateEnc(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* gf_NewAHXDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* gf_NewA85Dec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* gf_NewRLDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* gf_NewLZWDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* gf_NewPredictDec(Gf_Filter** out, Gf_ObjectR params);

