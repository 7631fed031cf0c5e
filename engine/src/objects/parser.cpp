#include "objects/parser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "objects/lexer.h"

namespace {

const char kCorruptArray[] = "Syntax Error: corrupt array";
const char kCorruptDict[] = "Syntax Error: corrupt dictionary";

struct Parse {
    Gf_Stream* s;
    char* buf;
    int size;
    int len = 0;
    // Set when nesting went past the limit: that failure is passed up through every level,
    // unlike the other errors of nested containers.
    bool tooDeep = false;

    // Recovery from damage (objects of a file): how many tokens were passed over, and where the
    // last token began, so that a keyword that belongs to the next object can be left unread.
    // An "obj" that follows two integers begins where the first of them did.
    bool recover = false;
    int skipped = 0;
    int64_t tokenStart = 0;
    int64_t intStart[2] = {0, 0};
    int intRun = 0;
    // The data ended where a token was looked for.
    bool atEnd = false;

    Parse(Gf_Stream* stream, char* b, int n, bool rec = false) : s(stream), buf(b), size(n), recover(rec) {}

    int lex() {
        if (!recover) {
            int tok = pdf_Lex(s, buf, size, &len);
            if (tok == PDF_TOK_EOF) atEnd = true;
            return tok;
        }
        int64_t at = s->tell();
        int tok = pdf_Lex(s, buf, size, &len);
        if (tok == PDF_TOK_EOF) atEnd = true;
        tokenStart = tok == PDF_TOK_OBJ && intRun >= 2 ? intStart[0] : at;
        if (tok == PDF_TOK_INT) {
            intStart[0] = intStart[1];
            intStart[1] = at;
            intRun++;
        } else {
            intRun = 0;
        }
        // The lexer leaves a stray ")" unread: it would be met again and again.
        if (tok == PDF_TOK_ERROR && s->peekByte() == ')') s->readByte();
        return tok;
    }
    // Leaves the last token for the reader after this parse.
    void unread() {
        if (tokenStart >= 0) s->seek(tokenStart, 0);
        intRun = 0;
    }
};

// Keywords that start or end an object, or a file section: a container that meets one lost
// its end.
bool isBoundary(int tok) {
    switch (tok) {
    case PDF_TOK_OBJ:
    case PDF_TOK_ENDOBJ:
    case PDF_TOK_STREAM:
    case PDF_TOK_ENDSTREAM:
    case PDF_TOK_XREF:
    case PDF_TOK_TRAILER:
    case PDF_TOK_STARTXREF:
        return true;
    default:
        return false;
    }
}

Gf_Error* fail(const char* function, const char* message) {
    return gf_SetError(function, __FILE__, __LINE__, "%s", message);
}

bool isSimpleValue(int tok) {
    switch (tok) {
    case PDF_TOK_NAME:
    case PDF_TOK_REAL:
    case PDF_TOK_STRING:
    case PDF_TOK_TRUE:
    case PDF_TOK_FALSE:
    case PDF_TOK_NULL:
        return true;
    default:
        return false;
    }
}

// The object of a name, real, string, true, false or null token (or an integer).
Gf_ObjectR simpleValue(int tok, const Parse& p) {
    switch (tok) {
    case PDF_TOK_NAME: return Gf_ObjectR::newName(p.buf);
    case PDF_TOK_INT: return Gf_ObjectR::newInt(gf_Atoi(p.buf));
    case PDF_TOK_REAL: return Gf_ObjectR::newReal(gf_Atof(p.buf));
    case PDF_TOK_STRING: return Gf_ObjectR::newString(p.buf, p.len);
    case PDF_TOK_TRUE: return Gf_ObjectR::newBool(true);
    case PDF_TOK_FALSE: return Gf_ObjectR::newBool(false);
    default: return Gf_ObjectR::newNull();
    }
}

bool isKeywordID(int tok, const Parse& p) { return tok == PDF_TOK_KEYWORD && !std::strcmp(p.buf, "ID"); }

Gf_Error* parseArray(Gf_ObjectR& out, Parse& p, int depth);
Gf_Error* parseDict(Gf_ObjectR& out, Parse& p, int depth);

// A container inside another one: its syntax errors stay with it (the value keeps what was
// read and the outer parse goes on from where it stopped); only a nesting overflow is returned.
Gf_Error* parseNested(int tok, Gf_ObjectR& out, Parse& p, int depth) {
    Gf_Error* e = tok == PDF_TOK_OPEN_ARRAY ? parseArray(out, p, depth + 1) : parseDict(out, p, depth + 1);
    return p.tooDeep ? e : nullptr;
}

Gf_Error* parseArray(Gf_ObjectR& out, Parse& p, int depth) {
    out = Gf_ObjectR::newArray(4);
    if (depth > PDF_MAX_NESTING) {
        p.tooDeep = true;
        return fail("pdf_ParseArray", kCorruptArray);
    }
    Gf_Array& array = out.array();
    // Integers are held back until it is known whether "R" makes a reference of the last two.
    int pending[2];
    int npending = 0;
    for (;;) {
        int tok = p.lex();
        if (tok == PDF_TOK_INT) {
            int v = gf_Atoi(p.buf);
            if (npending == 2) {
                array.pushItem(Gf_ObjectR::newInt(pending[0]));
                pending[0] = pending[1];
                pending[1] = v;
            } else {
                pending[npending++] = v;
            }
            continue;
        }
        if (tok == PDF_TOK_R) {
            if (npending == 2) {
                array.pushItem(Gf_ObjectR::newIndirect(pending[0], pending[1]));
                npending = 0;
                continue;
            }
            if (!p.recover) return fail("pdf_ParseArray", kCorruptArray);
            p.skipped++;  // an R without its two numbers
            continue;
        }
        for (int i = 0; i < npending; ++i) array.pushItem(Gf_ObjectR::newInt(pending[i]));
        npending = 0;
        if (tok == PDF_TOK_CLOSE_ARRAY) return nullptr;
        if (tok == PDF_TOK_OPEN_ARRAY || tok == PDF_TOK_OPEN_DICT) {
            Gf_ObjectR value;
            Gf_Error* e = parseNested(tok, value, p, depth);
            array.pushItem(value);
            if (e) return e;
        } else if (isSimpleValue(tok)) {
            array.pushItem(simpleValue(tok, p));
        } else if (p.recover && tok != PDF_TOK_EOF) {
            p.skipped++;
            if (tok == PDF_TOK_CLOSE_DICT || isBoundary(tok)) {
                // The array lost its "]": what follows belongs to the container around it.
                p.unread();
                return nullptr;
            }
        } else {
            return fail("pdf_ParseArray", kCorruptArray);
        }
    }
}

Gf_Error* parseDict(Gf_ObjectR& out, Parse& p, int depth) {
    out = Gf_ObjectR::newDict(8);
    if (depth > PDF_MAX_NESTING) {
        p.tooDeep = true;
        return fail("pdf_ParseDict", kCorruptDict);
    }
    std::string key;
    int tok = p.lex();
    for (;;) {
        if (tok == PDF_TOK_CLOSE_DICT || isKeywordID(tok, p)) return nullptr;
        if (tok != PDF_TOK_NAME) {
            if (!p.recover || tok == PDF_TOK_EOF) return fail("pdf_ParseDict", kCorruptDict);
            // Junk where a key belongs: passed over. A container there is read as a whole, so
            // that its inside is not taken for keys.
            p.skipped++;
            if (isBoundary(tok)) {
                p.unread();
                return nullptr;
            }
            if (tok == PDF_TOK_OPEN_ARRAY || tok == PDF_TOK_OPEN_DICT) {
                Gf_ObjectR junk;
                if (Gf_Error* e = parseNested(tok, junk, p, depth)) return e;
            }
            tok = p.lex();
            continue;
        }
        key.assign(p.buf);

        Gf_ObjectR value;
        Gf_Error* nested = nullptr;
        bool haveNext = false;  // the token after the value is already read
        tok = p.lex();
        if (tok == PDF_TOK_OPEN_ARRAY || tok == PDF_TOK_OPEN_DICT) {
            nested = parseNested(tok, value, p, depth);
        } else if (isSimpleValue(tok)) {
            value = simpleValue(tok, p);
        } else if (tok == PDF_TOK_INT) {
            int a = gf_Atoi(p.buf);
            tok = p.lex();
            if (tok == PDF_TOK_INT) {
                int b = gf_Atoi(p.buf);
                tok = p.lex();
                if (tok == PDF_TOK_R) {
                    value = Gf_ObjectR::newIndirect(a, b);
                } else if (p.recover && tok != PDF_TOK_EOF) {
                    // Two numbers without R: the first is the value, the second junk, and the
                    // token after them is read as the next key.
                    value = Gf_ObjectR::newInt(a);
                    p.skipped++;
                    haveNext = true;
                } else {
                    return fail("pdf_ParseDict", kCorruptDict);
                }
            } else if (tok == PDF_TOK_CLOSE_DICT || tok == PDF_TOK_NAME || isKeywordID(tok, p) ||
                       (p.recover && tok != PDF_TOK_EOF)) {
                value = Gf_ObjectR::newInt(a);
                haveNext = true;
            } else {
                return fail("pdf_ParseDict", kCorruptDict);
            }
        } else if (p.recover && tok != PDF_TOK_EOF) {
            // No value: the key is dropped, and the token is read as the next key (a ">>" or a
            // keyword of the next object ends the dictionary there).
            p.skipped++;
            if (tok != PDF_TOK_CLOSE_DICT && !isBoundary(tok)) tok = p.lex();
            continue;
        } else {
            return fail("pdf_ParseDict", kCorruptDict);
        }

        if (Gf_Error* e = out.putItem(key.c_str(), value)) return e;
        if (nested) return nested;
        if (!haveNext) tok = p.lex();
    }
}

// PDFDocEncoding to UTF-16. Control codes other than NUL and CR, and the unassigned codes 127,
// 159 and 173, map to 0.
const uint16_t kPdfDocEncoding[256] = {
    0x0000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x000d, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0x02d8, 0x02c7, 0x02c6, 0x02d9, 0x02dd, 0x02db, 0x02da, 0x02dc,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002a, 0x002b, 0x002c, 0x002d, 0x002e, 0x002f,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003a, 0x003b, 0x003c, 0x003d, 0x003e, 0x003f,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004a, 0x004b, 0x004c, 0x004d, 0x004e, 0x004f,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005a, 0x005b, 0x005c, 0x005d, 0x005e, 0x005f,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006a, 0x006b, 0x006c, 0x006d, 0x006e, 0x006f,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007a, 0x007b, 0x007c, 0x007d, 0x007e, 0,
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
    0x2039, 0x203a, 0x2212, 0x2030, 0x201e, 0x201c, 0x201d, 0x2018,
    0x2019, 0x201a, 0x2122, 0xfb01, 0xfb02, 0x0141, 0x0152, 0x0160,
    0x0178, 0x017d, 0x0131, 0x0142, 0x0153, 0x0161, 0x017e, 0,
    0x20ac, 0x00a1, 0x00a2, 0x00a3, 0x00a4, 0x00a5, 0x00a6, 0x00a7,
    0x00a8, 0x00a9, 0x00aa, 0x00ab, 0x00ac, 0, 0x00ae, 0x00af,
    0x00b0, 0x00b1, 0x00b2, 0x00b3, 0x00b4, 0x00b5, 0x00b6, 0x00b7,
    0x00b8, 0x00b9, 0x00ba, 0x00bb, 0x00bc, 0x00bd, 0x00be, 0x00bf,
    0x00c0, 0x00c1, 0x00c2, 0x00c3, 0x00c4, 0x00c5, 0x00c6, 0x00c7,
    0x00c8, 0x00c9, 0x00ca, 0x00cb, 0x00cc, 0x00cd, 0x00ce, 0x00cf,
    0x00d0, 0x00d1, 0x00d2, 0x00d3, 0x00d4, 0x00d5, 0x00d6, 0x00d7,
    0x00d8, 0x00d9, 0x00da, 0x00db, 0x00dc, 0x00dd, 0x00de, 0x00df,
    0x00e0, 0x00e1, 0x00e2, 0x00e3, 0x00e4, 0x00e5, 0x00e6, 0x00e7,
    0x00e8, 0x00e9, 0x00ea, 0x00eb, 0x00ec, 0x00ed, 0x00ee, 0x00ef,
    0x00f0, 0x00f1, 0x00f2, 0x00f3, 0x00f4, 0x00f5, 0x00f6, 0x00f7,
    0x00f8, 0x00f9, 0x00fa, 0x00fb, 0x00fc, 0x00fd, 0x00fe, 0x00ff,
};

}  // namespace

Gf_Error* pdf_ParseDict(Gf_ObjectR& out, Gf_Stream* stream, char* buf, int size, bool recover) {
    Parse p(stream, buf, size, recover);
    return parseDict(out, p, 1);
}

Gf_Error* pdf_ParseArray(Gf_ObjectR& out, Gf_Stream* stream, char* buf, int size) {
    Parse p(stream, buf, size);
    return parseArray(out, p, 1);
}

namespace {

// Whether a string token just read ran into the end of the data before its closing delimiter.
bool stringCut(Gf_Stream* s) {
    if (s->peekByte() >= 0) return false;
    const int64_t end = s->tell();
    if (end <= 0 || s->seek(end - 1, 0) < 0) return true;
    const int last = s->readByte();
    return last != ')' && last != '>';
}

}  // namespace

Gf_Error* pdf_ParseIndirectObject(Gf_ObjectR& out, Gf_Stream* stream, char* buf, int size, int* num, int* gen,
                                  int64_t* streamOffset, bool recover) {
    Parse p(stream, buf, size);
    int n = 0, g = 0;
    auto corrupt = [&]() {
        return gf_SetError("pdf_ParseIndirectObject", __FILE__, __LINE__,
                           "Syntax Error: corrupt indirect object (%d %d)", n, g);
    };
    // Numbers that are no header name no object: a row that leads into the middle of another
    // object must not be reported as object 0 0, nor as the object a reference there names.
    auto noHeader = [&]() {
        return gf_SetError("pdf_ParseIndirectObject", __FILE__, __LINE__,
                           "Syntax Error: corrupt indirect object (no object header)");
    };
    out = Gf_ObjectR();

    if (p.lex() != PDF_TOK_INT) return noHeader();
    n = gf_Atoi(buf);
    if (p.lex() != PDF_TOK_INT) return noHeader();
    g = gf_Atoi(buf);
    const int keyword = p.lex();
    // Two numbers before R, or before a third number, are a reference or numbers inside
    // another object.
    if (keyword == PDF_TOK_R || keyword == PDF_TOK_INT) return noHeader();
    // Two numbers and a keyword are the object's header, the keyword perhaps damaged: whatever
    // befalls the value, the caller learns whose object this is.
    if (num) *num = n;
    if (gen) *gen = g;
    if (keyword != PDF_TOK_OBJ) return corrupt();
    // A value that the end of the data cuts off is a fragment, not the object: read as one, a
    // dictionary cut after "/Type /Font" would be saved as a font dictionary without its font.
    auto cut = [&]() {
        return gf_SetError("pdf_ParseIndirectObject", __FILE__, __LINE__,
                           "Syntax Error: object %d %d is cut short by the end of the file", n, g);
    };

    Gf_ObjectR value;
    p.recover = recover;  // the header is the object's own: only what follows is recovered
    int tok = p.lex();
    if (tok == PDF_TOK_OPEN_ARRAY || tok == PDF_TOK_OPEN_DICT) {
        if (Gf_Error* e = parseNested(tok, value, p, 0)) {
            out = value;
            return e;
        }
        if (p.atEnd) return cut();
        if (p.skipped)
            gf_Warn("Syntax Error: object %d %d is damaged: %d unreadable tokens passed over", n, g, p.skipped);
        tok = p.lex();
    } else if (isSimpleValue(tok)) {
        if (tok == PDF_TOK_STRING && stringCut(stream)) return cut();
        value = simpleValue(tok, p);
        tok = p.lex();
    } else if (tok == PDF_TOK_INT) {
        int a = gf_Atoi(buf);
        tok = p.lex();
        if (tok == PDF_TOK_INT) {
            int b = gf_Atoi(buf);
            if (p.lex() != PDF_TOK_R) return corrupt();
            value = Gf_ObjectR::newIndirect(a, b);
            tok = p.lex();
        } else if (tok == PDF_TOK_STREAM || tok == PDF_TOK_ENDOBJ) {
            value = Gf_ObjectR::newInt(a);
        } else {
            return corrupt();
        }
    } else {
        return corrupt();
    }

    int64_t offset = 0;
    bool loneCR = false;
    if (tok == PDF_TOK_STREAM || (recover && pdf_IsGluedStreamKeyword(tok, buf, p.len))) {
        if (pdf_AtStreamData(stream, tok, buf, p.len, &loneCR)) offset = stream->tell();
        if (loneCR) gf_Warn("Syntax Error: corrupt pdf stream (%d %d)\n", n, g);
    }
    if (streamOffset) *streamOffset = offset;
    out = value;
    return nullptr;
}

bool pdf_IsGluedStreamKeyword(int tok, const char* text, int len) {
    return tok == PDF_TOK_KEYWORD && len > 6 && std::memcmp(text, "stream", 6) == 0;
}

bool pdf_AtStreamData(Gf_Stream* stream, int tok, const char* text, int len, bool* loneCR) {
    if (pdf_IsGluedStreamKeyword(tok, text, len)) {
        // The lexer stopped after the glued bytes; the data starts right after the six letters.
        // A keyword spelled with escapes is not taken: its bytes are not "stream".
        int64_t end = stream->tell();
        char head[6];
        if (end < len || stream->seek(end - len, 0) < 0) return false;
        if (stream->read(head, 6) == 6 && std::memcmp(head, "stream", 6) == 0) return true;
        stream->seek(end, 0);
        return false;
    }
    if (tok != PDF_TOK_STREAM) return false;
    int c = stream->peekByte();
    if (c == '\r') {
        stream->readByte();
        if (stream->peekByte() == '\n') stream->readByte();
        else if (loneCR) *loneCR = true;
    } else if (pdf_IsWhite(c)) {
        stream->readByte();
    }
    return true;
}

Gf_Error* pdf_ParseStreamObject(Gf_ObjectR& out, Gf_Stream* stream, char* buf, int size, bool recover) {
    Parse p(stream, buf, size, recover);
    out = Gf_ObjectR();
    int tok = p.lex();
    if (tok == PDF_TOK_OPEN_ARRAY) return parseArray(out, p, 1);
    if (tok == PDF_TOK_OPEN_DICT) return parseDict(out, p, 1);
    if (isSimpleValue(tok) || tok == PDF_TOK_INT) {
        out = simpleValue(tok, p);
        return nullptr;
    }
    return fail("pdf_ParseStreamObject", "Syntax Error: corrupt object stream");
}

Gf_Matrix pdf_ToMatrix(Gf_ObjectR array) {
    return Gf_Matrix(gf_ToReal(array.getAt(0)), gf_ToReal(array.getAt(1)), gf_ToReal(array.getAt(2)),
                     gf_ToReal(array.getAt(3)), gf_ToReal(array.getAt(4)), gf_ToReal(array.getAt(5)));
}

Gf_Rect pdf_ToRect(Gf_ObjectR array) {
    double a = gf_ToReal(array.getAt(0));
    double b = gf_ToReal(array.getAt(1));
    double c = gf_ToReal(array.getAt(2));
    double d = gf_ToReal(array.getAt(3));
    return Gf_Rect(std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d), 0);
}

Gf_Error* pdf_ToUnicode16(uint16_t** out, Gf_ObjectR string) {
    *out = nullptr;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(gf_ToStrBuf(string));
    size_t len = static_cast<size_t>(gf_ToStrLen(string));
    bool utf16 = len > 2 && s[0] == 0xFE && s[1] == 0xFF;
    size_t units = utf16 ? (len - 2 + 1) / 2 : len;
    uint16_t* u = new (std::nothrow) uint16_t[units + 1];
    if (!u) return gf_outOfMemory;
    if (utf16) {
        for (size_t i = 0; i < units; ++i) {
            size_t k = 2 + 2 * i;
            unsigned lo = k + 1 < len ? s[k + 1] : 0;  // an odd last byte gets a low byte of 0
            u[i] = static_cast<uint16_t>((s[k] << 8) | lo);
        }
    } else {
        for (size_t i = 0; i < len; ++i) u[i] = kPdfDocEncoding[s[i]];
    }
    u[units] = 0;
    *out = u;
    return nullptr;
}
