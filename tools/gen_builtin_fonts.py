#!/usr/bin/env python3
"""Writes engine/data/fonts/*.cff: the fifteen built-in font programs, as bare CFF fonts.

Each program is the `CFF ` table of one OpenType file of the URW base-35 fonts
(fonts-urw-base35). SHA256SUMS beside them lists the checksum of every program.

    tools/gen_builtin_fonts.py            write the programs and SHA256SUMS
    tools/gen_builtin_fonts.py --check    compare fresh programs with the committed ones
"""
import hashlib
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "engine", "data", "fonts")
URW = "/usr/share/fonts/opentype/urw-base35"

# Built-in name, in the order of the engine's table, and the OpenType file it comes from.
FONTS = [
    ("Courier", "NimbusMonoPS-Regular"),
    ("Courier-Bold", "NimbusMonoPS-Bold"),
    ("Courier-Oblique", "NimbusMonoPS-Italic"),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic"),
    ("Helvetica", "NimbusSans-Regular"),
    ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-Oblique", "NimbusSans-Italic"),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
    ("Times-Roman", "NimbusRoman-Regular"),
    ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-Italic", "NimbusRoman-Italic"),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
    ("Symbol", "StandardSymbolsPS"),
    ("ZapfDingbats", "D050000L"),
    ("Chancery", "Z003-MediumItalic"),
]


def cff_table(path):
    """The bytes of the `CFF ` table of an OpenType file (sfnt table directory)."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[:4] != b"OTTO":
        raise SystemExit(f"{path}: not an OpenType file with CFF outlines")
    (count,) = struct.unpack(">H", data[4:6])
    for i in range(count):
        tag, _checksum, offset, length = struct.unpack(">4sIII", data[12 + 16 * i : 28 + 16 * i])
        if tag == b"CFF ":
            if offset + length > len(data):
                raise SystemExit(f"{path}: CFF table runs past the end of the file")
            return data[offset : offset + length]
    raise SystemExit(f"{path}: no CFF table")


def programs():
    out = []
    for name, source in FONTS:
        out.append((name + ".cff", cff_table(os.path.join(URW, source + ".otf"))))
    return out


def sums(progs):
    return "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in progs)


def main():
    check = "--check" in sys.argv[1:]
    progs = programs()
    text = sums(progs)
    if check:
        bad = []
        for name, data in progs:
            path = os.path.join(OUT, name)
            if not os.path.exists(path) or open(path, "rb").read() != data:
                bad.append(name)
        committed = os.path.join(OUT, "SHA256SUMS")
        if not os.path.exists(committed) or open(committed).read() != text:
            bad.append("SHA256SUMS")
        if bad:
            print("built-in font programs differ from the installed fonts: " + ", ".join(bad), file=sys.stderr)
            return 1
        return 0
    os.makedirs(OUT, exist_ok=True)
    for name, data in progs:
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    with open(os.path.join(OUT, "SHA256SUMS"), "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
