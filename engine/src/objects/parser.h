// Object parsers over input streams, and the array, rectangle and text-string converters.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/stream.h"
#include "objects/object.h"

// Arrays and dictionaries nest at most this deep. Deeper input fails as a corrupt array or
// dictionary, and that failure reaches the outermost parse.
constexpr int PDF_MAX_NESTING = 512;

// Each parser reads tokens with pdf_Lex into buf (size bytes, reused for every token). The
// result handle receives a new container at once, so after a failure it holds the part read.

// The objects of a file (recover true) may carry damage that the rest of them outlives: junk
// where a key, a value or an element belongs is passed over, and a container whose end was lost
// ends before a keyword that starts or ends an object ("obj" with the two numbers before it,
// "endobj", "stream", ...), which is left unread (the stream must be seekable). Only the end of
// the data and nesting too deep still fail. Content streams and object text keep the strict
// rules (recover false): there junk is an error.

// Called after "<<" was read. Ends at ">>" or at the keyword ID (inline images).
Gf_Error* pdf_ParseDict(Gf_ObjectR& out, Gf_Stream* stream, char* buf, int size, bool recover = false);
// Called after "[" was read.
Gf_Error* pdf_ParseArray(Gf_ObjectR& out, Gf_Stream* stream, char* buf, int size);
// Reads "num gen obj value" and, when the keyword stream follows, the offset of the stream's
// data. Each out pointer may be null; num and gen are set once two numbers and a keyword other
// than R were read (the header, its keyword perhaps damaged), also when the object then fails. With recover, damage passed over inside the value is reported as one warning
// naming the object. A value cut off by the end of the data fails: it is a fragment.
Gf_Error* pdf_ParseIndirectObject(Gf_ObjectR& out, Gf_Stream* stream, char* buf, int size, int* num, int* gen,
                                  int64_t* streamOffset, bool recover = false);
// After a token read from a file's object: whether it is the keyword stream, and when it is, the
// stream is left at the first byte of the data. A line end after the keyword (CR LF, LF, a lone
// CR, which sets *loneCR when given) or one other white-space byte is not data. Damaged files
// run the keyword straight into the data: "stream" followed by a delimiter, or by a regular byte
// (the lexer then reads one longer keyword), is the keyword too, and the data starts at that byte.
bool pdf_AtStreamData(Gf_Stream* stream, int tok, const char* text, int len, bool* loneCR = nullptr);
// Whether a token is the keyword stream with data glued to it (see pdf_AtStreamData).
bool pdf_IsGluedStreamKeyword(int tok, const char* text, int len);
// Reads one bare object as stored in an object stream.
Gf_Error* pdf_ParseStreamObject(Gf_ObjectR& out, Gf_Stream* stream, char* buf, int size, bool recover = false);

// Elements 0..5 as a, b, c, d, e, f (non-numbers give 0). Throws Gf_ObjectR::TypeInvalid
// when the argument is not an array.
Gf_Matrix pdf_ToMatrix(Gf_ObjectR array);
// Elements 0..3, normalised so that x0 <= x1 and y0 <= y1. Throws like pdf_ToMatrix.
Gf_Rect pdf_ToRect(Gf_ObjectR array);
// A PDF text string (UTF-16BE after a byte-order mark, else PDFDocEncoding) as 16-bit units
// ending in a 0 unit. The caller owns the array (delete[]).
Gf_Error* pdf_ToUnicode16(uint16_t** out, Gf_ObjectR string);
