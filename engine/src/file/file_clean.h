// The number map of a transplant and the rewriting of one object through it.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "objects/object.h"

// One row per copied object: old number, old generation, new number, new generation, in
// this order. A row made for an object that lived in an object stream matches a reference by
// number alone: its generation field in the old table was an index, not a generation.
class Pdf_RemapTable {
public:
    void add(int oldNum, int oldGen, int newNum, int newGen, bool anyGeneration = false);
    int rowCount() const { return static_cast<int>(rows_.size() / 4); }
    const int* rows() const { return rows_.data(); }
    // The first row (in row order) that a reference to (num, gen) matches, or -1.
    int find(int num, int gen) const;
    void clear();

private:
    std::vector<int> rows_;
    std::vector<char> anyGen_;
    std::vector<int> nextSameNumber_;  // the following row with the same old number, or -1
    // old number -> first and last row of its chain
    std::unordered_map<int, std::pair<int, int>> byNumber_;
};

// A copy of obj whose references are rewritten through the map: a matched reference becomes
// one to the row's new number and generation, an unmatched one the null object; arrays and
// dictionaries are copied, every other object is shared. unmatched, when given, receives the
// number and generation of every reference made null, as often as it is met.
Gf_Error* pdf_RemapObject(Gf_ObjectR* out, Gf_ObjectR obj, const Pdf_RemapTable& map,
                          std::vector<std::pair<int, int>>* unmatched = nullptr);
// The same over rowCount plain rows of four ints, every generation compared.
Gf_Error* pdf_RemapObject(Gf_ObjectR* out, Gf_ObjectR obj, const int* rows, int rowCount);
