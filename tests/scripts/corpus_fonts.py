"""Compares `corran fonts` and `corran glyphs` with pdffonts and qpdf over the corpus.

For every corpus file that pdffonts and `corran info` open, each font pdffonts lists must appear
in `corran fonts` under its object ID (pdffonts's [none] is REF `direct`) with the same name,
EMB, UNI and type family, a Type 0 font with the same CMap (pdffonts calls an embedded one
Custom), and STATUS ok. The CID fonts that a few files leave unembedded must be drawn by an
installed font of their collection's language. On the first five pages with fonts, `corran
glyphs` must exit 0 and its WIDTH must equal what `qpdf --json` shows: the Widths entry of a
simple font, W of a CIDFont (for CIDs it names once), Widths times FontMatrix's a times 1000 for
a Type 3 font. Simple fonts drawn by a built-in program must advance as their Widths say on at
least 99 % of the codes that reach a glyph of the design.

Known differences are listed in fonts_known_differences.tsv (file, "NUM GEN", reason); they are
reported, not failed, and one that matches again is reported too.
"""
import concurrent.futures
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
KNOWN_FILE = os.path.join(HERE, "fonts_known_differences.tsv")
GLYPH_PAGES = 5

# pdffonts's type words, longest first so that a name followed by a type is split right.
PDFFONTS_TYPES = sorted(
    ["Type 1", "Type 1C", "Type 1C (OT)", "Type 3", "TrueType", "TrueType (OT)", "CID Type 0", "CID Type 0C",
     "CID Type 0C (OT)", "CID TrueType", "CID TrueType (OT)", "unknown"],
    key=len, reverse=True)


# Files whose CID fonts are not embedded, and the language of their collections.
SYSTEM_CID_FONTS = {
    "019-cmap-predefined-issue8372.pdf": "zh-cn",
    "020-cmap-predefined-noembed-eucjp.pdf": "ja",
    "021-cmap-predefined-noembed-jis7.pdf": "ja",
    "023-cmap-vertical-issue11555.pdf": "ja",
}


def font_languages(program):
    """The languages fontconfig says the font file of a `system:PATH[#INDEX]` program covers."""
    path, _, index = program[len("system:"):].partition("#")
    r = subprocess.run(["fc-query", "-i", index or "0", "-f", "%{lang}\n", path], capture_output=True, text=True,
                       timeout=120)
    return set(r.stdout.strip().split("|")) if r.returncode == 0 else set()


def load_known():
    known = {}
    with open(KNOWN_FILE, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, ref, reason = line.split("\t", 2)
            known[(name, ref)] = reason
    return known


def escape_name(raw):
    """A font name as corran prints it: bytes outside 0x21-0x7E as #XX."""
    return "".join(chr(b) if 0x21 <= b <= 0x7E else "#%02X" % b for b in raw)


def pdffonts(path):
    r = subprocess.run(["pdffonts", path], capture_output=True, timeout=300)
    if r.returncode != 0:
        return None
    fonts = []
    for raw in r.stdout.split(b"\n")[2:]:
        if not raw.strip():
            continue
        tokens = raw.split()
        if tokens[-1] == b"[none]":
            ref, rest = "direct", tokens[:-1]
        else:
            ref, rest = tokens[-2].decode() + " " + tokens[-1].decode(), tokens[:-2]
        uni, sub, emb, enc = rest[-1].decode(), rest[-2].decode(), rest[-3].decode(), rest[-4].decode()
        head = b" ".join(rest[:-4]).decode("latin-1")
        ftype = next((t for t in PDFFONTS_TYPES if head.endswith(" " + t) or head == t), None)
        if ftype is None:
            continue
        name = head[: len(head) - len(ftype)].rstrip()
        fonts.append({"name": escape_name(name.encode("latin-1")), "type": ftype, "enc": enc, "emb": emb,
                      "uni": uni, "ref": ref})
    return fonts


def run_corran(binary, args):
    r = subprocess.run([binary] + args, capture_output=True, timeout=600)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace").strip()


def corran_fonts(binary, path):
    rc, out, err = run_corran(binary, ["fonts", path])
    if rc != 0:
        return None, err
    rows = []
    for line in out.split("\n"):
        if not line:
            continue
        f = line.split("\t")
        rows.append({"page": int(f[0]), "path": f[1], "ref": f[2], "name": f[3], "type": f[4], "emb": f[5],
                     "enc": f[6], "uni": f[7], "glyphs": f[8], "program": f[9], "status": f[10]})
    return rows, ""


def type_family_matches(ours, theirs):
    if ours in ("Type1", "MMType1"):
        return theirs.startswith("Type 1")
    if ours == "TrueType":
        return theirs.startswith("TrueType")
    if ours == "Type3":
        return theirs == "Type 3"
    if ours.startswith("Type0/"):
        return theirs.startswith("CID")
    return False


def encoding_matches(ours, theirs):
    """A Type 0 font's CMap: pdffonts names an embedded one Custom (or by the name it gives
    itself), a predefined one by its name."""
    if ours.startswith("embedded:"):
        return theirs in ("Custom", ours[len("embedded:"):])
    return ours == theirs


class QpdfObjects:
    """The objects of a file as `qpdf --json` shows them, with references followed."""

    def __init__(self, path):
        r = subprocess.run(["qpdf", "--json", "--json-key=qpdf", path], capture_output=True, timeout=300)
        self.objects = {}
        if r.returncode not in (0, 3):
            return
        try:
            data = json.loads(r.stdout)
        except ValueError:
            return
        for key, value in data["qpdf"][1].items():
            if key.startswith("obj:"):
                ref = key[4:-2]
                self.objects[ref] = value.get("value", value.get("stream", {}).get("dict"))

    def resolve(self, v):
        for _ in range(32):
            if isinstance(v, str) and v.endswith(" R"):
                v = self.objects.get(v[:-2])
            else:
                return v
        return None

    def font(self, ref):
        return self.resolve(ref + " R")


def round_half_up(v):
    import math
    return int(math.floor(v + 0.5))


def number(v):
    return v if isinstance(v, (int, float)) and not isinstance(v, bool) else None


def expected_widths(qpdf, d, ftype):
    """The widths the dictionary gives, by code: None when it gives none to compare."""
    if ftype.startswith("Type0/"):
        kids = qpdf.resolve(d.get("/DescendantFonts"))
        cid = qpdf.resolve(kids[0]) if isinstance(kids, list) and kids else None
        w = qpdf.resolve(cid.get("/W")) if isinstance(cid, dict) else None
        if not isinstance(w, list) or not w:
            return None
        widths, times = {}, {}
        i = 0
        while i < len(w):
            c = number(qpdf.resolve(w[i]))
            nxt = qpdf.resolve(w[i + 1]) if i + 1 < len(w) else None
            if c is None:
                i += 1
                continue
            if isinstance(nxt, list):
                pairs = [(int(c) + j, qpdf.resolve(v)) for j, v in enumerate(nxt)]
                i += 2
            else:
                c2, v = number(nxt), qpdf.resolve(w[i + 2]) if i + 2 < len(w) else None
                pairs = [(k, v) for k in range(int(c), int(c2) + 1)] if c2 is not None and c2 >= c else []
                i += 3
            for k, v in pairs:
                if 0 <= k <= 0xFFFF:
                    widths[k] = round_half_up(v) if number(v) is not None else 0
                    times[k] = times.get(k, 0) + 1
        return {k: v for k, v in widths.items() if times[k] == 1}
    widths = qpdf.resolve(d.get("/Widths"))
    first = number(qpdf.resolve(d.get("/FirstChar")))
    last = number(qpdf.resolve(d.get("/LastChar")))
    if not isinstance(widths, list) or first is None or last is None:
        return None
    first, last = int(first), int(last)
    if last < first:
        return None
    scale = None
    if ftype == "Type3":
        matrix = qpdf.resolve(d.get("/FontMatrix"))
        a = number(qpdf.resolve(matrix[0])) if isinstance(matrix, list) and matrix else None
        if a is None:
            return None
        scale = a * 1000
    out = {}
    for code in range(max(first, 0), min(last, 255) + 1):
        i = code - first
        w = number(qpdf.resolve(widths[i])) if i < len(widths) else None
        if w is None:
            w = 0
        out[code] = int(w * scale + 0.5) if scale is not None else round_half_up(w)
    return out


def check_glyphs(binary, path, rows, qpdf, known, name, problems, differing, kinds):
    """WIDTH against the dictionaries, ADVANCE against WIDTH for built-in programs. Fonts with
    a known difference are checked too, to see whether it still holds, but not failed."""
    checked = set()
    pages = []
    for r in rows:
        if r["page"] not in pages:
            pages.append(r["page"])
    for page in pages[:GLYPH_PAGES]:
        rc, out, err = run_corran(binary, ["glyphs", path, str(page)])
        if rc != 0:
            problems.append(f"glyphs page {page} failed: {err}")
            continue
        refs = {r["path"]: r for r in rows if r["page"] == page}
        per_font = {}
        for line in out.split("\n"):
            f = line.split("\t")
            if len(f) != 6:
                continue
            per_font.setdefault(f[0], []).append(f)
        for fpath, lines in per_font.items():
            row = refs.get(fpath)
            if row is None or row["ref"] == "direct" or row["status"] != "ok" or row["ref"] in checked:
                continue
            checked.add(row["ref"])
            d = qpdf.font(row["ref"])
            if not isinstance(d, dict):
                continue
            expected = expected_widths(qpdf, d, row["type"])
            if expected is None:
                continue
            kinds.append("CID" if row["type"].startswith("Type0/") else "Type 3" if row["type"] == "Type3" else "simple")
            by_code = {int(f[1]): f for f in lines}
            found = []
            good = counted = 0
            for code, w in sorted(expected.items()):
                f = by_code.get(code)
                if f is None:
                    found.append(f"{row['ref']} code {code}: not listed by glyphs")
                    break
                if int(f[4]) != w:
                    found.append(f"{row['ref']} code {code}: WIDTH {f[4]} != {w}")
                    break
                # .notdef is no glyph of the design: codes that reach it are not counted.
                if w != 0 and f[3] != "-" and f[2] != "0":
                    counted += 1
                    good += abs(int(f[3]) - w) <= 1
            simple = row["type"] in ("Type1", "MMType1", "TrueType")
            if simple and row["program"].startswith("builtin:") and counted and good < 0.99 * counted:
                found.append(f"{row['ref']} ({row['name']}, {row['program']}): ADVANCE matches Widths on "
                             f"{good} of {counted} codes")
            if found:
                differing.add(row["ref"])
                if (name, row["ref"]) not in known:
                    problems += found


def check(binary, path, known):
    name = os.path.basename(path)
    ref_fonts = pdffonts(path)
    if ref_fonts is None:
        return "skip", [], [], []
    rc, _, _ = run_corran(binary, ["info", path])
    if rc != 0:
        return "skip", [], [], []
    rows, err = corran_fonts(binary, path)
    if rows is None:
        return "fail", [f"{name}: corran fonts failed: {err}"], [], []
    by_ref = {}
    for r in rows:
        by_ref.setdefault(r["ref"], []).append(r)

    problems, notes = [], []
    differing = set()  # refs with a difference, known or not
    for pf in ref_fonts:
        key = (name, pf["ref"])
        candidates = by_ref.get(pf["ref"], [])
        if pf["ref"] == "direct":
            candidates = [r for r in candidates if r["name"] == pf["name"]]
        issues = []
        if not candidates:
            issues.append("not listed")
        else:
            r = candidates[0]
            if r["name"] != pf["name"]:
                issues.append(f"name {r['name']!r} != {pf['name']!r}")
            if r["emb"] != pf["emb"]:
                issues.append(f"emb {r['emb']} != {pf['emb']}")
            if r["uni"] != pf["uni"]:
                issues.append(f"uni {r['uni']} != {pf['uni']}")
            if not type_family_matches(r["type"], pf["type"]):
                issues.append(f"type {r['type']} vs {pf['type']}")
            if r["type"].startswith("Type0/") and not encoding_matches(r["enc"], pf["enc"]):
                issues.append(f"encoding {r['enc']} vs {pf['enc']}")
            if r["status"] != "ok":
                issues.append(r["status"])
        if issues:
            differing.add(pf["ref"])
            text = f"{name} {pf['ref']} {pf['name']}: " + "; ".join(issues)
            if key in known:
                notes.append(f"known difference ({known[key]}): {text}")
            else:
                problems.append(text)
            differing.add(pf["ref"])

    language = SYSTEM_CID_FONTS.get(name)
    for r in rows:
        if language and r["type"].startswith("Type0/") and r["emb"] == "no":
            if not r["program"].startswith("system:") or language not in font_languages(r["program"]):
                problems.append(f"{name} {r['ref']} {r['name']}: program {r['program']} does not cover {language}")

    glyph_problems = []
    kinds = []
    check_glyphs(binary, path, rows, QpdfObjects(path), known, name, glyph_problems, differing, kinds)
    problems += [f"{name} glyphs: {p}" for p in glyph_problems]
    for (kname, kref), reason in known.items():
        if kname == name and kref not in differing:
            notes.append(f"{name} {kref}: matches now; its known difference ({reason}) may go")
    return ("fail" if problems else "ok"), problems, notes, kinds


def main():
    binary, corpus = sys.argv[1], sys.argv[2]
    known = load_known()
    files = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.endswith(".pdf"))
    failed = checked = 0
    compared = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for path, (status, problems, notes, kinds) in zip(files, pool.map(lambda p: check(binary, p, known), files)):
            for k in kinds:
                compared[k] = compared.get(k, 0) + 1
            for n in notes:
                print(n)
            if status == "skip":
                continue
            checked += 1
            if problems:
                failed += 1
                for p in problems:
                    print("FAIL " + p)
    print(f"{checked} files compared, {failed} with differences; widths compared for "
          + ", ".join(f"{n} {k}" for k, n in sorted(compared.items())) + " fonts")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
