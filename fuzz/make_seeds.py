#!/usr/bin/env python3
"""Seed corpora of the fuzz targets, made from the real-world corpus into the build tree.

Whole files seed fuzz_open; objects, stream data and small files of the objects one resource
needs (fonts, images, shadings, functions, colour spaces, XFA, pages with their resources) seed
the other targets. qpdf reads each corpus file; nothing from the corpus is written anywhere but
the output folder. A stamp file makes later runs return at once.
"""
import argparse
import base64
import concurrent.futures
import json
import os
import re
import struct
import subprocess
import sys
import zlib

# Caps that keep the seed sets (and so the bounded runs) small.
MAX_OPEN_FILE = 1 << 20
MAX_SEED = 256 << 10
PER_TARGET = 60
PER_FILE = 2
# Kinds that few corpus files hold take more from each.
PER_FILE_SCARCE = 6
ABUNDANT = {"object", "open", "content", "font", "image", "cmap", "filter_flate", "remote_reply"}

FILTERS = {
    "FlateDecode": "filter_flate", "Fl": "filter_flate",
    "LZWDecode": "filter_lzw", "LZW": "filter_lzw",
    "ASCII85Decode": "filter_a85", "A85": "filter_a85",
    "ASCIIHexDecode": "filter_ahx", "AHx": "filter_ahx",
    "RunLengthDecode": "filter_rl", "RL": "filter_rl",
    "CCITTFaxDecode": "filter_fax", "CCF": "filter_fax",
    "DCTDecode": "filter_dct", "DCT": "filter_dct",
    "JBIG2Decode": "filter_jbig2",
    "JPXDecode": "filter_jpx",
}
COLOR_FAMILIES = {"/ICCBased", "/Indexed", "/I", "/Separation", "/DeviceN", "/Lab", "/CalRGB", "/CalGray", "/Pattern"}
REF = re.compile(r"^(\d+) (\d+) R$")
DELIMS = set(b"()<>[]{}/%#")


def name_text(n):
    out = "/"
    for b in n.encode("utf-8"):
        if b < 0x21 or b > 0x7E or b in DELIMS:
            out += "#%02X" % b
        else:
            out += chr(b)
    return out


def string_text(data):
    if all(32 <= b < 127 or b in (9, 10, 13) for b in data):
        return "(" + data.decode("latin-1").replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"
    return "<" + data.hex() + ">"


def pdf_text(v):
    """The PDF syntax of a value of qpdf's JSON form."""
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, (int, float)):
        return repr(v) if isinstance(v, int) else ("%.6f" % v).rstrip("0").rstrip(".")
    if isinstance(v, list):
        return "[" + " ".join(pdf_text(x) for x in v) + "]"
    if isinstance(v, dict):
        return "<<" + " ".join(name_text(k[1:]) + " " + pdf_text(x) for k, x in v.items()) + ">>"
    if isinstance(v, str):
        if REF.match(v):
            return v
        if v.startswith("/"):
            return name_text(v[1:])
        if v.startswith("n:/"):
            return name_text(v[3:])
        if v.startswith("u:"):
            text = v[2:]
            try:
                return string_text(text.encode("latin-1"))
            except UnicodeEncodeError:
                return string_text(b"\xfe\xff" + text.encode("utf-16-be"))
        if v.startswith("b:"):
            return "<" + v[2:] + ">"
    return "null"


def refs(v, skip):
    if isinstance(v, str):
        m = REF.match(v)
        if m:
            yield int(m.group(1)), int(m.group(2))
    elif isinstance(v, list):
        for x in v:
            yield from refs(x, skip)
    elif isinstance(v, dict):
        for k, x in v.items():
            if k not in skip:
                yield from refs(x, skip)


class Document:
    def __init__(self, path):
        out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf",
                              "--json-stream-data=inline", "--decode-level=none", path],
                             capture_output=True, timeout=60)
        data = json.loads(out.stdout)
        self.objects = {}
        for key, entry in data["qpdf"][1].items():
            m = re.match(r"obj:(\d+) (\d+) R", key)
            if m:
                self.objects[(int(m.group(1)), int(m.group(2)))] = entry
            elif key == "trailer":
                self.trailer = entry.get("value", {})
        self.trailer = getattr(self, "trailer", {})
        self.top = max((n for n, _ in self.objects), default=0)

    def value(self, key):
        e = self.objects.get(key, {})
        return e["stream"]["dict"] if "stream" in e else e.get("value")

    def data(self, key):
        e = self.objects.get(key, {})
        return base64.b64decode(e["stream"].get("data", "")) if "stream" in e else None

    def object_text(self, key):
        e = self.objects.get(key)
        if e is None:
            return b""
        head = ("%d %d obj\n" % key).encode()
        if "stream" in e:
            d = dict(e["stream"]["dict"])
            data = self.data(key)
            d["/Length"] = len(data)
            return head + pdf_text(d).encode() + b"\nstream\n" + data + b"\nendstream\nendobj\n"
        return head + pdf_text(e.get("value")).encode() + b"\nendobj\n"

    def closure(self, root, skip=("/Parent", "/P", "/Annots", "/Thumb", "/B", "/StructParents"), limit=MAX_SEED):
        """The objects root reaches (root first) as a small file body, or None beyond limit."""
        seen, order, todo = set(), [], [root]
        while todo:
            k = todo.pop(0)
            if k in seen or k not in self.objects:
                continue
            seen.add(k)
            order.append(k)
            todo.extend(refs(self.value(k), set(skip)))
        body = b"".join(self.object_text(k) for k in order)
        return body if len(body) <= limit else None

    def wrapped(self, value, **kw):
        """A new first object holding value, followed by what value reaches."""
        num = self.top + 1
        head = ("%d 0 obj\n" % num).encode() + pdf_text(value).encode() + b"\nendobj\n"
        rest = b"".join(self.closure(k, **kw) or b"" for k in dict.fromkeys(refs(value, set())))
        body = head + rest
        return body if len(body) <= MAX_SEED else None


class Seeds:
    def __init__(self, out):
        self.out = out
        self.counts = {}

    def add(self, target, data, tag):
        if data is None or len(data) == 0 or len(data) > MAX_SEED:
            return
        n = self.counts.get(target, 0)
        if n >= PER_TARGET:
            return
        folder = os.path.join(self.out, target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "%03d-%s" % (n, tag)), "wb") as f:
            f.write(data)
        self.counts[target] = n + 1


def filter_header(parms):
    """The six parameter bytes of the filter targets for a DecodeParms dictionary."""
    h = bytearray(6)
    if not isinstance(parms, dict):
        return bytes(h)
    if "/Predictor" in parms:
        h[0] |= 1 | 2
        h[1] = 0x80 | (int(parms.get("/Predictor", 1)) & 0x7F)
        h[2] = 0x80 | (int(parms.get("/Colors", 1)) & 0x7F)
        h[3] = 0x80 | (int(parms.get("/BitsPerComponent", 8)) & 0x7F)
        struct.pack_into("<H", h, 4, int(parms.get("/Columns", 1)) & 0xFFFF)
    if int(parms.get("/EarlyChange", 1)):
        h[0] |= 4
    if "/K" in parms:  # fax
        h = bytearray(6)
        h[0] = (max(-1, min(1, int(parms.get("/K", 0)))) * 32) & 0xFF
        h[1] = (1 if parms.get("/EndOfLine") else 0) | (2 if parms.get("/EncodedByteAlign") else 0) \
            | (4 if parms.get("/BlackIs1") else 0) | (0 if parms.get("/EndOfBlock", True) else 8) | 16 | 32
        struct.pack_into("<HH", h, 2, int(parms.get("/Columns", 1728)) & 0xFFFF, int(parms.get("/Rows", 0)) & 0xFFFF)
    return bytes(h)


def decoded(doc, key):
    d = doc.value(key)
    data = doc.data(key)
    f = d.get("/Filter") if isinstance(d, dict) else None
    if f is None:
        return data
    if f in ("/FlateDecode", ["/FlateDecode"]) and "/DecodeParms" not in d:
        try:
            return zlib.decompressobj().decompress(data, 4 << 20)
        except zlib.error:
            return None
    return None


def raw_stream(pdf, key):
    """The stream's bytes as the file holds them (encrypted ones stay encrypted)."""
    m = re.search(rb"(?<![0-9])%d %d obj" % key, pdf)
    if not m:
        return None
    s = re.compile(rb"stream\r?\n").search(pdf, m.end())
    if not s:
        return None
    end = pdf.find(b"endstream", s.end())
    if end < 0:
        return None
    data = pdf[s.end():end]
    return data[:-2] if data.endswith(b"\r\n") else data[:-1] if data.endswith((b"\n", b"\r")) else data


def update_lists(seeds):
    lines = [
        "1;Folivant;Folivant.exe;Folivant;R;M;1.0.0.0\n2;Help;User Guide_e.pdf;Help;N;M;1.0.0.1\n",
        "3;Setup;setup.exe;Setup;S;S;2.1.0.0\r\n",
        "1;;Folivant;Folivant.exe;;Folivant;R;M;1.0.0.0;extra\n",
        "1;Bad;../evil;..;R;M;1\n" + "x" * 1500 + "\n",
    ]
    for i, text in enumerate(lines):
        seeds.add("update_list", text.encode(), "lines%d" % i)


def remote_replies(seeds, doc, tag):
    """Object and page-tree replies built from a document's objects."""
    records = b""
    for i, key in enumerate(list(doc.objects)[:8]):
        body = doc.object_text(key)
        record = struct.pack("=iiii", len(body), 64 * i, key[0] % 65536, 0) + body
        if i < 2:
            seeds.add("remote_reply", bytes([0x10 * i]) + record, "%s-object%d" % (tag, i))
        records += record
    packed = zlib.compress(records)
    tree = struct.pack("=iii", min(8, len(doc.objects)), len(packed), len(records)) + packed
    seeds.add("remote_reply", b"\x0f" + tree, tag + "-tree")


def load(path):
    try:
        return Document(path)
    except Exception:
        return None


def visit(path, tag, password, seeds, doc):
    size = os.path.getsize(path)
    if size <= MAX_OPEN_FILE:
        with open(path, "rb") as f:
            seeds.add("open", f.read(), tag)
    if doc is None:
        return
    with open(path, "rb") as f:
        pdf = f.read()
    taken = {}

    def take(target, data, kind):
        cap = PER_FILE if target in ABUNDANT else PER_FILE_SCARCE
        if taken.get(target, 0) >= cap or data is None:
            return
        taken[target] = taken.get(target, 0) + 1
        seeds.add(target, data, "%s-%s" % (tag, kind))

    for key in doc.objects:
        v = doc.value(key)
        take("object", doc.object_text(key).split(b"\nstream\n")[0].split(b"obj\n", 1)[-1], "obj%d" % key[0])
        if isinstance(v, list) and v and v[0] in COLOR_FAMILIES:
            take("colorspace", doc.closure(key), "cs%d" % key[0])
        if not isinstance(v, dict):
            continue
        if "/FunctionType" in v:
            take("function", doc.closure(key), "fn%d" % key[0])
        if "/ShadingType" in v or v.get("/PatternType") == 2:
            take("shade", doc.closure(key), "sh%d" % key[0])
        if v.get("/Subtype") == "/Image":
            take("image", doc.closure(key), "im%d" % key[0])
        if v.get("/Type") == "/Font" and "/Subtype" in v:
            take("font", doc.closure(key), "font%d" % key[0])
        if v.get("/Type") == "/Page":
            take("content", doc.closure(key), "page%d" % key[0])
        if "/XFA" in v:
            take("xfa", doc.wrapped(v["/XFA"]), "xfa%d" % key[0])
        for ck in ("/ColorSpace",):
            res = v.get(ck)
            if isinstance(res, dict):
                for cs in res.values():
                    if isinstance(cs, list):
                        take("colorspace", doc.wrapped(cs), "cs-in-%d" % key[0])
        if v.get("/Type") == "/CMap" or "/CMapName" in v or "/ToUnicode" == v.get("/Type"):
            take("cmap", decoded(doc, key), "cmap%d" % key[0])
        if "/ToUnicode" in v and REF.match(str(v["/ToUnicode"])):
            m = REF.match(v["/ToUnicode"])
            take("cmap", decoded(doc, (int(m.group(1)), int(m.group(2)))), "tounicode%d" % key[0])
        f = v.get("/Filter")
        if isinstance(f, list) and len(f) == 1:
            f = f[0]
        parms = v.get("/DecodeParms")
        if isinstance(parms, list) and len(parms) == 1:
            parms = parms[0]
        if isinstance(f, str) and f[1:] in FILTERS:
            target = FILTERS[f[1:]]
            data = doc.data(key)
            globals_ = b""
            if target == "filter_jbig2" and isinstance(parms, dict) and REF.match(str(parms.get("/JBIG2Globals"))):
                m = REF.match(parms["/JBIG2Globals"])
                globals_ = doc.data((int(m.group(1)), int(m.group(2)))) or b""
            head = filter_header(parms) if target != "filter_jbig2" else struct.pack("<H", len(globals_)) + bytes(4)
            if data is not None:
                take(target, head + globals_ + data, "s%d" % key[0])

    enc = doc.trailer.get("/Encrypt")
    ids = doc.trailer.get("/ID")
    if enc is not None and ids is not None:
        m = REF.match(str(enc))
        encdict = doc.value((int(m.group(1)), int(m.group(2)))) if m else enc
        for key in list(doc.objects)[:40]:
            v = doc.value(key)
            if isinstance(v, dict) and "stream" in doc.objects[key] and m and key != (int(m.group(1)), int(m.group(2))):
                data = raw_stream(pdf, key)
                if data:
                    text = (pdf_text(encdict) + "\n" + pdf_text(ids) + "\n" + password + "\n").encode("latin-1")
                    take("crypt", text + struct.pack("<HH", key[0], key[1]) + data[:4096], "stm%d" % key[0])
    remote_replies(seeds, doc, tag)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    stamp = os.path.join(args.out, ".made")
    if os.path.exists(stamp):
        return 0
    seeds = Seeds(args.out)
    update_lists(seeds)
    manifest = os.path.join(args.corpus, "MANIFEST.tsv")
    if not os.path.exists(manifest):
        print("no corpus at %s: only the generated seeds" % args.corpus)
    else:
        with open(manifest, encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f][1:]
        rows = [r for r in rows if os.path.exists(os.path.join(args.corpus, r[0]))]
        # Every few files in turn, so that the capped sets are spread over the whole corpus.
        stride = 7 if len(rows) % 7 else 11
        rows = [rows[(i * stride) % len(rows)] for i in range(len(rows))] if rows else rows
        paths = [os.path.join(args.corpus, r[0]) for r in rows]
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            for row, path, doc in zip(rows, paths, pool.map(load, paths)):
                encrypted = row[7] if len(row) > 7 else "no"
                pw = re.search(r"user pw '([^']*)'", encrypted)
                visit(path, row[0][:3], pw.group(1) if pw else "", seeds, doc)
    os.makedirs(args.out, exist_ok=True)
    with open(stamp, "w") as f:
        f.write("\n".join("%s %d" % kv for kv in sorted(seeds.counts.items())) + "\n")
    print(" ".join("%s:%d" % kv for kv in sorted(seeds.counts.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
