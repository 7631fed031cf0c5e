// Object trees written back as PDF text: tight (as saved files hold it) or loose (indented, for
// debug prints).
#pragma once

#include <cstdint>

#include "objects/object.h"

// The output record of one serialisation. With a null buffer nothing is stored and only the
// length is counted; characters beyond the capacity are counted but not stored.
struct Gf_SprintOut {
    char* buffer = nullptr;
    int64_t capacity = 0;
    int64_t length = 0;  // characters produced so far, also beyond the capacity
    int depth = 0;       // indentation level (loose form)
    bool tight = true;
    int column = 0;  // characters since the last newline
    bool separator = false;
    int last = 0;  // last character written
};

// Writes the object's text into buf (storing only while there is room) and returns its full
// length, so a call with a null buffer measures. A NUL follows the text when there is room.
// A null handle is written "null" in the tight form and "<NULL>" in the loose one.
int gf_SprintObject(char* buf, int capacity, Gf_ObjectR obj, bool tight);
// Writes the loose text of an object to standard output.
void gf_PrintObject(Gf_ObjectR obj);

bool gf_IsDelimiter(int c);
void gf_SprintChar(Gf_SprintOut* out, int c);
void gf_SprintString(Gf_SprintOut* out, const char* text);
void gf_SprintValue(Gf_SprintOut* out, const Gf_ObjectR& obj);
void gf_SprintArray(Gf_SprintOut* out, const Gf_ObjectR& obj);
void gf_SprintDict(Gf_SprintOut* out, const Gf_ObjectR& obj);
void gf_SprintLiteralString(Gf_SprintOut* out, const unsigned char* data, int length);
void gf_SprintHexString(Gf_SprintOut* out, const unsigned char* data, int length);
