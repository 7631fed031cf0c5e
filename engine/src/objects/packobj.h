// Object trees built from text templates in PDF syntax with printf-like specifiers.
//
//   %#  a byte pointer and an int length   -> string of those bytes
//   %b  an int                             -> boolean, true when non-zero
//   %f  a double                           -> real
//   %i  an int                             -> integer
//   %n  a NUL-terminated text              -> name
//   %p  a pointer                          -> Gf_Pointer
//   %r  an int number and int generation   -> reference
//   %s  a NUL-terminated text              -> string of its bytes
//
// "!12 0" is the reference 12 0 in plain text. Arguments are taken in the order in which the
// specifiers appear, nested containers included.
#pragma once

#include <cstdarg>

#include "objects/object.h"

// Parses one object from the template; text after it is ignored.
Gf_Error* packobj(Gf_ObjectR& out, const char* format, ...);
// Parses one object at *text and moves *text past it. Without an argument cursor (args null)
// the specifiers are not available.
Gf_Error* parseobj(Gf_ObjectR& out, const char** text, va_list* args);
