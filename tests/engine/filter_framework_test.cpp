// The step driver, reference counting, the null filter and the Pipeline.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filter_harness.h"
#include "filters/filters.h"

using namespace filterharness;

namespace {

// Builds a buffer holding exactly these bytes, with the write pointer at their end and eof set as
// asked.
Gf_BufferRef inputOf(const std::string& bytes, bool eof) {
    Gf_BufferRef b;
    gf_NewBuffer(b.out(), static_cast<int>(bytes.size()));
    std::memcpy(b->base, bytes.data(), bytes.size());
    b->wp = b->base + bytes.size();
    b->eof = eof;
    return b;
}

// An empty buffer with room bytes free for a filter to write into.
Gf_BufferRef outputOf(int room) {
    Gf_BufferRef b;
    gf_NewBuffer(b.out(), room);
    return b;
}

// Only the bytes between base and the write pointer count as written.
std::string written(const Gf_BufferRef& b) {
    return std::string(reinterpret_cast<const char*>(b->base), static_cast<size_t>(b->wp - b->base));
}

// Filters that break the protocol, to show that the harness notices.
Gf_Error* alwaysNeedIn(Gf_Filter*, Gf_Buffer* in, Gf_Buffer*) {
    // Takes all input yet keeps asking for more, even after the input has ended.
    in->rp = in->wp;
    return gf_ioNeedIn;
}
Gf_Error* neverEnoughRoom(Gf_Filter*, Gf_Buffer*, Gf_Buffer*) { return gf_ioNeedOut; }
Gf_Error* setsInputEof(Gf_Filter*, Gf_Buffer* in, Gf_Buffer*) {
    in->eof = 1;  // only the driver may say that no more input comes
    return gf_ioNeedIn;
}

// Each broken filter must end as Stuck, with the reason named in the harness's message.
TEST(FilterHarness, FlagsFiltersThatBreakTheProtocol) {
    struct Case {
        Gf_FilterProcess process;
        const char* why;
    } cases[] = {
        {alwaysNeedIn, "asks for input forever"},
        {neverEnoughRoom, "asks for output room forever"},
        {setsInputEof, "changed the input's fields"},
    };
    for (const Case& c : cases) {
        Gf_FilterProcess process = c.process;
        // The process function is captured by value; the filter has no state beyond the base
        // struct and no close function.
        Factory bad = [process](Gf_Filter** out) { return gf_AllocFilter(out, sizeof(Gf_Filter), "Bad", process, nullptr); };
        // Four-byte input chunks and eight bytes of room, so every broken pattern shows up within
        // a few steps.
        FilterRun r = runOnce(bad, "some input", 4, 8);
        EXPECT_EQ(r.outcome, Outcome::Stuck) << c.why;
        EXPECT_NE(r.message.find(c.why), std::string::npos) << r.message;
    }
}

// A limit of 8 over 5 bytes of input, with only 3 bytes of output room at first.
TEST(FilterStep, FlagsCountAndEofFollowEachStep) {
    Gf_FilterRef f;
    ASSERT_EQ(gf_NewNullFilter(f.out(), 8), nullptr);
    Gf_BufferRef in = inputOf("abcde", false);
    Gf_BufferRef out = outputOf(3);

    // Output full after three bytes: gf_ioNeedOut leaves eof alone.
    EXPECT_EQ(gf_Process(f.get(), in.get(), out.get()), gf_ioNeedOut);
    // consumed and produced describe only the step just taken, while count keeps the running total
    // passed through.
    EXPECT_EQ(f->consumed, 1);
    EXPECT_EQ(f->produced, 1);
    EXPECT_EQ(f->count, 3);
    EXPECT_EQ(out->eof, 0);

    // No room: nothing moves, the flags say so.
    EXPECT_EQ(gf_Process(f.get(), in.get(), out.get()), gf_ioNeedOut);
    EXPECT_EQ(f->consumed, 0);
    EXPECT_EQ(f->produced, 0);
    EXPECT_EQ(f->count, 3);

    // Emptying the output the way a reader would gives room again, and the remaining two bytes
    // pass.
    out->wp = out->base;
    EXPECT_EQ(gf_Process(f.get(), in.get(), out.get()), gf_ioNeedIn);
    // All 5 bytes have passed, the limit of 8 is not reached and no eof was given, so the filter
    // asks for input.
    EXPECT_EQ(f->count, 5);
    EXPECT_EQ(out->eof, 0);

    // The end of the input (before the limit) ends the data and marks the output complete.
    in->eof = 1;
    // Input ending before the limit still ends the data; nothing more passes, so count stays at 5.
    EXPECT_EQ(gf_Process(f.get(), in.get(), out.get()), gf_ioDone);
    EXPECT_EQ(out->eof, 1);
    EXPECT_EQ(f->count, 5);
}

TEST(FilterStep, FailureMarksOutputComplete) {
    Gf_FilterRef f;
    ASSERT_EQ(gf_NewAHXDec(f.out(), Gf_ObjectR()), nullptr);
    // "41" decodes to 'A' before the bad 'x' is reached, so that byte stays in the output even
    // though the step fails.
    Gf_BufferRef in = inputOf("41x", false);
    Gf_BufferRef out = outputOf(16);
    Gf_Error* e = gf_Process(f.get(), in.get(), out.get());
    ASSERT_TRUE(gf_IsFailure(e));
    EXPECT_STREQ(e->message, "ioerror: bad data in ahxd: 'x'");
    EXPECT_STREQ(e->function, "Gf_ProcessAHXDec");
    EXPECT_EQ(out->eof, 1);
    EXPECT_EQ(written(out), "A");
}

// Pipeline construction takes its own reference to each stage, raising both to 2.
TEST(FilterRefs, PipelineHoldsItsOwnReferences) {
    Gf_Filter* head = nullptr;
    Gf_Filter* tail = nullptr;
    ASSERT_EQ(gf_NewNullFilter(&head, 3), nullptr);
    ASSERT_EQ(gf_NewAHXDec(&tail, Gf_ObjectR()), nullptr);
    Gf_Filter* pipe = nullptr;
    ASSERT_EQ(gf_NewPipeline(&pipe, head, tail), nullptr);
    EXPECT_STREQ(pipe->name, "Pipeline");
    EXPECT_EQ(head->refs, 2);
    EXPECT_EQ(tail->refs, 2);
    gf_DropFilter(head);  // the Pipeline keeps the head alive

    // A keep and a drop balance; the second drop below releases the Pipeline, which then drops its
    // own reference to the tail.
    gf_KeepFilter(pipe);
    EXPECT_EQ(pipe->refs, 2);
    gf_DropFilter(pipe);
    EXPECT_EQ(tail->refs, 2);
    gf_DropFilter(pipe);
    // The tail was dropped exactly once and survives in the caller's hands.
    EXPECT_EQ(tail->refs, 1);
    gf_DropFilter(tail);
}

// Each constructor is called with an empty object; a fresh filter must hold one reference and have
// passed no bytes.
TEST(FilterNames, EachConstructorNamesItsFilter) {
    struct Case {
        Constructor ctor;
        const char* name;
    } cases[] = {{gf_NewFlateDec, "FlateDec"}, {gf_NewFlateEnc, "FlateEnc"}, {gf_NewAHXDec, "AHXDec"},
                 {gf_NewA85Dec, "A85Dec"},     {gf_NewRLDec, "RLD"},         {gf_NewLZWDec, "LZWDec"},
                 {gf_NewPredictDec, "Predict"}};
    for (const Case& c : cases) {
        Gf_FilterRef f;
        ASSERT_EQ(c.ctor(f.out(), Gf_ObjectR()), nullptr) << c.name;
        EXPECT_STREQ(f->name, c.name);
        EXPECT_EQ(f->refs, 1);
        EXPECT_EQ(f->count, 0);
    }
    Gf_FilterRef n;
    ASSERT_EQ(gf_NewNullFilter(n.out(), 1), nullptr);
    EXPECT_STREQ(n->name, "NullFilter");
}

// A name object stands where a dictionary should be; every constructor must treat it like no
// parameters.
TEST(FilterParams, AnythingButADictionaryMeansNoParameters) {
    // A name where the dictionary should be must not throw out of a constructor.
    Gf_ObjectR notDict = Gf_ObjectR::newName("Predictor");
    for (Constructor c : {gf_NewFlateDec, gf_NewFlateEnc, gf_NewLZWDec, gf_NewPredictDec, gf_NewAHXDec}) {
        Gf_FilterRef f;
        EXPECT_EQ(c(f.out(), notDict), nullptr);
    }
    // With no usable parameters the predictor passes bytes through unchanged.
    EXPECT_TRUE(decodesTo(make(gf_NewPredictDec, notDict), "xyz", "xyz"));
}

// The limit is how many bytes pass; unread is what remains of the input after the run.
TEST(NullFilter, PassesItsLimitAndLeavesTheRest) {
    struct Case {
        int limit;
        std::string input, output;
        size_t unread;
    } cases[] = {
        {5, "0123456789", "01234", 5},
        {0, "0123456789", "", 10},
        {10, "0123456789", "0123456789", 0},
        // A Length longer than the data ends with the data instead of waiting for more.
        {100, "0123456789", "0123456789", 0},
        {100, "", "", 0},
        // A negative Length passes nothing.
        {-7, "0123456789", "", 10},
    };
    for (const Case& c : cases) {
        FilterRun r;
        ASSERT_TRUE(runsAgree(nullFilter(c.limit), c.input, &r)) << "limit " << c.limit;
        EXPECT_EQ(r.outcome, Outcome::Done) << "limit " << c.limit;
        EXPECT_EQ(r.output, c.output) << "limit " << c.limit;
        EXPECT_EQ(r.unread, c.unread) << "limit " << c.limit;
    }
}

// With limit 0 the first step reports done without touching the input or the output.
TEST(NullFilter, ZeroLimitEndsAtTheFirstStep) {
    Gf_FilterRef f;
    ASSERT_EQ(gf_NewNullFilter(f.out(), 0), nullptr);
    Gf_BufferRef in = inputOf("abc", false);
    Gf_BufferRef out = outputOf(8);
    EXPECT_EQ(gf_Process(f.get(), in.get(), out.get()), gf_ioDone);
    EXPECT_EQ(in->rp, in->base);
    EXPECT_EQ(out->wp, out->base);
}

TEST(Pipeline, ChainsTwoFiltersAndStopsAtTheHeadsLimit) {
    // "41 42>" inside a length of 6 bytes; the rest of the input stays unread.
    auto chain = [](Gf_Filter** out) -> Gf_Error* {
        Gf_FilterRef head, tail;
        gf_NewNullFilter(head.out(), 6);
        gf_NewAHXDec(tail.out(), Gf_ObjectR());
        return gf_NewPipeline(out, head.get(), tail.get());
    };
    FilterRun r;
    ASSERT_TRUE(runsAgree(chain, "41 42>43444546", &r));
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.output, "AB");
    EXPECT_EQ(r.unread, 8u);

    // Without its end marker the tail ends with the head's data.
    ASSERT_TRUE(runsAgree(chain, "414243444546", &r));
    EXPECT_EQ(r.output, "ABC");
}

// Each row is an Up tag and 20000 samples; the expected rows add each encoded row to the previous
// decoded one, starting from zeros.
TEST(Pipeline, GrowsTheMiddleForATailThatNeedsMoreThanItHolds) {
    // Rows of 20001 bytes (tag and 20000 samples) do not fit into the 8192-byte middle buffer.
    const int columns = 20000;
    std::string rows, expected;
    for (int y = 0; y < 3; ++y) {
        rows += '\x02';  // Up
        for (int x = 0; x < columns; ++x) rows += static_cast<char>((x + y) % 7);
    }
    std::string prev(columns, '\0');
    for (int y = 0; y < 3; ++y) {
        // char arithmetic wraps, giving the byte-wise sum modulo 256 that the Up predictor
        // produces.
        for (int x = 0; x < columns; ++x) prev[x] = static_cast<char>(prev[x] + (x + y) % 7);
        expected += prev;
    }
    Gf_ObjectR p = parms({{"Predictor", num(12)}, {"Columns", num(columns)}});
    auto chain = [p](Gf_Filter** out) -> Gf_Error* {
        Gf_FilterRef head, tail;
        // A limit of 1 << 30 is far beyond the 60003 input bytes, so the head never cuts the data.
        gf_NewNullFilter(head.out(), 1 << 30);
        if (Gf_Error* e = gf_NewPredictDec(tail.out(), p)) return e;
        return gf_NewPipeline(out, head.get(), tail.get());
    };
    FilterRun r = runOnce(chain, rows, 4096, 8192);
    EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
    EXPECT_TRUE(r.output == expected);
    // Tiny chunks and 64 bytes of room force the middle buffer to grow across many steps.
    r = runOnce(chain, rows, 7, 64);
    EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
    EXPECT_TRUE(r.output == expected);
}

TEST(Pipeline, PassesTheTailsErrorOn) {
    auto chain = [](Gf_Filter** out) -> Gf_Error* {
        Gf_FilterRef head, tail;
        gf_NewNullFilter(head.out(), 100);
        gf_NewA85Dec(tail.out(), Gf_ObjectR());
        return gf_NewPipeline(out, head.get(), tail.get());
    };
    // "9jqo" decodes, then '~' must be followed by '>'; the tail's error reaches the Pipeline's
    // caller unchanged.
    EXPECT_TRUE(failsWith(chain, "9jqo~x", "ioerror: bad eod marker in A85Dec"));
}

}  // namespace
