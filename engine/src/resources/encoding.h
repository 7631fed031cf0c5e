// The standard encodings of simple fonts: 256 glyph names each, null where a code has no glyph
// (generated tables, engine/data/encodings.cpp).
#pragma once

class Pdf_Font;

extern const char* const pdf_MacRomanEncoding[256];
extern const char* const pdf_MacExpertEncoding[256];
extern const char* const pdf_WinAnsiEncoding[256];
extern const char* const pdf_SymbolEncoding[256];
extern const char* const pdf_ZapfDingbatsEncoding[256];

// Copies the names of the encoding called encodingName ("MacRomanEncoding", "MacExpertEncoding",
// "WinAnsiEncoding", "ZapfDingbats" or "Symbol") over names. Any other name, StandardEncoding
// among them, leaves names as they were. The font is not consulted.
void pdf_GetBaseEncoding(Pdf_Font* font, const char* names[256], const char* encodingName);
