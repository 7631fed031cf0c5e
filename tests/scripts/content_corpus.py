#!/usr/bin/env python3
"""`corran content` over the first three pages of every corpus file, against independent readers.

For every page:
  * the run ends within the hang guard (60 s), with a tree (exit 0, maybe with warnings), an
    incomplete content (exit 3: the first stderr line is "corran: page N: MESSAGE", any others
    are warnings) or, for a file or page that does not open, exit 1 and a message; never a
    crash or a sanitizer report;
  * a page that pdftoppm renders without a message interprets whole;
  * on a page that interprets without error, the images of the tree (rows "image") agree with
    `pdfimages -list` (types image and stencil, sizes as a multiset).
Pages where a difference is expected are listed in content_corpus_exceptions.tsv with the
reason; a listed page that no longer differs is reported too, so the list stays true.

Usage: content_corpus.py CORRAN CORPUS_DIR EXCEPTIONS_TSV
"""

import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

import corpus_manifest

PAGES = 3
GUARD = 60
PEER_GUARD = 30  # a peer that takes longer (decompression bombs) counts as not clean


def run(args, timeout=300):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("utf-8", "replace")


def exceptions(path):
    """{(file, page): (kind, reason)}; kind is "error" or "images"."""
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, page, kind, reason = line.split("\t", 3)
            out[(name, int(page), kind)] = reason
    return out


IMAGE_ROW = re.compile(r"^\s*image (\d+) (\d+) ")


def page_job(corran, corpus, work, name, pw, page):
    path = os.path.join(corpus, name)
    args = [corran, "content", path, str(page)] + (["--password", pw] if pw else [])
    start = time.time()
    try:
        rc, out, err = run(args, timeout=GUARD)
    except subprocess.TimeoutExpired:
        return dict(name=name, page=page, rc=None, ms=GUARD * 1000, err="no end within %d s" % GUARD)
    ms = int((time.time() - start) * 1000)
    sanitizer = "Sanitizer" in err or "runtime error" in err
    lines = err.splitlines()
    # Exit 3 puts the page's line first; otherwise the outcome is what is not a warning.
    first = lines[0] if lines else ""
    extra = [l for l in lines[1:] if not l.startswith("corran: warning: ")]
    err = "\n".join(l for l in lines if not l.startswith("corran: warning: "))
    images = collections.Counter()
    for line in out.splitlines():
        m = IMAGE_ROW.match(line)
        if m:
            images[(int(m.group(1)), int(m.group(2)))] += 1
    # The peers, for the same page; a peer that does not finish is not clean.
    pwargs = ["-upw", pw] if pw else []
    try:
        prc, _, perr = run(["pdftoppm"] + pwargs + ["-r", "8", "-f", str(page), "-l", str(page), "-png", path,
                                                     os.path.join(work, "%s-%d" % (name, page))], timeout=PEER_GUARD)
    except subprocess.TimeoutExpired:
        prc, perr = None, "timeout"
    peer_clean = prc == 0 and not perr.strip()
    try:
        irc, iout, _ = run(["pdfimages"] + pwargs + ["-list", "-f", str(page), "-l", str(page), path],
                           timeout=PEER_GUARD)
    except subprocess.TimeoutExpired:
        irc, iout = None, ""
    peer_images = collections.Counter()
    for line in iout.splitlines()[2:]:
        cols = line.split()
        if len(cols) > 4 and cols[2] in ("image", "stencil"):
            peer_images[(int(cols[3]), int(cols[4]))] += 1
    return dict(name=name, page=page, rc=rc, ms=ms, err=err.strip()[:3000], first=first, extra=extra,
                sanitizer=sanitizer, images=images,
                peer_clean=peer_clean,
                peer_images=peer_images if irc == 0 else None)


def main():
    corran, corpus, exc_path = sys.argv[1:4]
    allowed = exceptions(exc_path)
    work = tempfile.mkdtemp()
    jobs = corpus_manifest.page_jobs(corpus, PAGES)

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        futures = [pool.submit(page_job, corran, corpus, work, *j) for j in jobs]
        for f in futures:
            results.append(f.result())

    failures = []
    used = set()
    clean = errors = unopened = 0
    for r in results:
        key = (r["name"], r["page"])
        where = "%s page %d" % key
        err = r["err"]
        if r["rc"] is None:
            failures.append("%s: %s" % (where, err))
            continue
        if r.get("sanitizer"):
            failures.append("%s: sanitizer report\n%s" % (where, err[-3000:]))
            continue
        if r["rc"] == 3:
            errors += 1
            prefix = "corran: page %d: " % r["page"]
            if not r["first"].startswith(prefix) or len(r["first"]) == len(prefix) or r["extra"]:
                failures.append("%s: exit 3 without the page's line first and warnings after it: %r" % (
                    where, [r["first"]] + r["extra"]))
            if r["peer_clean"]:
                if key + ("error",) in allowed:
                    used.add(key + ("error",))
                else:
                    failures.append("%s: pdftoppm renders it, our content is incomplete: %s" % (where, r["first"]))
            continue
        if r["rc"] == 1 and err.startswith("corran: ") and len(err) > len("corran: "):
            unopened += 1
            continue
        if r["rc"] != 0:
            failures.append("%s: exit %d: %s" % (where, r["rc"], err))
            continue
        clean += 1
        if r["peer_images"] is not None and r["images"] != r["peer_images"]:
            if key + ("images",) in allowed:
                used.add(key + ("images",))
            else:
                ours = sorted(r["images"].elements())
                theirs = sorted(r["peer_images"].elements())
                failures.append("%s: images %s, pdfimages %s" % (where, ours, theirs))
    for k in sorted(set(allowed) - used):
        failures.append("%s page %d: listed as %s but no longer differs" % k)

    slow = sorted(results, key=lambda r: -r["ms"])[:5]
    print("%d pages: %d interpret whole, %d are incomplete, %d do not open; slowest: %s" % (
        len(results), clean, errors, unopened, ", ".join("%s:%d %d ms" % (r["name"][:24], r["page"], r["ms"]) for r in slow)))
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
