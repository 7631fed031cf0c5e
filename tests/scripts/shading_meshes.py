#!/usr/bin/env python3
"""Mesh shadings (types 4 to 7) read by `corran shade --vertices`, compared with this script's
own reading of the shading streams.

  shading_meshes.py fixtures CORRAN SOURCE_DIR WORK_DIR
      Runs tests/fixtures/shading/make_meshes.py. Each file must mean what the generator says:
      this script reads the same triangles or patches from the stream (qpdf decodes it), and
      pdftoppm, Ghostscript and `corran render` paint the intended colours at the probe points.
      Then corran must give exactly the intended triangles (types 4, 5) or, for every patch,
      its corners and the midpoints of its halvings with their colours (types 6, 7).
  shading_meshes.py corpus CORRAN CORPUS_DIR
      Every shading of types 4 to 7 in the corpus files: corran's triangles (or patch points)
      equal this script's reading of `qpdf --show-object=N --filtered-stream-data`.

Reading: values are packed most significant bit first and each vertex (types 4, 5) or patch
(types 6, 7) ends on a byte; patch edge flags 1 to 3 take the first edge and two colours from
the previous patch; with a Function the value is its position in the Decode range, 0 to 1.
"""
import json
import math
import os
import re
import subprocess
import sys

import corpus_manifest

TOLERANCE = 2e-4       # corran prints four decimals
PROBE_TOLERANCE = 28   # of 255: renderers approximate patches and interpolate in fixed point


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace").strip()


# ---- this script's reading ----------------------------------------------------------------------

class Bits:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def left(self):
        return len(self.data) * 8 - self.pos

    def read(self, width):
        v = 0
        for _ in range(width):
            byte = self.data[self.pos >> 3] if (self.pos >> 3) < len(self.data) else 0
            v = (v << 1) | ((byte >> (7 - (self.pos & 7))) & 1)
            self.pos += 1
        return v

    def align(self):
        self.pos = (self.pos + 7) & ~7


class Shading:
    """The entries of a mesh shading dictionary that decide how its data reads."""

    def __init__(self, stype, coord_bits, comp_bits, flag_bits, decode, function, ncomp, per_row=0):
        self.type = stype
        self.coord_bits, self.comp_bits, self.flag_bits = coord_bits, comp_bits, flag_bits
        self.decode = list(decode)
        self.function = function
        self.count = 1 if function else ncomp
        self.per_row = per_row

    def d(self, i):
        return self.decode[i] if i < len(self.decode) else 0.0

    def point(self, bits):
        m = (1 << self.coord_bits) - 1
        x = self.d(0) + (self.d(1) - self.d(0)) * bits.read(self.coord_bits) / m
        y = self.d(2) + (self.d(3) - self.d(2)) * bits.read(self.coord_bits) / m
        return [x, y]

    def color(self, bits):
        m = (1 << self.comp_bits) - 1
        if self.function:
            return [bits.read(self.comp_bits) / m]
        return [self.d(4 + 2 * k) + (self.d(5 + 2 * k) - self.d(4 + 2 * k)) * bits.read(self.comp_bits) / m
                for k in range(self.count)]

    def vertex_bits(self):
        return 2 * self.coord_bits + self.count * self.comp_bits


def read_free_form(sh, data):
    """Type 4: triangles in the order the data makes them."""
    size = (sh.flag_bits + sh.vertex_bits() + 7) // 8
    triangles, pending, last = [], [], None
    for r in range(len(data) // size):
        bits = Bits(data[r * size:(r + 1) * size])
        flag = bits.read(sh.flag_bits)
        v = sh.point(bits) + sh.color(bits)
        if flag in (1, 2) and (last is None or pending):
            flag = 0
        if flag == 0:
            pending.append(v)
            if len(pending) == 3:
                triangles.append(pending)
                last, pending = pending, []
        elif flag == 1:
            last = [last[1], last[2], v]
            triangles.append(last)
        elif flag == 2:
            last = [last[0], last[2], v]
            triangles.append(last)
    return triangles


def read_lattice(sh, data):
    """Type 5: both triangles of every cell; the diagonal runs from (r, c) to (r + 1, c + 1)."""
    size = (sh.vertex_bits() + 7) // 8
    r = sh.per_row
    if r < 2:
        return []
    rows = len(data) // (size * r)
    verts = []
    for i in range(rows * r):
        bits = Bits(data[i * size:(i + 1) * size])
        verts.append(sh.point(bits) + sh.color(bits))
    triangles = []
    for row in range(rows - 1):
        for c in range(r - 1):
            i = row * r + c
            triangles.append([verts[i], verts[i + 1], verts[i + r + 1]])
            triangles.append([verts[i], verts[i + r + 1], verts[i + r]])
    return triangles


BOUNDARY = [(0, 0), (0, 1), (0, 2), (0, 3), (1, 3), (2, 3), (3, 3), (3, 2), (3, 1), (3, 0), (2, 0), (1, 0)]
INNER = [(1, 1), (1, 2), (2, 2), (2, 1)]
EDGE = {1: [3, 4, 5, 6], 2: [6, 7, 8, 9], 3: [9, 10, 11, 0]}
EDGE_COLORS = {1: [1, 2], 2: [2, 3], 3: [3, 0]}


def read_patches(sh, data):
    """Types 6 and 7: patches as {"points": p(i, j) at 4i + j (inner points only for type 7),
    "colors": [c00, c03, c33, c30]}."""
    tensor = sh.type == 7
    bits = Bits(data)
    patches, prev = [], None
    while bits.left() > 0:
        start = bits.pos
        flag = bits.read(sh.flag_bits)
        if flag > 3 or (flag and prev is None):
            break
        npoints = (12 if flag == 0 else 8) + (4 if tensor else 0)
        ncolors = 4 if flag == 0 else 2
        if len(data) * 8 - start < sh.flag_bits + npoints * 2 * sh.coord_bits + ncolors * sh.count * sh.comp_bits:
            break
        boundary, colors = [], []
        if flag:
            boundary = [prev["boundary"][k] for k in EDGE[flag]]
            colors = [prev["colors"][k] for k in EDGE_COLORS[flag]]
        while len(boundary) < 12:
            boundary.append(sh.point(bits))
        inner = [sh.point(bits) for _ in range(4)] if tensor else None
        while len(colors) < 4:
            colors.append(sh.color(bits))
        bits.align()
        points = [None] * 16
        for (i, j), p in zip(BOUNDARY, boundary):
            points[4 * i + j] = p
        if tensor:
            for (i, j), p in zip(INNER, inner):
                points[4 * i + j] = p
        prev = {"boundary": boundary, "colors": colors}
        patches.append({"points": points, "colors": colors})
    return patches


def bezier(p, t):
    s = 1 - t
    w = [s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t]
    return [sum(w[k] * p[k][c] for k in range(4)) for c in range(2)]


def surface(points, tensor, u, v):
    """The patch at (u, v): u moves along i of p(i, j), v along j."""
    P = lambda i, j: points[4 * i + j]
    if tensor:
        rows = [bezier([P(i, j) for j in range(4)], v) for i in range(4)]
        return bezier(rows, u)
    c1 = bezier([P(0, j) for j in range(4)], v)
    c2 = bezier([P(3, j) for j in range(4)], v)
    d1 = bezier([P(i, 0) for i in range(4)], u)
    d2 = bezier([P(i, 3) for i in range(4)], u)
    corners = [(1 - u) * (1 - v), (1 - u) * v, u * (1 - v), u * v]
    b = [corners[0] * P(0, 0)[c] + corners[1] * P(0, 3)[c] + corners[2] * P(3, 0)[c] + corners[3] * P(3, 3)[c]
         for c in range(2)]
    return [(1 - u) * c1[c] + u * c2[c] + (1 - v) * d1[c] + v * d2[c] - b[c] for c in range(2)]


def patch_points(patch, tensor):
    """The corners of the four quarters of a patch, with their colours: what a halving in each
    direction gives."""
    c00, c03, c33, c30 = patch["colors"]
    out = []
    for u in (0, 0.5, 1):
        for v in (0, 0.5, 1):
            col = [c00[k] * (1 - u) * (1 - v) + c03[k] * (1 - u) * v + c33[k] * u * v + c30[k] * u * (1 - v)
                   for k in range(len(c00))]
            out.append(surface(patch["points"], tensor, u, v) + col)
    return out


# ---- comparisons ----------------------------------------------------------------------------------

def near(a, b, tol=TOLERANCE):
    return len(a) == len(b) and all(abs(x - y) <= tol * max(1.0, abs(y)) for x, y in zip(a, b))


def corran_mesh(corran, path, num, pw=""):
    args = [corran, "shade", path, str(num), "--vertices"] + (["--password", pw] if pw else [])
    rc, out, err = run(args)
    if rc != 0:
        return None, err
    lines = out.decode("ascii").splitlines()
    head = dict(l.split(" ", 1) for l in lines[:5])
    verts = [[float(t) for t in l.split()] for l in lines[5:]]
    return {"head": head, "triangles": [verts[i:i + 3] for i in range(0, len(verts), 3)]}, ""


def same_triangles(got, want, ordered):
    if len(got) != len(want):
        return f"{len(got)} triangles, want {len(want)}"
    if ordered:
        for k, (g, w) in enumerate(zip(got, want)):
            if not all(near(a, b) for a, b in zip(g, w)):
                return f"triangle {k}: {g} != {w}"
        return ""
    unmatched = list(want)
    for g in got:
        hit = next((w for w in unmatched if all(near(a, b) for a, b in zip(g, w))), None)
        if hit is None:
            return f"triangle {g} not intended"
        unmatched.remove(hit)
    return ""


def same_patches(got, patches, tensor):
    if len(got) != 8 * len(patches):
        return f"{len(got)} triangles, want {8 * len(patches)} for {len(patches)} patches"
    for k, patch in enumerate(patches):
        verts = [v for t in got[8 * k:8 * k + 8] for v in t]
        want = patch_points(patch, tensor)
        for w in want:
            if not any(near(v, w) for v in verts):
                return f"patch {k}: no vertex at {w}"
        for v in verts:
            if not any(near(v, w) for w in want):
                return f"patch {k}: vertex {v} is no corner of a quarter"
    return ""


def compare(got, sh, reading):
    if sh.type in (4, 5):
        return same_triangles(got["triangles"], reading, ordered=sh.type == 4)
    return same_patches(got["triangles"], reading, sh.type == 7)


def read(sh, data):
    if sh.type == 4:
        return read_free_form(sh, data)
    if sh.type == 5:
        return read_lattice(sh, data)
    return read_patches(sh, data)


# ---- the shading entries, from qpdf's JSON -------------------------------------------------------

class Objects:
    def __init__(self, objects):
        self.objects = objects

    def resolve(self, v, depth=0):
        if isinstance(v, str) and re.fullmatch(r"\d+ \d+ R", v) and depth < 32:
            o = self.objects.get("obj:" + v, {})
            return self.resolve(o["value"] if "value" in o else o.get("stream", {}).get("dict"), depth + 1)
        return v

    def components(self, cs):
        cs = self.resolve(cs)
        simple = {"/DeviceGray": 1, "/G": 1, "/CalGray": 1, "/DeviceRGB": 3, "/RGB": 3, "/CalRGB": 3, "/Lab": 3,
                  "/DeviceCMYK": 4, "/CMYK": 4, "/Indexed": 1, "/I": 1, "/Separation": 1}
        if isinstance(cs, str):
            return simple.get(cs)
        if isinstance(cs, list) and cs:
            family = self.resolve(cs[0])
            if family == "/ICCBased":
                return self.resolve(self.resolve(cs[1]).get("/N"))
            if family == "/DeviceN":
                return len(self.resolve(cs[1]))
            return simple.get(family)
        return None

    def shading(self, d):
        num = lambda k: self.resolve(d.get(k)) or 0
        decode = [self.resolve(x) for x in (self.resolve(d.get("/Decode")) or [])]
        decode = [float(x) if isinstance(x, (int, float)) and not isinstance(x, bool) else 0.0 for x in decode]
        return Shading(num("/ShadingType"), num("/BitsPerCoordinate"), num("/BitsPerComponent"),
                       num("/BitsPerFlag") if num("/ShadingType") != 5 else 0, decode, "/Function" in d,
                       self.components(d.get("/ColorSpace")), num("/VerticesPerRow"))


def qpdf_objects(path, pw=""):
    rc, out, err = run(["qpdf", "--json", "--json-key=qpdf", "--password=" + pw, path])
    return Objects(json.loads(out)["qpdf"][1]) if out else None


def stream_data(path, num, pw=""):
    rc, out, err = run(["qpdf", "--password=" + pw, "--show-object=%d" % num, "--filtered-stream-data", path])
    return out if rc in (0, 3) else None


def mesh_shadings(objs):
    """(number, dictionary) of every stream whose ShadingType is 4 to 7."""
    for key, o in objs.objects.items():
        m = re.fullmatch(r"obj:(\d+) (\d+) R", key)
        d = o.get("stream", {}).get("dict")
        if m and d and objs.resolve(d.get("/ShadingType")) in (4, 5, 6, 7):
            yield int(m.group(1)), d


def check_against_reading(corran, path, objs, num, d, pw=""):
    sh = objs.shading(d)
    data = stream_data(path, num, pw)
    if data is None:
        return "qpdf cannot decode the data"
    reading = read(sh, data)
    got, err = corran_mesh(corran, path, num, pw)
    if got is None:
        return f"corran shade failed: {err}"
    if int(got["head"]["type"]) != sh.type:
        return f"type {got['head']['type']} != {sh.type}"
    if int(got["head"]["components"]) != sh.count:
        return f"components {got['head']['components']} != {sh.count}"
    return compare(got, sh, reading)


# ---- fixtures ---------------------------------------------------------------------------------------

def ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        m = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(data, pos)
        fields.append(m.group(2))
        pos = m.end()
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:]


def render(path, work, who, corran=None):
    out = os.path.join(work, os.path.basename(path) + "." + who)
    if who == "corran":
        rc, _, err = run([corran, "render", path, "1", out + ".ppm", "--dpi", "72"])
        out += ".ppm"
    elif who == "pdftoppm":
        rc, _, err = run(["pdftoppm", "-r", "72", "-singlefile", path, out])
        out += ".ppm"
    else:
        rc, _, err = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r72",
                          "-sOutputFile=" + out + ".ppm", path])
        out += ".ppm"
    if rc != 0:
        raise RuntimeError(f"{who} failed on {path}: {err}")
    return ppm(out)


def probe_problems(path, info, work, corran):
    problems = []
    for who in ("pdftoppm", "gs", "corran"):
        w, h, pixels = render(path, work, who, corran)
        scale = w / info["page"]
        for x, y, rgb in info["probes"]:
            px, py = int(x * scale), int((info["page"] - y) * scale)
            got = list(pixels[3 * (py * w + px):3 * (py * w + px) + 3])
            if any(abs(g - e) > PROBE_TOLERANCE for g, e in zip(got, rgb)):
                problems.append(f"{who} paints {got} at ({x:.1f}, {y:.1f}), intended {rgb}")
    return problems


def fixtures(corran, source, work):
    run_gen = run([sys.executable, os.path.join(source, "tests/fixtures/shading/make_meshes.py"), work])
    if run_gen[0] != 0:
        print("generator failed:", run_gen[2])
        return 1
    with open(os.path.join(work, "meshes.json")) as f:
        meaning = json.load(f)
    failures = []
    for name, info in sorted(meaning.items()):
        path = os.path.join(work, name)
        objs = qpdf_objects(path)
        d = objs.resolve("%d 0 R" % info["object"])
        sh = objs.shading(d)
        reading = read(sh, stream_data(path, info["object"]))
        tensor = info["type"] == 7
        # The stream holds what the generator meant.
        if "triangles" in info:
            msg = same_triangles(reading, info["triangles"], ordered=info["type"] == 4)
        else:
            msg = "" if len(reading) == len(info["patches"]) else "patch count"
            for r, p in zip(reading, info["patches"]):
                want = patch_points(p, tensor)
                if not all(near(a, b, 1e-9) for a, b in zip(patch_points(r, tensor), want)):
                    msg = f"read {r} != intended {p}"
        if msg:
            failures.append(f"{name}: the data does not read as intended: {msg}")
        failures += [f"{name}: {p}" for p in probe_problems(path, info, work, corran)]
        # corran gives the intended mesh.
        got, err = corran_mesh(corran, path, info["object"])
        if got is None:
            failures.append(f"{name}: corran shade failed: {err}")
            continue
        if "triangles" in info:
            msg = same_triangles(got["triangles"], info["triangles"], ordered=info["type"] == 4)
        else:
            msg = same_patches(got["triangles"], info["patches"], tensor)
        if msg:
            failures.append(f"{name}: corran: {msg}")
    for f in failures:
        print(f)
    print(f"{len(meaning)} generated meshes, {len(failures)} problems")
    return 1 if failures else 0


def manifest(corpus):
    return [(name, pw) for name, pw, features, _ in corpus_manifest.rows(corpus)
            if pw is not None and re.search(r"shading-[4-7]", features)]


def corpus(corran, corpus_dir):
    failures, compared = [], 0
    for name, pw in manifest(corpus_dir):
        path = os.path.join(corpus_dir, name)
        objs = qpdf_objects(path, pw)
        if objs is None:
            continue
        for num, d in mesh_shadings(objs):
            compared += 1
            msg = check_against_reading(corran, path, objs, num, d, pw)
            if msg:
                failures.append(f"{name} {num}: {msg}")
    for f in failures:
        print(f)
    print(f"{compared} corpus mesh shadings compared, {len(failures)} differ")
    return 1 if failures or not compared else 0


def main():
    mode = sys.argv[1]
    if mode == "fixtures":
        return fixtures(sys.argv[2], sys.argv[3], sys.argv[4])
    if mode == "corpus":
        return corpus(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
