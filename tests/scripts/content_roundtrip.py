#!/usr/bin/env python3
"""`corran content FILE PAGE --roundtrip` over the first three pages of every corpus file.

A page that interprets without error (plain `corran content` exits 0) must report
"roundtrip: same" and exit 0; any page may report an error, never a crash, a sanitizer report
or a run beyond the hang guard.

Usage: content_roundtrip.py CORRAN CORPUS_DIR
"""

import concurrent.futures
import os
import subprocess
import sys
import time

import corpus_manifest

PAGES = 3
GUARD = 60


def run(args):
    try:
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=GUARD)
    except subprocess.TimeoutExpired:
        return None, "", "no end within %d s" % GUARD
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("utf-8", "replace")


def page_job(corran, corpus, name, pw, page):
    path = os.path.join(corpus, name)
    base = [corran, "content", path, str(page)] + (["--password", pw] if pw else [])
    start = time.time()
    rc, out, err = run(base + ["--roundtrip"])
    ms = int((time.time() - start) * 1000)
    r = dict(name=name, page=page, rc=rc, out=out.strip(), err=err, ms=ms, plain=None)
    if rc != 0:
        r["plain"], _, _ = run(base)
    return r


def main():
    corran, corpus = sys.argv[1:3]
    jobs = corpus_manifest.page_jobs(corpus, PAGES)
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 2)) as pool:
        results = list(pool.map(lambda j: page_job(corran, corpus, *j), jobs))

    failures = []
    same = errors = 0
    for r in results:
        where = "%s page %d" % (r["name"], r["page"])
        if r["rc"] is None:
            failures.append("%s: %s" % (where, r["err"]))
        elif "Sanitizer" in r["err"] or "runtime error" in r["err"]:
            failures.append("%s: sanitizer report\n%s" % (where, r["err"][-3000:]))
        elif r["rc"] == 0 and r["out"] == "roundtrip: same":
            same += 1
        elif r["rc"] == 1 and r["plain"] != 0:
            errors += 1  # the page itself does not interpret (or open)
        else:
            failures.append("%s: exit %s: %s %s" % (where, r["rc"], r["out"][:500], r["err"].strip()[-500:]))
    slow = sorted(results, key=lambda r: -r["ms"])[:3]
    print("%d pages: %d same, %d do not interpret; slowest: %s" % (
        len(results), same, errors, ", ".join("%s:%d %d ms" % (r["name"][:24], r["page"], r["ms"]) for r in slow)))
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
