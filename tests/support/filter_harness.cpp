/*
 * Drives a filter through gf_Process the way a stream would, refilling the input in chunks and
 * draining or doubling the output. After every step it checks that the filter moved only rp of the
 * input and wp and eof of the output, and that it counted what it wrote. runOnce is a single run.
 * agreeOver repeats it over pairs of chunk size and starting room and compares each run with the
 * first. runsAgree, decodesTo and failsWith use every pair, while survivesDamage uses four pairs
 * on cut and bit-flipped copies.
 */
#include "filter_harness.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "filters/filters.h"
#include "paths.h"

namespace filterharness {

// As a chunk, size_t(-1) hands over all the remaining input in one refill, because runOnce takes
// the smaller of it and what is left; chunkName prints it as all.
const std::vector<size_t> kChunks = {1, 7, 4096, static_cast<size_t>(-1)};
const std::vector<size_t> kRooms = {1, 3, 64, 8192};

namespace {

// The output buffer never grows beyond this: a filter that asks for room while its output
// is empty this often is not going to be satisfied.
const size_t kMaxRoom = size_t(1) << 26;

// Buffers are made with exactly the bytes they hold or the room they offer, so that the
// sanitizer catches a step reading past wp or writing past end.
Gf_Buffer* exactInput(const std::string& bytes) {
    Gf_Buffer* b = nullptr;
    // A non-null error from gf_NewBuffer means no buffer was made, and the caller gets null.
    if (gf_NewBuffer(&b, static_cast<int>(bytes.size())) != nullptr) return nullptr;
    if (!bytes.empty()) std::memcpy(b->base, bytes.data(), bytes.size());
    // wp marks the end of the readable bytes, so the filter sees exactly the copied input and
    // nothing after it.
    b->wp = b->base + bytes.size();
    return b;
}

Gf_Buffer* emptyOutput(size_t room) {
    Gf_Buffer* b = nullptr;
    if (gf_NewBuffer(&b, static_cast<int>(room)) != nullptr) return nullptr;
    return b;
}

std::string chunkName(size_t chunk) {
    return chunk == static_cast<size_t>(-1) ? std::string("all") : std::to_string(chunk);
}

std::string describe(const FilterRun& r) {
    std::ostringstream s;
    s << outcomeName(r.outcome) << ", " << r.output.size() << " bytes out, " << r.unread << " unread, "
      << r.steps << " steps";
    if (!r.message.empty()) s << ", \"" << r.message << "\"";
    return s.str();
}

// When one string is a prefix of the other, the shorter length is returned: "abc" against "abcd"
// gives 3.
size_t firstDifference(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

// Failures compare their messages only when sameMessage is set: in a chain, which of two
// damaged filters notices first depends on the buffer sizes.
::testing::AssertionResult agreeOver(const Factory& make, const std::string& input,
                                     const std::vector<std::pair<size_t, size_t>>& settings, FilterRun* first,
                                     bool sameMessage = true) {
    FilterRun base;
    std::string baseName;
    // The first setting's run is the baseline that every later run is compared with; a Stuck run
    // fails at once, whichever setting it came from.
    for (size_t i = 0; i < settings.size(); ++i) {
        FilterRun r = runOnce(make, input, settings[i].first, settings[i].second);
        std::string name = "chunk " + chunkName(settings[i].first) + ", room " + std::to_string(settings[i].second);
        if (r.outcome == Outcome::Stuck)
            return ::testing::AssertionFailure() << name << ": " << describe(r);
        if (i == 0) {
            base = r;
            baseName = name;
            continue;
        }
        bool same = r.outcome == base.outcome;
        if (r.outcome == Outcome::Done) {
            same = same && r.output == base.output && r.unread == base.unread;
        } else {
            // How much of the data got through before a failure depends on the buffer sizes
            // (a Pipeline stops with bytes still in its middle); the bytes themselves do not.
            size_t n = std::min(r.output.size(), base.output.size());
            same = same && r.output.compare(0, n, base.output, 0, n) == 0 && (!sameMessage || r.message == base.message);
        }
        if (!same) {
            return ::testing::AssertionFailure()
                   << name << " differs from " << baseName << ": " << describe(r) << " against " << describe(base)
                   << "; outputs differ from byte " << firstDifference(r.output, base.output);
        }
    }
    if (first) *first = base;
    return ::testing::AssertionSuccess();
}

// Every chunk size is paired with every room, so 4 by 4 gives 16 runs per input.
std::vector<std::pair<size_t, size_t>> everySetting() {
    std::vector<std::pair<size_t, size_t>> s;
    for (size_t c : kChunks)
        for (size_t r : kRooms) s.emplace_back(c, r);
    return s;
}

// Damaged copies are many; each one runs over a cross-section of the settings.
std::vector<std::pair<size_t, size_t>> fewSettings() {
    return {{static_cast<size_t>(-1), 8192}, {1, 1}, {7, 64}, {4096, 3}};
}

}  // namespace

// Any value other than Done and Failed is named stuck.
const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::Done: return "done";
    case Outcome::Failed: return "failed";
    default: return "stuck";
    }
}

FilterRun runOnce(const Factory& make, const std::string& input, size_t inChunk, size_t outRoom) {
    FilterRun run;
    Gf_FilterRef filter;
    // Each run builds its own filter through the factory; a constructor error ends the run as
    // Failed, with the message prefixed.
    Gf_Error* made = make(filter.out());
    if (made) {
        run.outcome = Outcome::Failed;
        run.message = std::string("constructor: ") + made->message;
        return run;
    }
    Gf_Filter* f = filter.get();

    size_t fed = 0;  // bytes of input handed to the filter so far
    // The input starts empty and without eof, so the first refill happens when the filter first
    // asks for input.
    Gf_BufferRef in(exactInput(std::string()));
    Gf_BufferRef out(emptyOutput(outRoom));
    size_t room = outRoom;
    // needInAtEnd counts consecutive requests for input after eof without progress; grows counts
    // output doublings, and each doubling raises the step bound by 4.
    int needInAtEnd = 0;
    long grows = 0;

    auto stuck = [&](const std::string& why) {
        run.outcome = Outcome::Stuck;
        run.message = why;
        return run;
    };
    auto drain = [&]() {
        run.output.append(reinterpret_cast<const char*>(out->base), static_cast<size_t>(out->wp - out->base));
        out->rp = out->wp = out->base;
    };

    for (;;) {
        // Linear in the data: every step either moves bytes or makes the driver do so.
        long bound = 64 + 4 * static_cast<long>(input.size() + run.output.size() + out->available()) + 4 * grows;
        if (run.steps > bound) return stuck("too many steps: " + std::to_string(run.steps));

        // Snapshots of both buffers are taken before the step, so the checks below can tell which
        // fields the step moved.
        unsigned char *inBase = in->base, *inRp = in->rp, *inWp = in->wp, *inEnd = in->end;
        unsigned char *outBase = out->base, *outRp = out->rp, *outWp = out->wp, *outEnd = out->end;
        int inEof = in->eof;
        int countBefore = f->count;

        Gf_Error* e = gf_Process(f, in.get(), out.get());
        run.steps++;

        if (in->base != inBase || in->wp != inWp || in->end != inEnd || in->eof != inEof)
            return stuck("the step changed the input's fields other than rp");
        if (in->rp < inRp || in->rp > in->wp) return stuck("the step moved the input's rp out of range");
        if (out->base != outBase || out->rp != outRp || out->end != outEnd)
            return stuck("the step changed the output's fields other than wp and eof");
        if (out->wp < outWp || out->wp > out->end) return stuck("the step moved the output's wp out of range");
        // The filter's count must rise by exactly the number of bytes it appended to the output in
        // this step.
        if (f->count - countBefore != out->wp - outWp) return stuck("count does not follow the bytes written");
        bool progress = in->rp != inRp || out->wp != outWp;

        if (e == gf_ioNeedIn) {
            if (out->eof) return stuck("eof set on the output with gf_ioNeedIn");
            if (in->eof) {
                // Once eof is set, asking for input again is tolerated twice in a row without
                // progress; the third such request ends the run as stuck.
                if (progress) needInAtEnd = 0;
                if (++needInAtEnd > 2) return stuck("asks for input forever at the end of the data");
                continue;
            }
            // Hand over the next chunk together with what is still unread.
            size_t n = std::min(inChunk, input.size() - fed);
            // The unread tail of the current buffer is carried into the new buffer ahead of the
            // next chunk. With 10 input bytes and chunks of 7, the first refill holds 7 bytes; if
            // the filter reads 5 of them, the second refill holds those 2 plus the last 3.
            std::string bytes(reinterpret_cast<const char*>(in->rp), in->available());
            bytes.append(input, fed, n);
            fed += n;
            in.reset(exactInput(bytes));
            // eof is set on the same buffer that carries the last chunk, so an empty input gets
            // eof on its first refill.
            if (fed == input.size()) in->eof = 1;
            continue;
        }
        if (e == gf_ioNeedOut) {
            if (out->eof) return stuck("eof set on the output with gf_ioNeedOut");
            // Bytes already written are collected and the buffer emptied first; room doubles only
            // when the filter asks while the buffer is empty. Starting from 1, the 27th doubling
            // passes kMaxRoom.
            if (out->wp > out->base) {
                drain();
            } else {
                room *= 2;
                if (room > kMaxRoom) return stuck("asks for output room forever");
                grows++;
                out.reset(emptyOutput(room));
            }
            continue;
        }
        // Any other return ends the run, and the filter must have set eof on its output before it.
        if (!out->eof) return stuck("the output's eof is clear after the last step");
        drain();
        // unread counts both the bytes left in the current input buffer and the bytes never handed
        // over.
        run.unread = in->available() + (input.size() - fed);
        if (e == gf_ioDone) {
            run.outcome = Outcome::Done;
        } else if (e == nullptr) {
            return stuck("the step returned null");
        } else {
            run.outcome = Outcome::Failed;
            run.message = e->message;
        }
        return run;
    }
}

::testing::AssertionResult runsAgree(const Factory& make, const std::string& input, FilterRun* first) {
    return agreeOver(make, input, everySetting(), first);
}

::testing::AssertionResult decodesTo(const Factory& make, const std::string& input, const std::string& expected) {
    FilterRun r;
    ::testing::AssertionResult agree = runsAgree(make, input, &r);
    if (!agree) return agree;
    if (r.outcome != Outcome::Done)
        return ::testing::AssertionFailure() << "expected done, got " << describe(r);
    if (r.output != expected) {
        return ::testing::AssertionFailure() << "output of " << r.output.size() << " bytes differs from the "
                                             << expected.size() << " expected from byte "
                                             << firstDifference(r.output, expected);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult failsWith(const Factory& make, const std::string& input, const std::string& text) {
    FilterRun r;
    ::testing::AssertionResult agree = runsAgree(make, input, &r);
    if (!agree) return agree;
    // The given text only has to appear inside the message, not match it whole.
    if (r.outcome != Outcome::Failed || r.message.find(text) == std::string::npos)
        return ::testing::AssertionFailure() << "expected a failure with \"" << text << "\", got " << describe(r);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult survivesDamage(const Factory& make, const std::string& input, size_t stride, int* tried) {
    // A stride of 0 is treated as 1.
    if (stride == 0) stride = 1;
    int count = 0;
    // Prefix lengths run 0, stride, 2*stride and so on, and each one is shorter than the whole
    // input.
    for (size_t len = 0; len < input.size(); len += stride) {
        ::testing::AssertionResult r = agreeOver(make, input.substr(0, len), fewSettings(), nullptr, false);
        count++;
        if (!r) return ::testing::AssertionFailure() << "cut to " << len << " bytes: " << r.message();
    }
    // The extra 3 moves each flip to a different bit within its byte: with stride 1 the flipped
    // bits are 0, 11 and 22, that is byte 0 bit 0, byte 1 bit 3 and byte 2 bit 6.
    for (size_t bit = 0; bit < input.size() * 8; bit += stride * 8 + 3) {
        std::string copy = input;
        copy[bit / 8] = static_cast<char>(copy[bit / 8] ^ (1 << (bit % 8)));
        ::testing::AssertionResult r = agreeOver(make, copy, fewSettings(), nullptr, false);
        count++;
        if (!r) return ::testing::AssertionFailure() << "bit " << bit << " flipped: " << r.message();
    }
    if (tried) *tried = count;
    return ::testing::AssertionSuccess();
}

Gf_ObjectR parms(std::initializer_list<std::pair<const char*, Gf_ObjectR>> items) {
    Gf_ObjectR d = Gf_ObjectR::newDict();
    for (const auto& kv : items) d.putItem(kv.first, kv.second);
    return d;
}

Factory make(Constructor ctor, Gf_ObjectR params) {
    // The lambda keeps ctor and params by value, so each call of the factory builds a new filter
    // from the same parameters.
    return [ctor, params](Gf_Filter** out) { return ctor(out, params); };
}

Factory withPredictor(Constructor decoder, Gf_ObjectR params) {
    return [decoder, params](Gf_Filter** out) -> Gf_Error* {
        *out = nullptr;
        Gf_FilterRef head;
        if (Gf_Error* e = decoder(head.out(), params)) return e;
        // Without a dictionary, or when its Predictor entry is null, the decoder alone is handed
        // to the caller; otherwise the decoder and the predictor decoder are joined by
        // gf_NewPipeline.
        if (!params.isType(GF_DICT) || params.getItem("Predictor").isNull()) {
            *out = head.release();
            return nullptr;
        }
        Gf_FilterRef tail;
        if (Gf_Error* e = gf_NewPredictDec(tail.out(), params)) return e;
        return gf_NewPipeline(out, head.get(), tail.get());
    };
}

Factory nullFilter(int limit) {
    return [limit](Gf_Filter** out) { return gf_NewNullFilter(out, limit); };
}

std::string fixture(const std::string& name) { return testpaths::readFile(testpaths::fixture("filters/" + name)); }

}  // namespace filterharness
