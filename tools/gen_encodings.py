#!/usr/bin/env python3
"""Writes engine/data/encodings.cpp: the standard encodings of simple fonts, 256 glyph names each.

Sources: MacRoman and WinAnsi are the published tables, written out below and checked against
Python's mac_roman and cp1252 codecs through the Adobe Glyph List; MacExpert comes from
Ghostscript's encoding file (gs_mex_e.ps); Symbol and ZapfDingbats are the built-in encodings
in the metrics files of the URW base-35 fonts (fonts-urw-base35).

    tools/gen_encodings.py            write the tables
    tools/gen_encodings.py --check    check the tables and compare with the committed file
"""
import glob
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_glyphlist  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "engine", "data", "encodings.cpp")
URW = "/usr/share/fonts/type1/urw-base35"

ASCII = (
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle "
    "parenleft parenright asterisk plus comma hyphen period slash "
    "zero one two three four five six seven eight nine colon semicolon less equal greater question "
    "at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "
    "bracketleft backslash bracketright asciicircum underscore "
    "grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright asciitilde"
).split()

WIN_HIGH = (
    "bullet "  # 0x7F
    "Euro bullet quotesinglbase florin quotedblbase ellipsis dagger daggerdbl "
    "circumflex perthousand Scaron guilsinglleft OE bullet Zcaron bullet "
    "bullet quoteleft quoteright quotedblleft quotedblright bullet endash emdash "
    "tilde trademark scaron guilsinglright oe bullet zcaron Ydieresis "
    "space exclamdown cent sterling currency yen brokenbar section "
    "dieresis copyright ordfeminine guillemotleft logicalnot hyphen registered macron "
    "degree plusminus twosuperior threesuperior acute mu paragraph periodcentered "
    "cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters questiondown "
    "Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla "
    "Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis "
    "Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply "
    "Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls "
    "agrave aacute acircumflex atilde adieresis aring ae ccedilla "
    "egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis "
    "eth ntilde ograve oacute ocircumflex otilde odieresis divide "
    "oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis"
).split()

MAC_HIGH = (
    "- "  # 0x7F
    "Adieresis Aring Ccedilla Eacute Ntilde Odieresis Udieresis aacute "
    "agrave acircumflex adieresis atilde aring ccedilla eacute egrave "
    "ecircumflex edieresis iacute igrave icircumflex idieresis ntilde oacute "
    "ograve ocircumflex odieresis otilde uacute ugrave ucircumflex udieresis "
    "dagger degree cent sterling section bullet paragraph germandbls "
    "registered copyright trademark acute dieresis notequal AE Oslash "
    "infinity plusminus lessequal greaterequal yen mu partialdiff summation "
    "product pi integral ordfeminine ordmasculine Omega ae oslash "
    "questiondown exclamdown logicalnot radical florin approxequal Delta guillemotleft "
    "guillemotright ellipsis space Agrave Atilde Otilde OE oe "
    "endash emdash quotedblleft quotedblright quoteleft quoteright divide lozenge "
    "ydieresis Ydieresis fraction currency guilsinglleft guilsinglright fi fl "
    "daggerdbl periodcentered quotesinglbase quotedblbase perthousand Acircumflex Ecircumflex Aacute "
    "Edieresis Egrave Iacute Icircumflex Idieresis Igrave Oacute Ocircumflex "
    "- Ograve Uacute Ucircumflex Ugrave dotlessi circumflex tilde "
    "macron breve dotaccent ring cedilla hungarumlaut ogonek caron"
).split()


def table(high):
    t = [None] * 256
    for i, n in enumerate(ASCII):
        t[0x20 + i] = n
    for i, n in enumerate(high):
        t[0x7F + i] = None if n == "-" else n
    assert len(high) == 129
    return t


def read_mac_expert():
    found = sorted(glob.glob("/usr/share/ghostscript/*/Resource/Init/gs_mex_e.ps"))
    if not found:
        sys.exit("gs_mex_e.ps not found: install ghostscript (scripts/install-deps)")
    names = []
    inside = False
    with open(found[-1], encoding="latin-1") as f:
        for line in f:
            if line.startswith("/MacExpertEncoding"):
                inside = True
                continue
            if not inside or line.lstrip().startswith("%"):
                continue
            if "packedarray" in line:
                break
            names.extend(re.findall(r"/([A-Za-z0-9_.]+)", line))
    if len(names) != 256:
        sys.exit("MacExpertEncoding: %d names" % len(names))
    return [None if n == ".notdef" else n for n in names]


def read_afm(filename, skip=()):
    t = [None] * 256
    with open(os.path.join(URW, filename), encoding="latin-1") as f:
        for line in f:
            m = re.match(r"^C (\d+) ;.*; N ([A-Za-z0-9_.]+) ;", line)
            if m and int(m.group(1)) < 256:
                code = int(m.group(1))
                if code not in skip:
                    t[code] = m.group(2)
    return t


def check_codec(t, codec, exceptions, agl):
    """Every named code gives, through the glyph list, the codec's character."""
    for code in range(0x20, 256):
        name = t[code]
        try:
            want = ord(bytes([code]).decode(codec))
        except UnicodeDecodeError:
            want = None
        if code in exceptions:
            want = exceptions[code]
        got = agl[name][0] if name else None
        if got != want:
            sys.exit("%s 0x%02X: %s gives %r, codec %r" % (codec, code, name, got, want))


def build():
    agl = gen_glyphlist.read_glyph_list()
    win = table(WIN_HIGH)
    mac = table(MAC_HIGH)
    # The PDF conventions differ from the code pages: unused codes show a bullet, 0xA0 and 0xAD
    # are the plain space and hyphen; MacRoman's 0xDB is the older currency sign, 0xCA a space
    # and the Apple logo has no name; the glyph list reads Omega as the ohm sign.
    bullet = agl["bullet"][0]
    check_codec(win, "cp1252", {0x7F: bullet, 0x81: bullet, 0x8D: bullet, 0x8F: bullet, 0x90: bullet,
                                0x9D: bullet, 0xA0: 0x20, 0xAD: 0x2D}, agl)
    check_codec(mac, "mac_roman", {0x7F: None, 0xBD: 0x2126, 0xCA: 0x20, 0xDB: 0xA4, 0xF0: None}, agl)
    expert = read_mac_expert()
    # The URW symbol font also encodes the Apple logo at 0x80, which the standard table leaves empty.
    symbol = read_afm("StandardSymbolsPS.afm", skip=(0x80,))
    dingbats = read_afm("D050000L.afm")
    tables = [("pdf_MacRomanEncoding", mac), ("pdf_MacExpertEncoding", expert),
              ("pdf_WinAnsiEncoding", win), ("pdf_SymbolEncoding", symbol),
              ("pdf_ZapfDingbatsEncoding", dingbats)]
    for label, t in tables:
        if any(t[c] for c in range(32)):
            sys.exit("%s names a control code" % label)
        for n in t:
            if n and n not in agl and not re.match(r"^a\d+$", n):
                sys.exit("%s: %s is not in the glyph list" % (label, n))
    return tables


def render(tables):
    out = ["// Generated by tools/gen_encodings.py; do not edit.",
           '#include "resources/encoding.h"', ""]
    for label, t in tables:
        out.append("const char* const %s[256] = {" % label)
        for row in range(0, 256, 8):
            out.append("    " + " ".join(('"%s",' % n) if n else "nullptr," for n in t[row:row + 8]))
        out.append("};")
        out.append("")
    return "\n".join(out)


def main():
    text = render(build())
    if "--check" in sys.argv[1:]:
        with open(OUT, encoding="ascii") as f:
            if f.read() != text:
                sys.exit("engine/data/encodings.cpp differs from fresh tables")
        return
    with open(OUT, "w", encoding="ascii") as f:
        f.write(text)


if __name__ == "__main__":
    main()
