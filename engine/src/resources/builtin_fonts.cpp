// The built-in font programs, assembled in from the committed files of engine/data/fonts
// (made by tools/gen_builtin_fonts.py).
#include "resources/fontlib.h"

#ifndef FOLIVANT_FONT_DATA_DIR
#error "FOLIVANT_FONT_DATA_DIR must name engine/data/fonts"
#endif

// Embeds a font file's bytes in read-only data with the assembler's .incbin and declares two C
// symbols around them: sym at the first byte and sym_end just past the last. The zero byte written
// after sym_end lies outside the counted length, so each blob is followed by a terminator without
// changing its size. The path is the build-time folder and the file name joined as adjacent string
// literals, so FOLIVANT_FONT_DATA_DIR must expand to a string literal.
#define PDF_INCBIN(sym, file)                                                                   \
    extern "C" const unsigned char sym[];                                                       \
    extern "C" const unsigned char sym##_end[];                                                 \
    __asm__(".section .rodata\n"                                                                \
            ".balign 16\n"                                                                      \
            ".type " #sym ", @object\n" #sym ":\n"                                              \
            ".incbin \"" FOLIVANT_FONT_DATA_DIR "/" file "\"\n" #sym "_end:\n"                  \
            ".byte 0\n"                                                                         \
            ".previous\n")

PDF_INCBIN(pdf_font_courier, "Courier.cff");
PDF_INCBIN(pdf_font_courier_b, "Courier-Bold.cff");
PDF_INCBIN(pdf_font_courier_o, "Courier-Oblique.cff");
PDF_INCBIN(pdf_font_courier_bo, "Courier-BoldOblique.cff");
PDF_INCBIN(pdf_font_helvetica, "Helvetica.cff");
PDF_INCBIN(pdf_font_helvetica_b, "Helvetica-Bold.cff");
PDF_INCBIN(pdf_font_helvetica_o, "Helvetica-Oblique.cff");
PDF_INCBIN(pdf_font_helvetica_bo, "Helvetica-BoldOblique.cff");
PDF_INCBIN(pdf_font_times, "Times-Roman.cff");
PDF_INCBIN(pdf_font_times_b, "Times-Bold.cff");
PDF_INCBIN(pdf_font_times_i, "Times-Italic.cff");
PDF_INCBIN(pdf_font_times_bi, "Times-BoldItalic.cff");
PDF_INCBIN(pdf_font_symbol, "Symbol.cff");
PDF_INCBIN(pdf_font_dingbats, "ZapfDingbats.cff");
PDF_INCBIN(pdf_font_chancery, "Chancery.cff");

// The size is the distance from the start label to the end label, fixed at link time, so it counts
// the font bytes only and not the trailing zero byte.
#define PDF_BUILTIN(name, sym) \
    { name, sym, static_cast<unsigned int>(sym##_end - sym) }

// The array is sized by kPdfBuiltInFontCount; a count smaller than the fifteen entries listed will
// not compile, and a larger one leaves the extra entries zero-filled.
const Pdf_BuiltInFont pdf_BuiltInFonts[kPdfBuiltInFontCount] = {
    PDF_BUILTIN("Courier", pdf_font_courier),
    PDF_BUILTIN("Courier-Bold", pdf_font_courier_b),
    PDF_BUILTIN("Courier-Oblique", pdf_font_courier_o),
    PDF_BUILTIN("Courier-BoldOblique", pdf_font_courier_bo),
    PDF_BUILTIN("Helvetica", pdf_font_helvetica),
    PDF_BUILTIN("Helvetica-Bold", pdf_font_helvetica_b),
    PDF_BUILTIN("Helvetica-Oblique", pdf_font_helvetica_o),
    PDF_BUILTIN("Helvetica-BoldOblique", pdf_font_helvetica_bo),
    PDF_BUILTIN("Times-Roman", pdf_font_times),
    PDF_BUILTIN("Times-Bold", pdf_font_times_b),
    PDF_BUILTIN("Times-Italic", pdf_font_times_i),
    PDF_BUILTIN("Times-BoldItalic", pdf_font_times_bi),
    PDF_BUILTIN("Symbol", pdf_font_symbol),
    PDF_BUILTIN("ZapfDingbats", pdf_font_dingbats),
    PDF_BUILTIN("Chancery", pdf_font_chancery),
};
