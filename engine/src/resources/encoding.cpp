/*
 * Fills a caller's 256-slot glyph-name array from one of five built-in encoding tables, chosen by
 * exact, case-sensitive name comparison.
 */
#include "resources/encoding.h"

#include <cstring>

void pdf_GetBaseEncoding(Pdf_Font* /*font*/, const char* names[256], const char* encodingName) {
    static const struct {
        const char* name;
        const char* const* table;
    } kTables[] = {
        {"MacRomanEncoding", pdf_MacRomanEncoding},
        {"MacExpertEncoding", pdf_MacExpertEncoding},
        {"WinAnsiEncoding", pdf_WinAnsiEncoding},
        {"ZapfDingbats", pdf_ZapfDingbatsEncoding},
        {"Symbol", pdf_SymbolEncoding},
    };
    if (!names || !encodingName) return;
    for (const auto& t : kTables) {
        if (std::strcmp(encodingName, t.name) == 0) {
            // Only pointers are stored, so the names stay owned by the static tables.
            for (int i = 0; i < 256; ++i) names[i] = t.table[i];
            return;
        }
    }
}
