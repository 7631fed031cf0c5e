/*
 * Tests the stream-based PDF object parsers. Each text is wrapped in an in-memory input stream,
 * the chosen parser runs with a 64 KiB token buffer, and the test records the returned error, the
 * object left in the handle and where the stream stopped. The dictionary and array parsers expect
 * their opening token already lexed, so parse() lexes it first; the indirect-object parser also
 * hands out object number, generation and, for streams, the data offset. Warnings go to a
 * process-wide sink that tests replace with collectWarning and restore afterwards. Recovery mode,
 * nesting limits and conversions to matrices, rectangles and UTF-16 are covered too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "objects/lexer.h"
#include "objects/parser.h"
#include "objects/serialize.h"

namespace {

// Buffer size handed to the lexer and parsers together with each token buffer.
const int kSize = 65536;

// Sizing pass with a null buffer first, then a print into n+1 bytes, then the terminator is
// dropped.
std::string tight(const Gf_ObjectR& o) {
    int n = gf_SprintObject(nullptr, 0, o, true);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    gf_SprintObject(&s[0], n + 1, o, true);
    s.resize(static_cast<size_t>(n));
    return s;
}

struct Parsed {
    Gf_ObjectR obj;
    Gf_Error* error;
    std::string message;
    std::string function;
    int64_t position;  // where the stream stopped
};

// Runs one parser over the text; for dictionaries and arrays the opening token is lexed first,
// as the callers do.
enum class Kind { Dict, Array, Stream };

// A wrong opening token only fails the EXPECT; parsing still goes ahead so the table reports what
// came out. Error text is copied into strings at once, and the stream position is read after the
// parse whether it succeeded or not.
Parsed parse(Kind kind, const std::string& text) {
    Gf_StreamRef<> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    std::vector<char> buf(kSize);
    Parsed r;
    int len;
    if (kind == Kind::Dict) {
        EXPECT_EQ(pdf_Lex(in.get(), buf.data(), kSize, &len), PDF_TOK_OPEN_DICT) << text;
        r.error = pdf_ParseDict(r.obj, in.get(), buf.data(), kSize);
    } else if (kind == Kind::Array) {
        EXPECT_EQ(pdf_Lex(in.get(), buf.data(), kSize, &len), PDF_TOK_OPEN_ARRAY) << text;
        r.error = pdf_ParseArray(r.obj, in.get(), buf.data(), kSize);
    } else {
        r.error = pdf_ParseStreamObject(r.obj, in.get(), buf.data(), kSize);
    }
    if (r.error) {
        r.message = r.error->message;
        r.function = r.error->function;
    }
    r.position = in->tell();
    return r;
}

struct Case {
    const char* input;
    const char* result;  // tight form of what the handle holds afterwards
    const char* error;   // null for success
};

// An expected error fixes both the message and the reporting function; in every case, success or
// not, the handle's printed form must match, which shows what a failing parser leaves behind.
void runTable(Kind kind, const char* function, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Parsed r = parse(kind, c.input);
        if (c.error) {
            EXPECT_NE(r.error, nullptr) << c.input;
            EXPECT_EQ(r.message, c.error) << c.input;
            EXPECT_EQ(r.function, function) << c.input;
        } else {
            EXPECT_EQ(r.error, nullptr) << c.input << ": " << r.message;
        }
        EXPECT_EQ(tight(r.obj), c.result) << c.input;
    }
}

TEST(ParseDict, Table) {
    const char* corrupt = "Syntax Error: corrupt dictionary";
    runTable(Kind::Dict, "pdf_ParseDict",
             {
                 {"<< /Length 42 >>", "<</Length 42>>", nullptr},
                 {"<< /Length 12 0 R >>", "<</Length 12 0 R>>", nullptr},
                 {"<< /A 1 /B 2 >>", "<</A 1/B 2>>", nullptr},
                 {"<</A 1/B/X>>", "<</A 1/B/X>>", nullptr},
                 {"<< >>", "<<>>", nullptr},
                 {"<< /N null /T true /F false /R -1.5 /S (x) /H <41> >>",
                  "<</F false/H(A)/N null/R -1.5/S(x)/T true>>", nullptr},
                 {"<< /Type /Page /Type /Pages >>", "<</Type/Pages>>", nullptr},
                 {"<< /K [1 2 0 R] /D << /E 1 >> >>", "<</D<</E 1>>/K[1 2 0 R]>>", nullptr},
                 // Inline-image dictionaries end at ID, also right after an integer.
                 {"<< /W 8 /H 8 ID", "<</H 8/W 8>>", nullptr},
                 {"<< /F /AHx ID", "<</F/AHx>>", nullptr},
                 // A nested container's error stays inside: the value keeps what was read.
                 {"<< /A << /X 1 2 >> /B 2 >>", "<</A<<>>/B 2>>", nullptr},
                 {"<< /A 1 2 >>", "<<>>", corrupt},
                 {"<< /A 1 true >>", "<<>>", corrupt},
                 {"<< /A 1 /B 2 )", "<</A 1>>", corrupt},
                 {"<< 1 2 >>", "<<>>", corrupt},
                 {"<< /A >>", "<<>>", corrupt},
                 {"<< /A ] >>", "<<>>", corrupt},
                 {"<< /A 1", "<<>>", corrupt},
                 {"<< /A 1 /B", "<</A 1>>", corrupt},
                 {"<<", "<<>>", corrupt},
             });
}

TEST(ParseArray, Table) {
    const char* corrupt = "Syntax Error: corrupt array";
    runTable(Kind::Array, "pdf_ParseArray",
             {
                 {"[1 2 3 0 R 4]", "[1 2 3 0 R 4]", nullptr},
                 {"[]", "[]", nullptr},
                 {"[1]", "[1]", nullptr},
                 {"[1 2]", "[1 2]", nullptr},
                 {"[1 2 3]", "[1 2 3]", nullptr},
                 {"[1 2 R 3 4 5 R 6]", "[1 2 R 3 4 5 R 6]", nullptr},
                 {"[1 0 R 2 0 R]", "[1 0 R 2 0 R]", nullptr},
                 {"[/A 1 (s) 2 <41> 3 true 4 false 5 null 6 1.5 7 [8] 9 <</K 10>>]",
                  "[/A 1(s)2(A)3 true 4 false 5 null 6 1.5 7[8]9<</K 10>>]", nullptr},
                 {"[[1 R] 2]", "[[]]", nullptr},  // the inner "]" closes the outer array
                 {"[1 R]", "[]", corrupt},
                 {"[1 2 3 R R]", "[1 2 3 R]", corrupt},
                 {"[R]", "[]", corrupt},
                 {"[1 2", "[1 2]", corrupt},
                 {"[1 ) 2]", "[1]", corrupt},
                 {"[1 obj]", "[1]", corrupt},
                 {"[{}]", "[]", corrupt},
             });
}

TEST(ParseStreamObject, Table) {
    runTable(Kind::Stream, "pdf_ParseStreamObject",
             {
                 {"[1 2 0 R]", "[1 2 0 R]", nullptr},
                 {"<</A 1>>", "<</A 1>>", nullptr},
                 {"5 0 R", "5", nullptr},  // no reference look-ahead
                 {"-2.5", "-2.5", nullptr},
                 {"/N", "/N", nullptr},
                 {"(s)", "(s)", nullptr},
                 {"true", "true", nullptr},
                 {"null", "null", nullptr},
                 {"]", "null", "Syntax Error: corrupt object stream"},
                 {"", "null", "Syntax Error: corrupt object stream"},
                 {"endobj", "null", "Syntax Error: corrupt object stream"},
             });
    // The nested parsers' own errors come back from the outermost container.
    Parsed r = parse(Kind::Stream, "[1 R]");
    ASSERT_NE(r.error, nullptr);
    EXPECT_EQ(r.message, "Syntax Error: corrupt array");
    EXPECT_EQ(r.function, "pdf_ParseArray");
}

TEST(ParseDict, StopsRightAfterTheClosingToken) {
    Parsed r = parse(Kind::Dict, "<< /A 1 >>stream");
    EXPECT_EQ(r.error, nullptr);
    // "<< /A 1 >>" is 10 bytes, so the parser consumed exactly the closing >> and left the stream
    // keyword unread.
    EXPECT_EQ(r.position, 10);
    // "<< /W 1 ID" is also 10 bytes: the stream stops right after ID, before the separating space.
    r = parse(Kind::Dict, "<< /W 1 ID \xff\x00");
    EXPECT_EQ(r.error, nullptr);
    EXPECT_EQ(r.position, 10);  // inline image data follows after one white-space byte
}

// Outputs start at -1 so a parser that never writes them is visible; value stays empty when the
// handle is null.
struct IndirectResult {
    Gf_Error* error;
    std::string message;
    std::string value;
    int num = -1, gen = -1;
    int64_t offset = -1;
    int64_t position;
};

IndirectResult parseIndirect(const std::string& text, bool recover = false) {
    Gf_StreamRef<> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    std::vector<char> buf(kSize);
    IndirectResult r;
    Gf_ObjectR obj;
    r.error = pdf_ParseIndirectObject(obj, in.get(), buf.data(), kSize, &r.num, &r.gen, &r.offset, recover);
    if (r.error) r.message = r.error->message;
    // A null handle yields an empty value instead of being printed.
    r.value = obj ? tight(obj) : "";
    r.position = in->tell();
    return r;
}

// Shared by every test in this file, so each test clears it before installing collectWarning.
std::vector<std::string> warnings;
void collectWarning(const char* text) { warnings.emplace_back(text); }

TEST(ParseIndirectObject, ValuesNumbersAndStreamOffsets) {
    // With a stream, the data (marked DATA) starts at the expected offset.
    struct Case {
        std::string input;
        const char* value;
        int num, gen;
    } cases[] = {
        {"7 0 obj 100 endobj", "100", 7, 0},
        {"7 0 obj\n100\nendobj", "100", 7, 0},
        {"12 3 obj 4 5 R endobj", "4 5 R", 12, 3},
        {"1 0 obj /Name", "/Name", 1, 0},  // endobj is not required
        {"1 0 obj (text) trailer", "(text)", 1, 0},
        {"1 0 obj [1 2 0 R] endobj", "[1 2 0 R]", 1, 0},
        {"1 0 obj [1 R] endobj", "[]", 1, 0},  // a nested error stays inside
        {"5 0 obj << /Length 5 >> stream\r\nDATA", "<</Length 5>>", 5, 0},
        {"5 0 obj << /Length 5 >> stream\nDATA", "<</Length 5>>", 5, 0},
        {"5 0 obj << /Length 5 >>\nstream\n\nDATA", "<</Length 5>>", 5, 0},
        {"5 0 obj 42 stream\nDATA", "42", 5, 0},
        {"5 0 obj 4 2 R stream\nDATA", "4 2 R", 5, 0},
        {"5 0 obj 42 endobj", "42", 5, 0},
    };
    for (const Case& c : cases) {
        IndirectResult r = parseIndirect(c.input);
        EXPECT_EQ(r.error, nullptr) << c.input << ": " << r.message;
        EXPECT_EQ(r.value, c.value) << c.input;
        EXPECT_EQ(r.num, c.num) << c.input;
        EXPECT_EQ(r.gen, c.gen) << c.input;
        size_t data = c.input.find("DATA");
        if (data == std::string::npos) {
            // With no stream data the offset is reported as 0.
            EXPECT_EQ(r.offset, 0) << c.input;
        } else {
            // One line end after the keyword is skipped; a second one belongs to the data.
            size_t want = c.input.find("stream\n\n") != std::string::npos ? data - 1 : data;
            EXPECT_EQ(r.offset, static_cast<int64_t>(want)) << c.input;
            // The stream is left positioned exactly at the data offset.
            EXPECT_EQ(r.position, r.offset) << c.input;
        }
    }
}

TEST(ParseIndirectObject, BareCarriageReturnAfterStreamWarns) {
    warnings.clear();
    Gf_WarnSink old = gf_SetWarnSink(collectWarning);
    // "9 2 obj << >> stream" is 20 bytes; the bare CR is byte 20, so the data starts at 21.
    IndirectResult r = parseIndirect("9 2 obj << >> stream\rDATA");
    // The sink is restored before the assertions, so an ASSERT that returns early cannot leave
    // collectWarning installed.
    gf_SetWarnSink(old);
    EXPECT_EQ(r.error, nullptr);
    EXPECT_EQ(r.offset, 21);  // right after the CR
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Syntax Error: corrupt pdf stream (9 2)\n");

    warnings.clear();
    gf_SetWarnSink(collectWarning);
    // CR LF after the keyword is an accepted line end and produces no warning.
    r = parseIndirect("9 2 obj << >> stream\r\nDATA");
    gf_SetWarnSink(old);
    EXPECT_TRUE(warnings.empty());
}

// Numbers that are no header (too few, a reference, a row of numbers inside another object)
// name no object; two numbers and a keyword are the object's header, named in the message and
// handed out whatever follows, so that the caller knows whose damage it is.
TEST(ParseIndirectObject, CorruptObjectsNameWhatWasRead) {
    struct Case {
        const char* input;
        const char* message;
        int num = -1;  // as handed out
    } cases[] = {
        {"", "Syntax Error: corrupt indirect object (no object header)"},
        {"x 0 obj 1 endobj", "Syntax Error: corrupt indirect object (no object header)"},
        {"7 obj 1 endobj", "Syntax Error: corrupt indirect object (no object header)"},
        {"0 R /Resources 4 0 R >>", "Syntax Error: corrupt indirect object (no object header)"},
        {"6 0 R /MediaBox [0 0 612 792] >>", "Syntax Error: corrupt indirect object (no object header)"},
        {"0 0 612 792] >>", "Syntax Error: corrupt indirect object (no object header)"},
        {"7 3 foo 1 endobj", "Syntax Error: corrupt indirect object (7 3)", 7},
        {"7 3 oXj 1 endobj", "Syntax Error: corrupt indirect object (7 3)", 7},
        {"7 3 obj ] endobj", "Syntax Error: corrupt indirect object (7 3)"},
        {"7 3 obj endobj", "Syntax Error: corrupt indirect object (7 3)"},
        {"7 3 obj 1 2 endobj", "Syntax Error: corrupt indirect object (7 3)"},
        {"7 3 obj 1 /A endobj", "Syntax Error: corrupt indirect object (7 3)"},
        {"7 3 obj 1", "Syntax Error: corrupt indirect object (7 3)"},
    };
    for (const Case& c : cases) {
        IndirectResult r = parseIndirect(c.input);
        ASSERT_NE(r.error, nullptr) << c.input;
        EXPECT_EQ(r.message, c.message) << c.input;
        EXPECT_STREQ(r.error->function, "pdf_ParseIndirectObject");
        // Only cases that set num, or whose message reports no header, check num; the others with
        // a header leave it unchecked.
        if (c.num >= 0) {
            EXPECT_EQ(r.num, c.num) << c.input;
        } else if (std::string(c.message).find("no object header") != std::string::npos) {
            EXPECT_EQ(r.num, -1) << c.input;
        }
    }
}

// A value that the end of the data cuts off is a fragment, not the object, with or without
// recovery; one that is whole before the end stands, endobj or not.
TEST(ParseIndirectObject, ValuesCutByTheEndOfTheDataFail) {
    const char* cut = "Syntax Error: object 7 0 is cut short by the end of the file";
    const struct {
        const char* input;
        const char* message;  // null: parsed
    } cases[] = {
        {"7 0 obj\n<", cut},
        {"7 0 obj\n<< /Type /Font /Sub", cut},
        {"7 0 obj\n<< /Type /Font /Subtype", cut},
        {"7 0 obj\n<< /Type /Font /F << /A 1 >>", cut},
        {"7 0 obj\n[1 2 (three)", cut},
        {"7 0 obj\n(text", cut},
        {"7 0 obj\n<414", cut},
        {"7 0 obj\n<< /Type /Font >>", nullptr},
        {"7 0 obj\n(text)", nullptr},
        {"7 0 obj\n<4142>", nullptr},
        {"7 0 obj\n[1 2]", nullptr},
    };
    // Every case runs both without and with recovery, and a cut value must fail the same way in
    // both.
    for (bool recover : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.input) + (recover ? " (recovering)" : ""));
            IndirectResult r = parseIndirect(c.input, recover);
            if (c.message) {
                EXPECT_EQ(r.message, c.message);
                // A fragment is not handed out: the handle stays null, so the printed value is
                // empty.
                EXPECT_EQ(r.value, "");
            } else {
                EXPECT_EQ(r.error, nullptr) << r.message;
            }
        }
    }
}

TEST(ParseIndirectObject, OutPointersMayBeNull) {
    std::string text = "3 0 obj << /A 1 >> stream\nXY";
    Gf_StreamRef<> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    std::vector<char> buf(kSize);
    Gf_ObjectR obj;
    // Null pointers for number, generation and offset are accepted, and the stream is still left
    // at the stream data, so the next byte read is X.
    EXPECT_EQ(pdf_ParseIndirectObject(obj, in.get(), buf.data(), kSize, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(gf_ToInt(obj.getItem("A")), 1);
    EXPECT_EQ(in->readByte(), 'X');
}

// Builds depth copies of open, the core, then depth copies of close; nest("[", "]", 2, "1") gives
// "[[1]]".
std::string nest(const std::string& open, const std::string& close, int depth, const std::string& core = "") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += core;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(ParseNesting, LimitIsExactAndItsErrorReachesTheTop) {
    // 512 levels parse; one more fails at the top even though the brackets balance.
    Parsed ok = parse(Kind::Array, nest("[", "]", PDF_MAX_NESTING, "1"));
    EXPECT_EQ(ok.error, nullptr) << ok.message;
    // At exactly the limit the printed result equals the input.
    EXPECT_EQ(tight(ok.obj), nest("[", "]", PDF_MAX_NESTING, "1"));

    Parsed deep = parse(Kind::Array, nest("[", "]", PDF_MAX_NESTING + 1, "1"));
    ASSERT_NE(deep.error, nullptr);
    // The limit is crossed deep inside, yet the error is reported by the outermost array.
    EXPECT_EQ(deep.message, "Syntax Error: corrupt array");

    Parsed dictOk = parse(Kind::Dict, nest("<</A ", ">>", PDF_MAX_NESTING, "1"));
    EXPECT_EQ(dictOk.error, nullptr) << dictOk.message;
    Parsed dictDeep = parse(Kind::Dict, nest("<</A ", ">>", PDF_MAX_NESTING + 1, "1"));
    ASSERT_NE(dictDeep.error, nullptr);
    EXPECT_EQ(dictDeep.message, "Syntax Error: corrupt dictionary");

    // 300 repetitions of an array holding a dictionary make 600 levels, over the limit, and the
    // outermost array reports it.
    Parsed mixed = parse(Kind::Stream, nest("[<</A ", ">>]", 300));
    ASSERT_NE(mixed.error, nullptr);
    EXPECT_EQ(mixed.message, "Syntax Error: corrupt array");

    // The depth error also comes out of the indirect-object parser, with the array's message.
    IndirectResult ind = parseIndirect("1 0 obj " + nest("[", "]", 600) + " endobj");
    ASSERT_NE(ind.error, nullptr);
    EXPECT_EQ(ind.message, "Syntax Error: corrupt array");
}

TEST(ParseFromFile, TokensStraddlingBufferRefills) {
    // A file stream refills every 8192 bytes; names, strings and numbers must survive the seams.
    std::string text = "[";
    // Each entry mixes a name, a string with an escaped parenthesis, integers, a reference, a hex
    // string and a negative real; the text grows past 40000 bytes, so several refills fall inside
    // tokens.
    for (int i = 0; text.size() < 40000; ++i)
        text += " /Name" + std::to_string(i) + " (str\\051ing " + std::to_string(i) + ") " + std::to_string(i) +
                " 0 R <4142> -" + std::to_string(i) + ".25";
    text += "]";
    std::string path = ::testing::TempDir() + "/parser_refill.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    Parsed fromMemory = parse(Kind::Array, text);
    ASSERT_EQ(fromMemory.error, nullptr);
    Gf_StreamRef<> in(new Gf_FileInputStream(path.c_str()));
    std::vector<char> buf(kSize);
    Gf_ObjectR obj;
    int len;
    ASSERT_EQ(pdf_Lex(in.get(), buf.data(), kSize, &len), PDF_TOK_OPEN_ARRAY);
    ASSERT_EQ(pdf_ParseArray(obj, in.get(), buf.data(), kSize), nullptr);
    // The file-backed parse must equal the in-memory one both in printed form and in element
    // count.
    EXPECT_EQ(tight(obj), tight(fromMemory.obj));
    EXPECT_EQ(obj.arraySize(), fromMemory.obj.arraySize());
    std::remove(path.c_str());
}

TEST(ToMatrixAndRect, ConvertArrays) {
    Parsed m = parse(Kind::Array, "[1 2 3.5 4 5 -6]");
    // The six elements map to a through f in order.
    Gf_Matrix mx = pdf_ToMatrix(m.obj);
    EXPECT_EQ(mx.a, 1);
    EXPECT_EQ(mx.b, 2);
    EXPECT_EQ(mx.c, 3.5);
    EXPECT_EQ(mx.d, 4);
    EXPECT_EQ(mx.e, 5);
    EXPECT_EQ(mx.f, -6);
    // Missing and non-numeric elements give 0.
    Gf_Matrix part = pdf_ToMatrix(parse(Kind::Array, "[2 /x]").obj);
    EXPECT_EQ(part.a, 2);
    EXPECT_EQ(part.b, 0);
    EXPECT_EQ(part.d, 0);

    // Each axis is sorted low to high: [10 20 0 5] gives x0 0, y0 5, x1 10, y1 20.
    Gf_Rect r = pdf_ToRect(parse(Kind::Array, "[10 20 0 5]").obj);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 5);
    EXPECT_EQ(r.x1, 10);
    EXPECT_EQ(r.y1, 20);
    EXPECT_EQ(r.flags, 0);
    Gf_Rect plain = pdf_ToRect(parse(Kind::Array, "[0 0 612 792.5]").obj);
    EXPECT_EQ(plain.x1, 612);
    EXPECT_EQ(plain.y1, 792.5);

    // Non-arrays, here an integer and a null handle, throw TypeInvalid instead of giving a
    // default.
    EXPECT_THROW(pdf_ToMatrix(Gf_ObjectR::newInt(1)), Gf_ObjectR::TypeInvalid);
    EXPECT_THROW(pdf_ToRect(Gf_ObjectR()), Gf_ObjectR::TypeInvalid);
}

TEST(ToUnicode16, TextStrings) {
    struct Case {
        std::string bytes;
        std::vector<uint16_t> units;  // without the final 0
    } cases[] = {
        {std::string("\xfe\xff\x00\x41\x00\x42", 6), {0x41, 0x42}},
        {"\x80", {0x2022}},
        {"\xfe\xff", {0xfe, 0xff}},  // a lone byte-order mark is two PDFDocEncoding bytes
        {std::string("\xfe\xff\x4e\x2d\x20", 5), {0x4e2d, 0x2000}},
        {"A\tB", {0x41, 0, 0x42}},
        {std::string("a\0\rz", 4), {0x61, 0, 13, 0x7a}},
        {"\x18\x1f\x7f\x9f\xa0\xad\xe9", {0x02d8, 0x02dc, 0, 0, 0x20ac, 0, 0xe9}},
        {"\x93\x8d\x8e", {0xfb01, 0x201c, 0x201d}},
        {"", {}},
    };
    for (const Case& c : cases) {
        uint16_t* u = nullptr;
        // The converter allocates the buffer and the caller owns it; unique_ptr<uint16_t[]> frees
        // it with delete[].
        ASSERT_EQ(pdf_ToUnicode16(&u, Gf_ObjectR::newString(c.bytes.data(), static_cast<int>(c.bytes.size()))),
                  nullptr);
        std::unique_ptr<uint16_t[]> owned(u);
        // One unit beyond the expected ones is read so the terminating 0 is compared too.
        std::vector<uint16_t> got(u, u + c.units.size() + 1);
        std::vector<uint16_t> want = c.units;
        want.push_back(0);
        EXPECT_EQ(got, want) << c.bytes;
    }
    uint16_t* u = nullptr;
    // A non-string still yields an allocated buffer holding only the terminator, freed here by
    // hand.
    ASSERT_EQ(pdf_ToUnicode16(&u, Gf_ObjectR::newInt(3)), nullptr);
    EXPECT_EQ(u[0], 0);
    delete[] u;
}

}  // namespace

// Objects read from a file pass over damage inside their containers: junk keys and values,
// lost closing brackets (the container ends before the next object's keywords, which stay
// unread for the caller), with one warning that names the object.
TEST(ParseIndirectObject, RecoveringPassesOverDamage) {
    struct Case {
        std::string input;
        const char* value;
        // The count appears in the single warning's text.
        int skipped;           // 0: no warning
        const char* next;      // what the stream holds after the parse (prefix), "" for anything
    } cases[] = {
        {"2 0 obj << /Kids [3 0 R]\r\xfd  /Count 1 >> endobj", "<</Count 1/Kids[3 0 R]>>", 1, ""},
        {"2 0 obj << /Kids [3 0 \x86] /Count 1 >> endobj", "<</Count 1/Kids[3 0]>>", 1, ""},
        {"2 0 obj << \xe1/PageMode /UseNone /Type /Catalog >> endobj", "<</PageMode/UseNone/Type/Catalog>>", 1, ""},
        {"2 0 obj << /A 1 2 /B 3 >> endobj", "<</A 1/B 3>>", 1, ""},
        {"2 0 obj << /A ] /B 3 >> endobj", "<</B 3>>", 1, ""},
        {"2 0 obj << /A [1 2 >> endobj", "<</A[1 2]>>", 1, ""},
        {"2 0 obj << /A (x) ) /B 1 >> endobj", "<</A(x)/B 1>>", 1, ""},
        {"2 0 obj [1 R 2 ) 3] endobj", "[1 2 3]", 2, ""},
        // Lost ">>": the dictionary ends before the keyword, which the caller then reads.
        {"2 0 obj << /A 1 endobj\n3 0 obj (x)", "<</A 1>>", 1, "\n3 0 obj"},
        {"2 0 obj << /A 1 /B 2\n3 0 obj (x)", "<</A 1/B 2>>", 3, " 0 obj"},
        {"2 0 obj << /Length 4 X\nstream\nDATA", "<</Length 4>>", 2, "DATA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        warnings.clear();
        Gf_WarnSink old = gf_SetWarnSink(collectWarning);
        // Recovery is on for every case in this table.
        IndirectResult r = parseIndirect(c.input, true);
        gf_SetWarnSink(old);
        EXPECT_EQ(r.error, nullptr) << r.message;
        EXPECT_EQ(r.value, c.value);
        if (c.skipped) {
            ASSERT_EQ(warnings.size(), 1u);
            // Exactly one warning per object, whatever the number of tokens passed over.
            EXPECT_EQ(warnings[0], "Syntax Error: object 2 0 is damaged: " + std::to_string(c.skipped) +
                                       " unreadable tokens passed over");
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        if (*c.next) {
            // With stream data the check starts at the data offset, otherwise where the stream
            // stopped; in the lost >> case that is just before "\n3 0 obj".
            size_t at = static_cast<size_t>(r.offset > 0 ? r.offset : r.position);
            EXPECT_EQ(c.input.compare(at, std::strlen(c.next), c.next), 0) << c.input.substr(at);
        }
    }
    // Without recovery the same text keeps the strict rules: the dictionary ends at the junk.
    EXPECT_EQ(parseIndirect(cases[0].input).value, "<</Kids[3 0 R]>>");
}
