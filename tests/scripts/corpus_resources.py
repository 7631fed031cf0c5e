#!/usr/bin/env python3
"""Form XObjects and tiling patterns of the corpus, taken by `corran form` and `corran pattern`,
compared with qpdf's reading of the same objects.

Every stream object whose Subtype is Form, or whose PatternType is 1, in the files that qpdf
reads (with the user password the manifest gives): BBox (normalised) and Matrix as qpdf's JSON
gives them, Resources and OC present or not, and the content length equal to the length of
`qpdf --show-object=N --filtered-stream-data`. A tiling pattern's PaintType, XStep and YStep
likewise.

Usage: corpus_resources.py CORRAN CORPUS_DIR
"""

import base64
import concurrent.futures
import json
import math
import os
import re
import subprocess
import sys

import corpus_manifest

IDENTITY = [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace").strip()


def manifest(corpus):
    """(file name, user password) for every file whose password is known."""
    return [(name, pw) for name, pw, _, _ in corpus_manifest.rows(corpus) if pw is not None]


class Objects:
    """qpdf's JSON objects of one file, with references followed."""

    def __init__(self, objects):
        self.objects = objects

    def resolve(self, v, depth=0):
        if isinstance(v, str) and re.fullmatch(r"\d+ \d+ R", v) and depth < 32:
            o = self.objects.get("obj:" + v)
            if o is None:
                return None
            return self.resolve(o.get("value", o.get("stream", {}).get("dict")), depth + 1)
        return v

    def numbers(self, v, n):
        """The first n elements as finite numbers, or None (the engine's lenient reading)."""
        a = self.resolve(v)
        if not isinstance(a, list) or len(a) < n:
            return None
        out = []
        for e in a[:n]:
            e = self.resolve(e)
            if isinstance(e, bool) or not isinstance(e, (int, float)) or not math.isfinite(e):
                return None
            out.append(float(e))
        return out

    def rect(self, v):
        r = self.numbers(v, 4)
        if r is None:
            return [0.0, 0.0, 0.0, 0.0]
        return [min(r[0], r[2]), min(r[1], r[3]), max(r[0], r[2]), max(r[1], r[3])]

    def matrix(self, v):
        return self.numbers(v, 6) or IDENTITY


def load_objects(path, pw):
    """qpdf's objects of a file, with the decoded data of every stream inline when qpdf can
    write it so (one run per file instead of one per object); None when qpdf cannot read the
    file."""
    for inline in (True, False):
        args = ["qpdf", "--json", "--json-key=qpdf", "--password=" + pw, path]
        rc, out, err = run(args + (["--json-stream-data=inline"] if inline else []))
        try:
            objs = Objects(json.loads(out)["qpdf"][1])
        except (ValueError, KeyError, IndexError):
            continue
        objs.inline = inline
        # Streams whose length qpdf recovered in a damaged file, by object number.
        objs.recovered = {int(n) for n in re.findall(r"\(object (\d+) \d+, offset \d+\): recovered stream length", err)}
        return objs
    return None


def corran_values(corran, command, path, num, pw):
    args = [corran, command, path, str(num)] + (["--password", pw] if pw else [])
    rc, out, err = run(args)
    if rc != 0:
        return None, err
    values = {}
    for line in out.decode("ascii", "replace").splitlines():
        key, _, rest = line.partition(" ")
        values[key] = rest
    return values, ""


def close(text, want):
    try:
        got = [float(t) for t in text.split()]
    except ValueError:
        return False
    return len(got) == len(want) and all(math.isclose(g, w, rel_tol=1e-9, abs_tol=1e-9) for g, w in zip(got, want))


def filtered_lengths(path, objs, num, gen, pw):
    """The lengths the content may have: qpdf's, and where qpdf had to recover the stream's
    length in a damaged file, also without the end-of-line before "endstream" (which the
    engine's recovery leaves out)."""
    stream = objs.objects["obj:%d %d R" % (num, gen)]["stream"] if objs.inline else {}
    if "data" in stream and "/Filter" not in stream.get("dict", {}):
        out = base64.b64decode(stream["data"])
    else:
        rc, out, err = run(["qpdf", "--password=" + pw, "--show-object=%d" % num, "--filtered-stream-data", path])
        if rc not in (0, 3):
            return None
    lengths = {len(out)}
    if num in objs.recovered:
        for eol in (b"\r\n", b"\n", b"\r"):
            if out.endswith(eol):
                lengths.add(len(out) - len(eol))
                break
    return lengths


def check_form(corran, path, pw, objs, num, gen, d):
    got, err = corran_values(corran, "form", path, num, pw)
    if got is None:
        return [f"corran form failed: {err}"]
    problems = []
    if not close(got.get("bbox", ""), objs.rect(d.get("/BBox"))):
        problems.append(f"bbox {got.get('bbox')} != {objs.rect(d.get('/BBox'))}")
    if not close(got.get("matrix", ""), objs.matrix(d.get("/Matrix"))):
        problems.append(f"matrix {got.get('matrix')} != {objs.matrix(d.get('/Matrix'))}")
    want_res = "yes" if "/Resources" in d else "no"
    if got.get("resources") != want_res:
        problems.append(f"resources {got.get('resources')} != {want_res}")
    want_oc = "yes" if objs.resolve(d.get("/OC")) is not None else "no"
    if got.get("oc") != want_oc:
        problems.append(f"oc {got.get('oc')} != {want_oc}")
    lengths = filtered_lengths(path, objs, num, gen, pw)
    if lengths is None:
        problems.append("qpdf cannot decode the content")
    elif got.get("content") not in {str(n) for n in lengths}:
        problems.append(f"content {got.get('content')} not in {sorted(lengths)}")
    return problems


def check_pattern(corran, path, pw, objs, num, d):
    got, err = corran_values(corran, "pattern", path, num, pw)
    if got is None:
        return [f"corran pattern failed: {err}"]
    problems = []
    paint = objs.resolve(d.get("/PaintType"))
    want = {"uncoloured": "1" if paint == 2 else "0"}
    for key, entry in (("xstep", "/XStep"), ("ystep", "/YStep")):
        v = objs.resolve(d.get(entry))
        ok = isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)
        if not close(got.get(key, ""), [float(v) if ok else 0.0]):
            problems.append(f"{key} {got.get(key)} != {v}")
    if got.get("uncoloured") != want["uncoloured"]:
        problems.append(f"uncoloured {got.get('uncoloured')} != {want['uncoloured']}")
    if not close(got.get("bbox", ""), objs.rect(d.get("/BBox"))):
        problems.append(f"bbox {got.get('bbox')} != {objs.rect(d.get('/BBox'))}")
    if not close(got.get("matrix", ""), objs.matrix(d.get("/Matrix"))):
        problems.append(f"matrix {got.get('matrix')} != {objs.matrix(d.get('/Matrix'))}")
    return problems


def check_file(corran, corpus, name, pw):
    path = os.path.join(corpus, name)
    objs = load_objects(path, pw)
    if objs is None:
        return {}, []
    counts = {"form": 0, "pattern": 0}
    failures = []
    for key, o in objs.objects.items():
        m = re.fullmatch(r"obj:(\d+) (\d+) R", key)
        if not m or "stream" not in o:
            continue
        num = int(m.group(1))
        d = o["stream"].get("dict", {})
        if objs.resolve(d.get("/Subtype")) == "/Form":
            kind, problems = "form", check_form(corran, path, pw, objs, num, int(m.group(2)), d)
        elif objs.resolve(d.get("/PatternType")) == 1:
            kind, problems = "pattern", check_pattern(corran, path, pw, objs, num, d)
        else:
            continue
        counts[kind] += 1
        failures += [f"{name} {kind} {num}: {p}" for p in problems]
    return counts, failures


def main():
    corran, corpus = sys.argv[1], sys.argv[2]
    totals = {"form": 0, "pattern": 0}
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        jobs = [pool.submit(check_file, corran, corpus, name, pw) for name, pw in manifest(corpus)]
        for job in jobs:
            counts, problems = job.result()
            for k, v in counts.items():
                totals[k] += v
            failures += problems
    for f in failures:
        print(f)
    print(f"{totals['form']} forms and {totals['pattern']} tiling patterns compared, {len(failures)} differences")
    return 1 if failures or not totals["form"] else 0


if __name__ == "__main__":
    sys.exit(main())
