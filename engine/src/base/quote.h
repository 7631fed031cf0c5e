// Bytes that a message quotes from a file (a keyword, a name, a byte of filter data), made safe
// to print: a file must not be able to put control sequences into a terminal or a log.
#pragma once

#include <cstddef>
#include <string>

// Printable ASCII as it stands; every other byte, and the backslash that would make the quote
// ambiguous, as an escape ("\x1c", "\\").
std::string gf_Quoted(const unsigned char* data, size_t length);
std::string gf_Quoted(const char* text);
// One byte (an int as the readers hand them out).
std::string gf_QuotedByte(int c);
