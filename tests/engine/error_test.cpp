/*
 * Checks the error record and the logging around it. gf_SetError formats into one live record, the
 * same one gf_GetError returns, and each later fill overwrites it. gf_ChainError folds a cause's
 * text into a new message, gf_CopyError takes text from another record, and gf_ErrorCount grows by
 * one for each of the three. Constant records such as gf_ioDone stay apart from the live record.
 * The LIBCORRAN_LOG variable picks which debug channels print to stdout. Warnings reach only an
 * installed sink.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"

namespace {

// Takes a plain function pointer, so the captureless lambdas used below convert to it.
std::string captureStdout(void (*fn)()) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// Changes LIBCORRAN_LOG and then calls gf_ResetLog, since the tests expect the new value to take
// effect at once. Null means the variable is unset, and no channel prints.
struct LogEnv {
    explicit LogEnv(const char* value) {
        if (value) setenv("LIBCORRAN_LOG", value, 1);
        else unsetenv("LIBCORRAN_LOG");
        gf_ResetLog();
    }
    // Leaves the variable unset and the log reset, so later tests start with every channel off.
    ~LogEnv() {
        unsetenv("LIBCORRAN_LOG");
        gf_ResetLog();
    }
};

TEST(ErrorRecord, SetErrorFillsTheLiveRecord) {
    LogEnv env(nullptr);
    // "bad %s %d" with "offset" and 7 becomes "bad offset 7". The code stays 0 because gf_SetError
    // is given none.
    Gf_Error* e = gf_SetError("Pdf_File::loadXref", "xref.cpp", 42, "bad %s %d", "offset", 7);
    EXPECT_EQ(e, gf_GetError());
    EXPECT_EQ(e->flag, 1);
    EXPECT_STREQ(e->message, "bad offset 7");
    EXPECT_STREQ(e->function, "Pdf_File::loadXref");
    EXPECT_STREQ(e->file, "xref.cpp");
    EXPECT_EQ(e->line, 42);
    EXPECT_EQ(e->code, 0);
    EXPECT_TRUE(gf_IsFailure(e));
    // A constant record and null both count as no failure.
    EXPECT_FALSE(gf_IsFailure(gf_ioDone));
    EXPECT_FALSE(gf_IsFailure(nullptr));
}

TEST(ErrorRecord, LongMessagesAreCut) {
    LogEnv env(nullptr);
    std::string big(5000, 'm');
    Gf_Error* e = gf_SetError("f", "x.cpp", 1, "%s", big.c_str());
    // 5000 characters are cut to 4095, which leaves room for the terminating NUL in 4096 bytes.
    EXPECT_EQ(std::strlen(e->message), 4095u);
}

TEST(ErrorRecord, ConstantRecords) {
    struct Case {
        Gf_Error* e;
        const char* message;
    } cases[] = {{gf_outOfMemory, "FATAL: Out of memory"},
                 {gf_ioNeedIn, "<ioneedin>"},
                 {gf_ioNeedOut, "<ioneedout>"},
                 {gf_ioDone, "<iodone>"}};
    for (const auto& c : cases) {
        // Constant records carry flag -1, while a filled record carries 1, and none of them is the
        // live record.
        EXPECT_EQ(c.e->flag, -1);
        EXPECT_STREQ(c.e->message, c.message);
        EXPECT_NE(c.e, gf_GetError());
    }
    EXPECT_STREQ(gf_ioDone->file, "filter.c");
    EXPECT_STREQ(gf_ioDone->function, "<process>");
}

TEST(ErrorRecord, ChainWithTheLiveRecordAsCause) {
    LogEnv env(nullptr);
    Gf_Error* cause = gf_SetError("inner", "in.cpp", 5, "first");
    Gf_Error* e = gf_ChainError(cause, "outer", "out.cpp", 9, "second");
    // The result is the new text, a newline and a space, then the cause's message with its line,
    // function and file.
    EXPECT_STREQ(e->message, "second\n first at line 5 (inner : in.cpp)");
    EXPECT_STREQ(e->function, "outer");
    EXPECT_EQ(e->line, 9);
}

TEST(ErrorRecord, CopyErrorKeepsTextSetsCodeAndExtra) {
    LogEnv env(nullptr);
    // Copied by value, because the next gf_SetError overwrites the live record that the returned
    // pointer names.
    Gf_Error src = *gf_SetError("fn", "f.cpp", 3, "msg");
    gf_SetError("other", "o.cpp", 4, "other");
    Gf_Error* e = gf_CopyError(17, "fallback.ttf", &src);
    EXPECT_STREQ(e->message, "msg");
    EXPECT_STREQ(e->function, "fn");
    // The line is not carried over by the copy; the code and extra text come from the arguments.
    EXPECT_EQ(e->line, 0);
    EXPECT_EQ(e->code, 17);
    EXPECT_STREQ(e->extra, "fallback.ttf");
}

TEST(ErrorRecord, CountTellsAStepsOwnErrorFromOneLeftBefore) {
    LogEnv env(nullptr);
    gf_SetError("earlier", "e.cpp", 1, "left behind");
    const unsigned long long before = gf_ErrorCount();
    // Reading the record, or a step that fails without filling it, leaves the count.
    gf_GetError();
    EXPECT_EQ(gf_ErrorCount(), before);
    EXPECT_STREQ(gf_GetError()->message, "left behind");
    // Each fill (set, chain or copy) adds exactly one, so a caller can compare counts to tell
    // whether its own step failed.
    gf_SetError("fn", "f.cpp", 2, "set");
    EXPECT_EQ(gf_ErrorCount(), before + 1);
    gf_ChainError(gf_GetError(), "outer", "o.cpp", 3, "chained");
    EXPECT_EQ(gf_ErrorCount(), before + 2);
    gf_CopyError(0, "", gf_outOfMemory);
    EXPECT_EQ(gf_ErrorCount(), before + 3);
}

struct Local {
    static Gf_Error* fail() { return GF_ERROR("x=%d", 1); }
};

TEST(ErrorRecord, MacroNamesTheQualifiedFunction) {
    Gf_Error* e = Local::fail();
    // Only checks that the qualified name appears, whatever decoration the compiler adds to it.
    EXPECT_NE(std::string(e->function).find("Local::fail"), std::string::npos) << e->function;
    // gf_QualifiedName drops the return type and the parameter list.
    EXPECT_STREQ(gf_QualifiedName("Gf_Error* Pdf_File::loadXref(const char*)"), "Pdf_File::loadXref");
    EXPECT_STREQ(gf_QualifiedName("int main()"), "main");
}

void failOnce() { gf_SetError("Pdf_Document::load", "document.cpp", 77, "Wrong password."); }

// "l" turns on the error line "file:line: function(): message". "x" turns on only the xref
// channel, and "all" turns on every channel.
TEST(DebugLog, ErrorChannelPrintsOneLinePerFailureOnlyWhenEnabled) {
    {
        LogEnv env(nullptr);
        EXPECT_EQ(captureStdout(failOnce), "");
    }
    {
        LogEnv env("l");
        EXPECT_EQ(captureStdout(failOnce), "document.cpp:77: Pdf_Document::load(): Wrong password.\n");
    }
    {
        LogEnv env("x");
        EXPECT_EQ(captureStdout(failOnce), "");
        EXPECT_EQ(captureStdout([] { gf_LogXref("xref %d\n", 3); }), "xref 3\n");
        EXPECT_EQ(captureStdout([] { gf_LogRes("res\n"); }), "");
    }
    {
        LogEnv env("all");
        EXPECT_EQ(captureStdout([] {
                      gf_LogFilter("f{\n");
                      gf_LogFont("}\n");
                  }),
                  "f{\n}\n");
    }
}

// Global because the sink is a plain function pointer with no context argument.
std::vector<std::string>* warnings;
void collect(const char* text) { warnings->push_back(text); }

TEST(Warnings, FormattedToTheSinkAndDroppedByDefault) {
    std::vector<std::string> seen;
    warnings = &seen;
    gf_Warn("dropped %d", 1);
    // The previous sink is returned and put back afterwards, so messages drop again and later
    // tests are not affected.
    Gf_WarnSink old = gf_SetWarnSink(collect);
    gf_Warn("unhandled %s", "JBIG2Decode");
    gf_SetWarnSink(old);
    gf_Warn("dropped too");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "unhandled JBIG2Decode");
}

TEST(TextHelpers, StrLCat) {
    char buf[8] = "abc";
    // The return is the length it tried to build: 3+2=5 first, then 5+5=10, while only 7
    // characters fit in 8 bytes.
    EXPECT_EQ(gf_StrLCat(buf, "de", sizeof buf), 5);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(gf_StrLCat(buf, "fghij", sizeof buf), 10);
    EXPECT_STREQ(buf, "abcdefg");
    char full[4] = {'w', 'x', 'y', 'z'};  // no NUL within size
    // With no NUL within the size, the return is size plus source length, 4+1=5, and the buffer is
    // left untouched.
    EXPECT_EQ(gf_StrLCat(full, "q", 4), 5);
    EXPECT_EQ(std::memcmp(full, "wxyz", 4), 0);
}

TEST(TextHelpers, StrSepReturnsEmptyFieldsAndThenNull) {
    char text[] = "a,,b";
    char* cursor = text;
    std::vector<std::string> fields;
    while (char* f = gf_StrSep(&cursor, ",")) fields.push_back(f);
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(gf_StrSep(&cursor, ","), nullptr);
}

TEST(TextHelpers, RandomNameIsCapitalLetters) {
    char name[13];
    // Filled with '#' so that any byte left unwritten shows up: 12 letters are expected, then a
    // NUL at index 12.
    std::memset(name, '#', sizeof name);
    gf_RandomName(name, 12);
    EXPECT_EQ(name[12], 0);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(name[i] >= 'A' && name[i] <= 'Z') << name;
}

TEST(LapTimer, RecordsLaps) {
    Gf_LapTimer t;
    t.start();
    // addLap returns the number of laps so far, while lapNames is indexed from 0.
    EXPECT_EQ(t.addLap("decode"), 1);
    EXPECT_EQ(t.addLap("convert"), 2);
    t.stop();
    EXPECT_GE(t.total(), 0);
    EXPECT_GE(t.lapTime(0), 0);
    EXPECT_STREQ(t.lapNames[1], "convert");
}

}  // namespace
