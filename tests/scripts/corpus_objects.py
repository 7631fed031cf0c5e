#!/usr/bin/env python3
"""Round trip of every object of the corpus files through `corran object`.

For each PDF that qpdf can expand (--qdf --object-streams=disable), the texts of all objects
of the expanded file go to corran as one array. Its tight form must equal the tight form that
qpdf's own reading of the objects (its JSON) predicts, and corran reading that tight form again
must give an equal tree back (numbers within the precision the tight form keeps).

Usage: corpus_objects.py CORRAN CORPUS_DIR WORK_DIR
"""

import json
import math
import os
import re
import subprocess
import sys

INT_MIN, INT_MAX = -(2 ** 31), 2 ** 31 - 1
DELIMITERS = set(b"%()/<>[]{}")

# PDFDocEncoding bytes 0x18-0x1F and 0x80-0xA0 that differ from Latin-1.
PDFDOC_SPECIAL = {
    0x18: 0x02D8, 0x19: 0x02C7, 0x1A: 0x02C6, 0x1B: 0x02D9, 0x1C: 0x02DD, 0x1D: 0x02DB,
    0x1E: 0x02DA, 0x1F: 0x02DC, 0x80: 0x2022, 0x81: 0x2020, 0x82: 0x2021, 0x83: 0x2026,
    0x84: 0x2014, 0x85: 0x2013, 0x86: 0x0192, 0x87: 0x2044, 0x88: 0x2039, 0x89: 0x203A,
    0x8A: 0x2212, 0x8B: 0x2030, 0x8C: 0x201E, 0x8D: 0x201C, 0x8E: 0x201D, 0x8F: 0x2018,
    0x90: 0x2019, 0x91: 0x201A, 0x92: 0x2122, 0x93: 0xFB01, 0x94: 0xFB02, 0x95: 0x0141,
    0x96: 0x0152, 0x97: 0x0160, 0x98: 0x0178, 0x99: 0x017D, 0x9A: 0x0131, 0x9B: 0x0142,
    0x9C: 0x0153, 0x9D: 0x0161, 0x9E: 0x017E, 0xA0: 0x20AC,
}
UNICODE_TO_PDFDOC = {}
for _b in range(256):
    _u = PDFDOC_SPECIAL.get(_b, _b)
    if _b not in (0x7F, 0x9F, 0xAD) and not (0x80 <= _b <= 0xA0 and _b not in PDFDOC_SPECIAL):
        UNICODE_TO_PDFDOC.setdefault(_u, _b)


def text_string_forms(text):
    """The byte strings that qpdf may show as u:TEXT: UTF-16BE after a byte-order mark, or
    PDFDocEncoding when every character has a code there."""
    forms = [b"\xfe\xff" + text.encode("utf-16-be")]
    try:
        forms.append(bytes(UNICODE_TO_PDFDOC[ord(ch)] for ch in text))
    except KeyError:
        pass
    return forms


def string_text(data):
    w = Writer()
    w.string(data)
    return bytes(w.out)


def name_bytes(key):
    if key.startswith("n:"):
        raw = key[3:].encode("latin-1")
        return re.sub(rb"#([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]), raw)
    return key[1:].encode("utf-8")


class Writer:
    """The tight form, with the separator rule of the engine's serialiser. qpdf shows text
    strings decoded (u:TEXT) whether they were stored in PDFDocEncoding or in UTF-16, so such a
    string is kept as a set of candidate texts; parts holds bytes and such sets."""

    def __init__(self):
        self.out = bytearray()
        self.parts = [self.out]
        self.sep = False
        self.last = 0

    def alternatives(self, candidates):
        # A string begins and ends with a delimiter, so no separator depends on its form.
        self.sep = False
        self.parts.append(tuple(candidates))
        self.out = bytearray()
        self.parts.append(self.out)
        self.last = ord(")")

    def matches(self, text):
        pos = 0
        for part in self.parts:
            if isinstance(part, tuple):
                hit = next((c for c in part if text.startswith(c, pos)), None)
                if hit is None:
                    return False, pos
                pos += len(hit)
            else:
                if not text.startswith(part, pos):
                    return False, pos
                pos += len(part)
        return pos == len(text), pos

    def flat(self):
        """One of the possible texts, for reports."""
        return b"".join(p[0] if isinstance(p, tuple) else bytes(p) for p in self.parts)

    def char(self, c):
        if self.sep and self.last not in DELIMITERS and c not in DELIMITERS:
            self.out.append(0x20)
        self.sep = False
        self.out.append(c)
        self.last = c

    def text(self, data):
        for c in data:
            self.char(c)

    def name(self, raw):
        self.char(ord("/"))
        raw = raw.split(b"\0")[0]  # the lexer cuts a name at an escaped NUL
        if not raw:
            self.last = 0x20  # an empty name gets a separator before a regular character
        for c in raw:
            if c < 33 or c > 126 or c == ord("#") or c in DELIMITERS:
                self.text(b"#%02x" % c)
            else:
                self.char(c)

    def string(self, data):
        cost = 0
        for c in data:
            if c in b"()\\$" or c <= 10 or c in (12, 13):
                cost += 1
            elif c < 32:
                cost += 2
            elif c >= 127:
                cost += 3
        if cost < len(data):
            escapes = {8: b"\\b", 9: b"\\t", 10: b"\\n", 12: b"\\f", 13: b"\\r", 0x24: b"\\$",
                       0x28: b"\\(", 0x29: b"\\)", 0x5C: b"\\\\"}
            self.char(ord("("))
            for c in data:
                if c in escapes:
                    self.text(escapes[c])
                else:
                    self.char(c)
            self.char(ord(")"))
        else:
            self.text(b"<" + data.hex().upper().encode() + b">")

    def number(self, text):
        if re.fullmatch(r"[-+]?\d+", text):
            self.text(b"%d" % max(INT_MIN, min(INT_MAX, int(text))))
            return
        v = float(text)
        if not math.isfinite(v):
            self.text(b"0")
            return
        s = "%g" % v
        if "e" in s:
            s = ("%1.1f" if abs(v) > 1 else "%1.8f") % v
        self.text(s.encode())

    def value(self, v):
        if v is None:
            self.text(b"null")
        elif v is True:
            self.text(b"true")
        elif v is False:
            self.text(b"false")
        elif isinstance(v, list):
            self.char(ord("["))
            for item in v:
                self.value(item)
                self.sep = True
            self.char(ord("]"))
        elif isinstance(v, dict):
            self.text(b"<<")
            entries = {}
            for k, item in v.items():
                entries[name_bytes(k).split(b"\0")[0]] = item
            for k in sorted(entries):
                self.name(k)
                self.sep = True
                self.value(entries[k])
                self.sep = True
            self.text(b">>")
        elif isinstance(v, str):
            m = re.fullmatch(r"(\d+) (\d+) R", v)
            if v.startswith(NUMBER_MARK):
                self.number(v[len(NUMBER_MARK):])
            elif m:
                self.text(b"%d %d R" % (int(m.group(1)), int(m.group(2))))
            elif v.startswith("/") or v.startswith("n:"):
                self.name(name_bytes(v))
            elif v.startswith("u:"):
                self.alternatives(string_text(b) for b in text_string_forms(v[2:]))
            elif v.startswith("b:"):
                self.string(bytes.fromhex(v[2:]))
            else:
                raise ValueError("unexpected JSON value %r" % v)
        else:
            raise ValueError("unexpected JSON value %r" % (v,))


NUMBER_MARK = "#num:"
JSON_TOKEN = re.compile(rb'"(?:[^"\\]|\\.)*"|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?')


def load_json(raw):
    """qpdf copies numbers as the file spells them ("-1.", "+.5"), which is not JSON: every
    number becomes a marked string, which also keeps its exact text."""
    def mark(m):
        t = m.group(0)
        return t if t.startswith(b'"') else b'"' + NUMBER_MARK.encode() + t + b'"'
    return json.loads(JSON_TOKEN.sub(mark, raw))


def xref_offsets(data):
    """Object number -> offset, from the classic table qpdf writes for QDF files."""
    m = re.search(rb"startxref\s+(\d+)\s+%%EOF\s*$", data)
    if not m:
        return None
    pos = int(m.group(1))
    if data[pos:pos + 4] != b"xref":
        return None
    offsets = {}
    lines = data[pos + 4:].split(b"\n")
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        i += 1
        if not line:
            continue
        if line.startswith(b"trailer"):
            break
        start, count = (int(x) for x in line.split())
        for n in range(count):
            entry = lines[i].split()
            i += 1
            if entry[2] == b"n":
                offsets[start + n] = int(entry[0])
    return offsets, pos


def object_texts(data, objects):
    """The value text of each object, in file order, with its JSON value."""
    found = xref_offsets(data)
    if not found:
        raise ValueError("no cross-reference table")
    offsets, xref_pos = found
    order = sorted(offsets.items(), key=lambda kv: kv[1])
    result = []
    for i, (num, off) in enumerate(order):
        end = order[i + 1][1] if i + 1 < len(order) else xref_pos
        region = data[off:end]
        head = re.match(rb"(\d+)\s+(\d+)\s+obj\b", region)
        if not head or int(head.group(1)) != num:
            raise ValueError("object %d not at its offset" % num)
        key = "obj:%d %s R" % (num, head.group(2).decode())
        entry = objects[key]
        if "stream" in entry:
            stop = region.find(b"\nstream\n")
            value = entry["stream"]["dict"]
        else:
            stop = region.rfind(b"endobj")
            value = entry["value"]
        if stop < 0:
            raise ValueError("object %d has no end" % num)
        result.append((num, region[head.end():stop], value))
    return result


def corran(tool, text):
    p = subprocess.run([tool, "object"], input=text, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout.rstrip(b"\n"), p.stderr.decode("utf-8", "replace").strip()


NUMBER = re.compile(rb"[-+]?(?:\d+\.?\d*|\.\d+)")


def same_modulo_numbers(a, b):
    """Equal texts, except that numbers may differ within the tight form's precision."""
    pa, pb = NUMBER.split(a), NUMBER.split(b)
    na, nb = NUMBER.findall(a), NUMBER.findall(b)
    if pa != pb or len(na) != len(nb):
        return False
    for x, y in zip(na, nb):
        fx, fy = float(x), float(y)
        if abs(fx - fy) > 1e-8 + 1e-5 * max(abs(fx), abs(fy)):
            return False
    return True


def first_difference(a, b):
    n = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    return "at byte %d:\n  got  %r\n  want %r" % (n, a[max(0, n - 60):n + 60], b[max(0, n - 60):n + 60])


def check_file(tool, path, work):
    """Returns (objects checked, None) or (0, reason to skip) or raises AssertionError."""
    expanded = os.path.join(work, "expanded.pdf")
    rc = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, expanded],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    if rc not in (0, 3):
        return 0, "qpdf cannot expand it (exit %d)" % rc
    p = subprocess.run(["qpdf", "--json=2", "--json-stream-data=none", expanded],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if p.returncode not in (0, 3):
        return 0, "qpdf gives no JSON (exit %d)" % p.returncode
    doc = load_json(p.stdout)
    objects = doc["qpdf"][1]
    with open(expanded, "rb") as f:
        data = f.read()
    items = object_texts(data, objects)

    text = b"[\n" + b"\n".join(t for _, t, _ in items) + b"\n]\n"
    writer = Writer()
    writer.value([v for _, _, v in items])

    rc, got, err = corran(tool, text)
    if rc != 0 or not writer.matches(got)[0]:
        # Find the first object that goes wrong on its own, for a readable report.
        for num, t, v in items:
            w = Writer()
            w.value(v)
            orc, ogot, oerr = corran(tool, t)
            if orc != 0:
                raise AssertionError("object %d does not parse: %s\n%r" % (num, oerr, t[:300]))
            ok, pos = w.matches(ogot)
            if not ok:
                raise AssertionError("object %d differs from qpdf's reading at byte %d:\n  got  %r\n  one expected form %r"
                                     % (num, pos, ogot[max(0, pos - 60):pos + 60], w.flat()[:200]))
        raise AssertionError("the array of all objects differs: rc %d %s at %d" % (rc, err, writer.matches(got)[1]))

    rc, again, err = corran(tool, got)
    if rc != 0:
        raise AssertionError("the tight form does not parse again: " + err)
    if not same_modulo_numbers(again, got):
        raise AssertionError("the tight form does not read back equal " + first_difference(again, got))
    return len(items), None


def main():
    tool, corpus, work = sys.argv[1:4]
    files = sorted(f for f in os.listdir(corpus) if f.endswith(".pdf"))
    checked = objects = 0
    failures = []
    for name in files:
        try:
            count, skip = check_file(tool, os.path.join(corpus, name), work)
        except (AssertionError, ValueError, KeyError) as e:
            failures.append("%s: %s" % (name, e))
            continue
        if skip:
            print("skip %s: %s" % (name, skip))
            continue
        checked += 1
        objects += count
    print("%d files, %d objects round-tripped; %d skipped; %d failed"
          % (checked, objects, len(files) - checked - len(failures), len(failures)))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
