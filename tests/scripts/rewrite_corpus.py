#!/usr/bin/env python3
"""`corran rewrite` over the corpus.

For every file that `qpdf --check` accepts (and whose password, if any, is known):
  * `corran rewrite IN OUT` exits 0, and OUT passes `qpdf --check` with the source's password
    and is encrypted when the source is;
  * on the first page that was rewritten (every one with --all-pages), `corran content OUT N`
    interprets without error, `pdftoppm -r 72 -cropbox -hide-annotations` renders OUT within
    MAD 0.5 and a bad-pixel fraction of 0.001 of the source (tools/pixdiff), and `pdftotext`
    gives the source's text once white space is removed.
A file that `corran resave` cannot save either is counted apart. Pages where a difference is
expected are listed in the exceptions file with the reason; a listed page that no longer differs
is reported too (only pages that were compared count: run --all-pages to check the whole list). `corran rewrite IN /dev/full` exits 1.

Usage: rewrite_corpus.py CORRAN PIXDIFF CORPUS_DIR EXCEPTIONS_TSV [--all-pages]
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import corpus_manifest

PAGES = 1
GUARD = 120
MAX_MAD = 0.5
MAX_BAD = 0.001
PAGE_LINE = re.compile(r"^page (\d+): (rewritten|kept: .*)$")


def run(args, timeout=GUARD):
    try:
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, b"", "no end within %d s" % timeout
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def exceptions(path):
    """{(file, page): reason}"""
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                name, page, reason = line.split("\t", 2)
                out[(name, int(page))] = reason
    return out


def qpdf_accepts(path, pw):
    rc, _, _ = run(["qpdf"] + (["--password=" + pw] if pw else []) + ["--check", path])
    return rc in (0, 3)  # 3: warnings only


def render(path, pw, page, stem):
    rc, _, err = run(["pdftoppm"] + (["-upw", pw] if pw else []) + ["-r", "72", "-cropbox", "-hide-annotations",
                                                                      "-f", str(page), "-l", str(page),
                                                                      "-singlefile", path, stem])
    return stem + ".ppm" if rc == 0 else None


def text(path, pw, page):
    rc, out, _ = run(["pdftotext"] + (["-upw", pw] if pw else []) + ["-f", str(page), "-l", str(page), path, "-"])
    return re.sub(rb"\s+", b"", out) if rc == 0 else None


def file_job(corran, pixdiff, corpus, work, name, pw, pages_limit):
    src = os.path.join(corpus, name)
    pwargs = ["--password", pw] if pw else []
    r = dict(name=name, problems=[], pages={}, ms=0)
    if not qpdf_accepts(src, pw):
        r["skipped"] = True
        return r
    out = os.path.join(work, name)
    start = time.time()
    rc, stdout, err = run([corran, "rewrite", src, out] + pwargs)
    r["ms"] = int((time.time() - start) * 1000)
    if "Sanitizer" in err or "runtime error" in err:
        r["problems"].append((0, "rewrite: sanitizer report\n" + err[-3000:]))
        return r
    if rc != 0:
        # A file the engine cannot open or save as it is gives no rewrite either.
        src_rc, _, _ = run([corran, "resave", src, out + ".resaved"] + pwargs)
        if src_rc != 0:
            r["unsaved"] = True
        else:
            r["problems"].append((0, "rewrite exit %s: %s" % (rc, err.strip()[-500:])))
        return r
    rewritten = []
    for line in stdout.decode("utf-8", "replace").splitlines():
        m = PAGE_LINE.match(line)
        if not m:
            r["problems"].append((0, "unexpected line %r" % line))
        elif m.group(2) == "rewritten":
            rewritten.append(int(m.group(1)))
    if not qpdf_accepts(out, pw):
        r["problems"].append((0, "qpdf --check refuses the rewritten file"))
        return r
    # An encrypted source stays encrypted, under the same password.
    src_encrypted = run(["qpdf", "--is-encrypted", src])[0] == 0
    if src_encrypted and run(["qpdf", "--is-encrypted", out])[0] != 0:
        r["problems"].append((0, "the rewritten file of an encrypted source is not encrypted"))
    for page in rewritten[:pages_limit]:
        prc, _, perr = run([corran, "content", out, str(page)] + pwargs)
        if prc != 0:
            r["problems"].append((page, "rewritten page does not interpret: %s" % perr.strip()[-300:]))
            continue
        a = render(src, pw, page, os.path.join(work, "%s-%d-a" % (name, page)))
        b = render(out, pw, page, os.path.join(work, "%s-%d-b" % (name, page)))
        if a and not b:
            r["problems"].append((page, "pdftoppm renders the source, not the rewritten page"))
        elif a and b:
            drc, dout, derr = run([pixdiff, b, a])
            m = re.search(rb"mad ([0-9.]+) bad ([0-9.]+)", dout)
            if drc != 0 or not m:
                r["problems"].append((page, "pixdiff exit %s: %s %s" % (drc, dout.decode().strip(), derr.strip())))
            else:
                mad, bad = float(m.group(1)), float(m.group(2))
                r["pages"][page] = (mad, bad)
                if mad > MAX_MAD or bad > MAX_BAD:
                    r["problems"].append((page, "render differs: mad %.4f bad %.6f" % (mad, bad)))
            for f in (a, b):
                if f and os.path.exists(f):
                    os.remove(f)
        ta, tb = text(src, pw, page), text(out, pw, page)
        if ta is not None and ta != tb:
            r["problems"].append((page, "pdftotext differs"))
    os.remove(out)
    return r


def full_device(corran, corpus, rows):
    for name, pw, _, _ in rows:
        if pw == "":
            rc, _, err = run([corran, "rewrite", os.path.join(corpus, name), "/dev/full"])
            if rc != 1 or not err.startswith("corran: "):
                return "rewrite to /dev/full: exit %s, %r" % (rc, err.strip()[:300])
            return None
    return None


def main():
    corran, pixdiff, corpus, exc_path = sys.argv[1:5]
    pages_limit = 1 << 30 if "--all-pages" in sys.argv[5:] else PAGES
    allowed = exceptions(exc_path)
    rows = corpus_manifest.rows(corpus)
    work = tempfile.mkdtemp()
    try:
        jobs = [(name, pw) for name, pw, _, _ in rows if pw is not None]
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 2)) as pool:
            results = list(pool.map(lambda j: file_job(corran, pixdiff, corpus, work, j[0], j[1], pages_limit), jobs))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    failures = []
    used = set()
    checked = skipped = unsaved = pages = 0
    for r in results:
        if r.get("skipped"):
            skipped += 1
            continue
        if r.get("unsaved"):
            unsaved += 1
            continue
        checked += 1
        pages += len(r["pages"])
        for page, what in r["problems"]:
            key = (r["name"], page)
            if key in allowed:
                used.add(key)
            else:
                failures.append("%s page %d: %s" % (r["name"], page, what))
    for k in sorted(set(allowed) - used):
        failures.append("%s page %d: listed but no longer differs" % k)
    problem = full_device(corran, corpus, rows)
    if problem:
        failures.append(problem)
    worst = sorted(((mad, bad, r["name"], p) for r in results for p, (mad, bad) in r["pages"].items()), reverse=True)[:3]
    slow = sorted(results, key=lambda r: -r["ms"])[:3]
    print("%d files rewritten and checked (%d pages compared), %d not accepted by qpdf, %d the engine does not "
          "resave; largest MAD: %s; slowest: %s"
          % (checked, pages, skipped, unsaved, ", ".join("%s:%d %.3f/%.5f" % (n[:24], p, m, b) for m, b, n, p in worst),
             ", ".join("%s %d ms" % (r["name"][:24], r["ms"]) for r in slow)))
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
