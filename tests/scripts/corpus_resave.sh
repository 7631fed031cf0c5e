#!/usr/bin/env bash
# Resaves every corpus file that qpdf --check accepts with "corran resave" and checks the new
# file with the independent readers: qpdf --check exits 0, pdfinfo says nothing on stderr and
# reports the same page count and page sizes, pdftotext gives the same text, pdfsig reads the
# same signatures. A resave of a source that qpdf reads with warnings that exits 3 naming only
# objects the source does not have (references that qpdf reads as null too) wrote the file whole
# and is checked the same way; one of a source that qpdf finds sound names nothing (such
# references are null to every reader) and exits 0. Encrypted files keep their passwords,
# revision and permissions. "Accepts" is qpdf's exit status 0; set RESAVE_ACCEPT=0,3 to take
# sources that qpdf reads with warnings as well.
set -euo pipefail
: "${CORRAN:?}"
CORPUS="${FOLIVANT_CORPUS_DIR:-${FOLIVANT_SOURCE_DIR:-.}/../shared/corpus}"
if [ ! -f "$CORPUS/MANIFEST.tsv" ]; then
  echo "no corpus at $CORPUS: nothing to resave"
  exit 0
fi
exec python3 - "$CORRAN" "$CORPUS" <<'PY'
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

corran, corpus = sys.argv[1], sys.argv[2]
ACCEPT = {int(c) for c in os.environ.get("RESAVE_ACCEPT", "0").split(",")}


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def password_of(note):
    """The user password the manifest gives for an encrypted file; None when it has none."""
    if not note.startswith("yes"):
        return ""
    m = re.search(r"user pw '([^']*)'", note)
    return m.group(1) if m else None


def page_sizes(path, pw):
    rc, out, err = run(["pdfinfo", "-upw", pw, "-f", "1", "-l", "100000", path])
    sizes = re.findall(r"^Page +\d+ size: +(.*)$", out, re.M)
    pages = re.search(r"^Pages: +(\d+)", out, re.M)
    return rc, (pages.group(1) if pages else None), sizes, err


def text_of(path, pw):
    rc, out, err = run(["pdftotext", "-upw", pw, "-enc", "UTF-8", path, "-"])
    return out if rc == 0 else None


def encryption_of(path, pw):
    rc, out, err = run(["qpdf", "--password=" + pw, "--show-encryption", path])
    return sorted(l.strip() for l in out.splitlines() if re.match(r"^(R|P) = ", l.strip()))


def signatures_of(path, pw):
    """(signature count, whether any signature's CMS blob does not parse) as pdfsig sees them.
    No certificate or revocation checks: they would go out to the network."""
    rc, out, err = run(["pdfsig", "-nocert", "-no-ocsp", "-upw", pw, path])
    return len(re.findall(r"^Signature #\d+:", out, re.M)), "couldn't be parsed as a CMS signature" in out + err


def named_are_absent(src, pw, err):
    """Whether exit 3 names only objects the source does not have: references that qpdf reads
    as null (a number no section of the table gives a row, say) are null in both files, and the
    resave says so."""
    lists = re.findall(r"written with objects that cannot be loaded stored as null: ([0-9, ]+)$", err, re.M)
    if len(lists) != 1 or "cannot be loaded (" in err or "page " in err:
        return False
    for num in lists[0].split(", "):
        rc, out, _ = run(["qpdf", "--password=" + pw, "--show-object=" + num, src])
        if rc != 0 or out.strip() != "null":
            return False
    return True


def check(name, note, workdir):
    src = os.path.join(corpus, name)
    pw = password_of(note)
    if pw is None:
        return "skip", "no known password"
    checked, _, _ = run(["qpdf", "--password=" + pw, "--check", src])
    if checked not in ACCEPT:
        return "skip", "qpdf --check does not accept the source (exit %d)" % checked
    out = os.path.join(workdir, name)
    args = [corran, "resave", src, out] + (["--password", pw] if pw else [])
    rc, _, err = run(args)
    if rc == 3 and checked != 0 and named_are_absent(src, pw, err):
        rc = 0
    if rc != 0:
        if "unsupported" in err:
            return "skip", "encryption the engine does not read: " + err.strip()
        return "fail", "resave failed: " + err.strip()
    problems = []
    rc, qout, qerr = run(["qpdf", "--password=" + pw, "--check", out])
    if rc != 0:
        problems.append("qpdf --check exit %d: %s" % (rc, (qout + qerr).strip().splitlines()[-3:]))
    rc, pages, sizes, err = page_sizes(out, pw)
    _, pages0, sizes0, err0 = page_sizes(src, pw)
    # A source that pdfinfo already complains about (no pages at all, say) may keep the
    # same complaint; anything else on stderr is a fault of the new file.
    if err.strip() and err.strip() != err0.strip():
        problems.append("pdfinfo stderr: " + err.strip()[:300])
    if pages != pages0:
        problems.append("pages %s, source %s" % (pages, pages0))
    elif sizes != sizes0:
        problems.append("page sizes differ")
    if text_of(out, pw) != text_of(src, pw):
        problems.append("text differs")
    # A signature's bytes come through whole (its byte range no longer matches after a full
    # rewrite, which is expected).
    with open(src, "rb") as f:
        signed = b"/Sig" in f.read()
    if signed:
        count0, broken0 = signatures_of(src, pw)
        count, broken = signatures_of(out, pw)
        if count != count0 or (broken and not broken0):
            problems.append("signatures: %d (unparsable: %s), source %d (unparsable: %s)" % (count, broken, count0,
                                                                                            broken0))
    if note.startswith("yes"):
        enc0, enc = encryption_of(src, pw), encryption_of(out, pw)
        if enc != enc0 or not enc:
            problems.append("encryption %s, source %s" % (enc, enc0))
    os.unlink(out)
    return ("fail", "; ".join(problems)) if problems else ("ok", "")


rows = []
with open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8") as f:
    header = f.readline().rstrip("\n").split("\t")
    for line in f:
        cols = dict(zip(header, line.rstrip("\n").split("\t")))
        rows.append((cols["file"], cols.get("encrypted", "no")))

failures = 0
counts = {"ok": 0, "skip": 0, "fail": 0}
with tempfile.TemporaryDirectory() as workdir:
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda r: (r[0],) + check(r[0], r[1], workdir), rows))
for name, status, detail in results:
    counts[status] += 1
    if status != "ok":
        print("%s %s: %s" % (status.upper(), name, detail))
print("resaved %d, skipped %d, failed %d" % (counts["ok"], counts["skip"], counts["fail"]))
sys.exit(1 if counts["fail"] else 0)
PY
