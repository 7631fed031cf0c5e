// Nesting far beyond the limit must fail as a syntax error without exhausting the stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/stream.h"
#include "objects/lexer.h"
#include "objects/packobj.h"
#include "objects/parser.h"
#include "objects/serialize.h"

namespace {

// Token buffer size handed to the lexer and parsers.
const int kSize = 65536;
// Nesting depth used by every case, far beyond any depth a parse may reach.
const int kDeep = 100000;

struct Result {
    Gf_Error* error = nullptr;
    std::string message;
    Gf_ObjectR obj;
};

enum class Entry { Array, Dict, StreamObject, Indirect };

// pdf_ParseArray and pdf_ParseDict take the stream after the opening token, so that token is lexed
// first and checked. The stream-object and indirect entries parse from the very first byte. The
// error message is copied so it can be compared after the call returns.
Result run(Entry entry, const std::string& text) {
    Gf_StreamRef<> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    std::vector<char> buf(kSize);
    Result r;
    int len;
    switch (entry) {
    case Entry::Array:
        EXPECT_EQ(pdf_Lex(in.get(), buf.data(), kSize, &len), PDF_TOK_OPEN_ARRAY);
        r.error = pdf_ParseArray(r.obj, in.get(), buf.data(), kSize);
        break;
    case Entry::Dict:
        EXPECT_EQ(pdf_Lex(in.get(), buf.data(), kSize, &len), PDF_TOK_OPEN_DICT);
        r.error = pdf_ParseDict(r.obj, in.get(), buf.data(), kSize);
        break;
    case Entry::StreamObject:
        r.error = pdf_ParseStreamObject(r.obj, in.get(), buf.data(), kSize);
        break;
    case Entry::Indirect:
        r.error = pdf_ParseIndirectObject(r.obj, in.get(), buf.data(), kSize, nullptr, nullptr, nullptr);
        break;
    }
    if (r.error) r.message = r.error->message;
    return r;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Both unclosed and balanced openers must fail. In the mixed cases each repeat holds two openers,
// so half as many repeats give the same depth.
TEST(ParserDepth, HundredThousandOpenersFailAsSyntaxErrors) {
    struct Case {
        const char* name;
        Entry entry;
        std::string text;
        const char* message;
    } cases[] = {
        {"arrays", Entry::Array, repeat("[", kDeep), "Syntax Error: corrupt array"},
        {"balanced arrays", Entry::Array, repeat("[", kDeep) + repeat("]", kDeep), "Syntax Error: corrupt array"},
        {"dictionaries", Entry::Dict, repeat("<</A ", kDeep), "Syntax Error: corrupt dictionary"},
        {"mixed", Entry::StreamObject, repeat("[<</K ", kDeep / 2), "Syntax Error: corrupt array"},
        {"object stream", Entry::StreamObject, repeat("[", kDeep), "Syntax Error: corrupt array"},
        {"indirect object", Entry::Indirect, "1 0 obj " + repeat("[", kDeep), "Syntax Error: corrupt array"},
        {"indirect dictionary", Entry::Indirect, "1 0 obj " + repeat("<</A [", kDeep / 2),
         "Syntax Error: corrupt dictionary"},
    };
    for (const Case& c : cases) {
        Result r = run(c.entry, c.text);
        ASSERT_NE(r.error, nullptr) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        // What was kept is printable and is released without deep recursion trouble.
        if (r.obj) {
            EXPECT_GT(gf_SprintObject(nullptr, 0, r.obj, true), 0) << c.name;
        }
    }
}

TEST(ParserDepth, DeepStringsAndCommentsNeedNoRecursion) {
    // Parenthesis depth inside a string is only a counter.
    std::string text = repeat("(", kDeep) + repeat(")", kDeep);
    Gf_StreamRef<> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    // The string body is 2 x kDeep - 2 bytes, because the outer pair delimits the token and every
    // inner parenthesis is kept. Twice the depth in space is enough.
    std::vector<char> buf(4 * kDeep);
    int len;
    EXPECT_EQ(pdf_Lex(in.get(), buf.data(), static_cast<int>(buf.size()), &len), PDF_TOK_STRING);
    EXPECT_EQ(len, 2 * kDeep - 2);
    // The single string token consumed all 200000 bytes.
    EXPECT_EQ(pdf_Lex(in.get(), buf.data(), static_cast<int>(buf.size()), &len), PDF_TOK_EOF);
}

TEST(ParserDepth, TemplatesHaveTheLimitToo) {
    std::string text = repeat("[", kDeep);
    const char* p = text.c_str();
    Gf_ObjectR o;
    // Both the array and the dictionary openers must give an error and leave the object null.
    EXPECT_NE(parseobj(o, &p, nullptr), nullptr);
    EXPECT_TRUE(o.isNull());
    std::string dict = repeat("<< /A ", kDeep);
    p = dict.c_str();
    EXPECT_NE(parseobj(o, &p, nullptr), nullptr);
    EXPECT_TRUE(o.isNull());
}

}  // namespace
