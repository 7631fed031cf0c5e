// PDF tokens: the two character tables, the lexer, and locale-free number conversion.
#pragma once

#include "base/stream.h"

// Token kinds returned by pdf_Lex.
enum Pdf_Token {
    PDF_TOK_ERROR = 0,  // an unexpected byte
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

// The character tables, one flag byte per byte value. They are constant-initialised, so they
// hold their values before any code runs; the fill functions restore them and are kept for the
// loaders that (re)fill them before lexing.
extern unsigned char pdf_WhiteTable[256];   // NUL, tab, LF, FF, CR, space
extern unsigned char pdf_NumberTable[256];  // + - . 0-9
void pdf_InitWhiteTable();
void pdf_InitNumberTable();
void pdf_InitLexTables();

// The end of data (-1) and every value outside 0..255 is false in each test.
inline bool pdf_IsWhite(int c) { return c >= 0 && c < 256 && pdf_WhiteTable[c]; }
inline bool pdf_IsNumberChar(int c) { return c >= 0 && c < 256 && pdf_NumberTable[c]; }
inline bool pdf_IsDelimiter(int c) {
    switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}
inline bool pdf_IsRegular(int c) { return c >= 0 && c < 256 && !pdf_IsWhite(c) && !pdf_IsDelimiter(c); }
inline bool pdf_IsHexDigit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int pdf_HexValue(int c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Reads one token from the stream into buf (size bytes, owned by the caller and reused for every
// token of a parse). Names, numbers and keywords come back NUL-terminated with *len their text
// length; strings come back with *len the number of bytes stored (any byte may occur). The
// lexer never fails: an unexpected byte gives PDF_TOK_ERROR. buf must hold at least 4 bytes;
// smaller buffers give PDF_TOK_ERROR without reading.
int pdf_Lex(Gf_Stream* stream, char* buf, int size, int* len);

// Number texts as the lexer returns them ("12", "-3", "1.5", also "1-2" or "1.2.3") converted
// the way the C library's atoi and atof read their leading part, but independently of the
// process locale. Integers beyond the int range are clamped to it.
int gf_Atoi(const char* text);
double gf_Atof(const char* text);
