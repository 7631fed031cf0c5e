// Drives any filter the way the engine's streams do, over many input chunkings and output
// sizes, and checks that it keeps the step protocol.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "filters/filter.h"
#include "objects/object.h"

namespace filterharness {

// Makes a fresh filter for one run (each run needs its own state).
using Factory = std::function<Gf_Error*(Gf_Filter**)>;

enum class Outcome { Done, Failed, Stuck };

struct FilterRun {
    Outcome outcome = Outcome::Stuck;
    std::string output;
    std::string message;  // the failure's text, or why the run was stopped
    long steps = 0;
    size_t unread = 0;  // input bytes the filter left unread at its end
};

// Input chunk sizes and starting output room that every filter is run with.
extern const std::vector<size_t> kChunks;  // 1, 7, 4096 and everything at once
extern const std::vector<size_t> kRooms;   // 1, 3, 64, 8192

// One run: input is handed over inChunk bytes per refill; the output buffer starts with
// outRoom bytes, is emptied when the filter asks for room and doubled only when it asks for
// room while empty (as the filter input stream does). Protocol faults (writing past the
// room, moving the wrong positions, asking for input forever, too many steps for the data)
// end the run as Stuck with a message.
FilterRun runOnce(const Factory& make, const std::string& input, size_t inChunk, size_t outRoom);

// Runs every chunking and output size and checks that all of them agree on the outcome and
// the message, and on the output and the unread input when done (after a failure the outputs
// only have to agree as far as each goes). The first run is stored through first when given.
::testing::AssertionResult runsAgree(const Factory& make, const std::string& input, FilterRun* first = nullptr);

// Shorthand: every chunking ends with gf_ioDone and the expected output.
::testing::AssertionResult decodesTo(const Factory& make, const std::string& input, const std::string& expected);

// Every chunking fails with a message containing the given text (output may be partial).
::testing::AssertionResult failsWith(const Factory& make, const std::string& input, const std::string& text);

// Damaged copies of input (every prefix length at the given stride, and single bit flips at
// the given stride) each end with gf_ioDone or a failure, within the step bound, and agree
// across a cross-section of the chunkings (failures on their outcome, not their message). Returns the number of copies tried through tried when given.
::testing::AssertionResult survivesDamage(const Factory& make, const std::string& input, size_t stride,
                                          int* tried = nullptr);

const char* outcomeName(Outcome o);

// A flat parameter dictionary, as a stream's DecodeParms would give it.
Gf_ObjectR parms(std::initializer_list<std::pair<const char*, Gf_ObjectR>> items);
inline Gf_ObjectR num(int v) { return Gf_ObjectR::newInt(v); }

typedef Gf_Error* (*Constructor)(Gf_Filter**, Gf_ObjectR);
// A factory for one constructor with the given parameters.
Factory make(Constructor ctor, Gf_ObjectR params = Gf_ObjectR());
// A decoder followed by the predictor decoder when the parameters name a Predictor, joined in
// a Pipeline, as stream dictionaries build them.
Factory withPredictor(Constructor decoder, Gf_ObjectR params);
// The null filter with the given limit.
Factory nullFilter(int limit);

// A fixture of tests/fixtures/filters.
std::string fixture(const std::string& name);

}  // namespace filterharness
