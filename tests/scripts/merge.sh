#!/usr/bin/env bash
# "corran merge" and "corran resave" from the outside: page order, sizes, rotation and text of
# merged files as pdfinfo and pdftotext see them, qpdf --check on every result, and the target
# left alone by every failure. With a corpus, three real files are merged by ranges too.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
CORPUS="${FOLIVANT_CORPUS_DIR:-$FOLIVANT_SOURCE_DIR/../shared/corpus}"
exec python3 - "$CORRAN" "$FOLIVANT_SOURCE_DIR/tests/fixtures/save" "$CORPUS" <<'PY'
import os
import re
import shutil
import subprocess
import sys
import tempfile

corran, fixtures, corpus = sys.argv[1:4]
failures = []


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL", what)


def fx(name):
    return os.path.join(fixtures, name)


def pages(path, pw=""):
    """(page count, [(size, rotation)], stderr) as pdfinfo reports them."""
    rc, out, err = run(["pdfinfo", "-upw", pw, "-f", "1", "-l", "100000", path])
    sizes = re.findall(r"^Page +\d+ size: +(.*?)(?: \(.*\))?$", out, re.M)
    rots = re.findall(r"^Page +\d+ rot: +(\d+)", out, re.M)
    count = re.search(r"^Pages: +(\d+)", out, re.M)
    return int(count.group(1)) if count else -1, list(zip(sizes, rots)), err


def page_text(path, n, pw=""):
    rc, out, _ = run(["pdftotext", "-upw", pw, "-f", str(n), "-l", str(n), "-enc", "UTF-8", path, "-"])
    return out


def valid(path, what):
    rc, out, err = run(["qpdf", "--check", path])
    check(rc == 0, "%s: qpdf --check exit %d %s" % (what, rc, (out + err).strip().splitlines()[-2:]))
    n, _, err = pages(path)
    check(not err.strip(), "%s: pdfinfo stderr %r" % (what, err.strip()[:200]))


def same_pages(out, sources, what):
    """sources: [(path, password, [page numbers from 1])] in the order they were merged."""
    expected = []
    for path, pw, numbers in sources:
        _, info, _ = pages(path, pw)
        expected += [(path, pw, n, info[n - 1]) for n in numbers]
    count, info, _ = pages(out)
    check(count == len(expected), "%s: %d pages, expected %d" % (what, count, len(expected)))
    for i, (path, pw, n, size) in enumerate(expected[:count]):
        check(info[i] == size, "%s: page %d is %s, source page %d of %s is %s" % (what, i + 1, info[i], n, path, size))
        check(page_text(out, i + 1) == page_text(path, n, pw),
              "%s: text of page %d differs from page %d of %s" % (what, i + 1, n, path))


work = tempfile.mkdtemp()
try:
    out = os.path.join(work, "merged.pdf")
    rc, _, err = run([corran, "merge", out, fx("letters.pdf") + "#2-3", fx("inherit.pdf"),
                      "--password", "user", fx("aes.pdf") + "#5-", "--password", "user", fx("rc4.pdf") + "#4-2"])
    check(rc == 0, "fixture merge failed: " + err)
    if rc == 0:
        valid(out, "fixture merge")
        same_pages(out, [(fx("letters.pdf"), "", [2, 3]), (fx("inherit.pdf"), "", [1, 2, 3]),
                         (fx("aes.pdf"), "user", [5]), (fx("rc4.pdf"), "user", [4, 3, 2])], "fixture merge")
        # The inherited rotation, box and font arrived with the pages.
        _, info, _ = pages(out)
        check([r for _, r in info[2:5]] == ["90", "90", "0"], "inherited rotation: %s" % info[2:5])
        check("inherit 2" in page_text(out, 4), "inherited resources: no text on page 4")

    # The password belongs to the source after it only.
    rc, _, err = run([corran, "merge", out, "--password", "user", fx("aes.pdf"), fx("rc4.pdf")])
    check(rc != 0 and "rc4.pdf" in err, "password reused for a later source: rc %d %s" % (rc, err))

    # Usage errors and failures leave an existing target as it was.
    target = os.path.join(work, "target.pdf")
    with open(target, "wb") as f:
        f.write(b"old target")
    listing = sorted(os.listdir(work))
    for args, what in (([corran, "merge", target], "no source"),
                       ([corran, "merge", target, fx("letters.pdf") + "#0-2"], "page 0"),
                       ([corran, "merge", target, os.path.join(work, "missing.pdf")], "missing source"),
                       ([corran, "merge", target, "--password", "wrong", fx("aes.pdf")], "wrong password"),
                       ([corran, "resave", fx("aes.pdf"), target], "no password")):
        rc, _, err = run(args)
        check(rc != 0 and err.startswith("corran: "), "%s: rc %d, stderr %r" % (what, rc, err))
        with open(target, "rb") as f:
            check(f.read() == b"old target", "%s: target changed" % what)
        check(sorted(os.listdir(work)) == listing, "%s: left %s" % (what, os.listdir(work)))

    # An object that does not load is written as null: the save finishes, names it, exits 3.
    nulled = os.path.join(work, "nulled.pdf")
    rc, _, err = run([corran, "resave", fx("broken-object.pdf"), nulled])
    check(rc == 3 and "stored as null: 15" in err, "object that does not load: rc %d, stderr %r" % (rc, err))
    check(os.path.exists(nulled) and subprocess.run(["qpdf", "--check", nulled], capture_output=True).returncode == 0,
          "object that does not load: output not written or not sound")

    rc, _, err = run([corran, "resave", fx("letters.pdf"), "/dev/full"])
    check(rc != 0, "resave to /dev/full succeeded")

    # Saving over the file that is read.
    own = os.path.join(work, "own.pdf")
    shutil.copy(fx("objstm.pdf"), own)
    rc, _, err = run([corran, "resave", own, own])
    check(rc == 0, "resave over itself: " + err)
    valid(own, "resave over itself")
    same_pages(own, [(fx("objstm.pdf"), "", [1, 2, 3, 4, 5])], "resave over itself")

    if os.path.isfile(os.path.join(corpus, "MANIFEST.tsv")):
        c = lambda name: os.path.join(corpus, name)
        sources = [(c("152-lzw-us-constitution.pdf"), "#3-5", [3, 4, 5]),
                   (c("011-cmap-identity-v-vertical.pdf"), "", [1, 2, 3]),
                   (c("213-mask-colorkey-form-filled-by-out.pdf"), "#2-", [2, 3])]
        if all(os.path.isfile(p) for p, _, _ in sources):
            out = os.path.join(work, "corpus.pdf")
            rc, _, err = run([corran, "merge", out] + [p + r for p, r, _ in sources])
            check(rc == 0, "corpus merge failed: " + err)
            if rc == 0:
                valid(out, "corpus merge")
                same_pages(out, [(p, "", n) for p, _, n in sources], "corpus merge")
            os.unlink(out)
    else:
        print("no corpus at %s: corpus merge skipped" % corpus)
finally:
    shutil.rmtree(work)

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
PY
