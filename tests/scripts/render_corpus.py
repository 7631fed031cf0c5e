"""`corran render` on the first two pages of every corpus file at 72 dpi, against pdftoppm and
Ghostscript, compared with tools/pixdiff.

Each page gets a class from `corran content` (text: string nodes; shading: shade nodes or a
shading paint; error: the content stops with an error; else vector/image) and a verdict:
  crash / hang      the driver died, tripped a sanitizer or used more than 30 s of CPU time (always
                    a failure; CPU time, so that a loaded machine does not make a slow page a hang);
  refused           the driver refused the file with a message and exit 1 (not scored);
  unsettled         the peers disagree (MAD above 3) or one of them failed: not scored;
  blank-passes      an all-white page would pass too: not scored;
  pass / fail       within MAD 4 and a bad fraction of at most 0.01 of the closer peer, or not.
The report (TSV: file, page, class, exit, ms, MAD to pdftoppm, to gs, between the peers,
verdict) goes to RENDER_CORPUS_REPORT or render_corpus.tsv in the working folder. The run fails
on any crash or hang; when fewer than 90 % of the settled vector/image or shading pages, or 85 % of
the settled text pages, pass; and when a page of a sound file with Type 3 fonts (features
font-type3, qpdf check ok) ends with an error or is not scored as text.

Usage: render_corpus.py CORRAN PIXDIFF CORPUS
"""

import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus_manifest  # noqa: E402

PAGES_PER_FILE = 2
DPI = "72"
HANG = 30  # CPU seconds of a corran run
WALL = 300  # seconds of any run: a process that waits forever
SETTLED_MAD = 3.0
PASS_MAD = 4.0
PASS_BAD = 0.01
GATED = {"vector/image": 0.90, "shading": 0.90, "text": 0.85}


def run(args, timeout=WALL):
    start = time.time()
    try:
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, b"", b"", time.time() - start
    return p.returncode, p.stdout, p.stderr, time.time() - start


def pixdiff(tool, a, b):
    """(mad, bad) or None when the images cannot be compared."""
    if not (os.path.exists(a) and os.path.exists(b)):
        return None
    code, out, _, _ = run([tool, a, b])
    if code != 0:
        return None
    words = out.decode().split()
    try:
        return float(words[words.index("mad") + 1]), float(words[words.index("bad") + 1])
    except (ValueError, IndexError):
        return None


def page_class(corran, path, page, pw):
    args = [corran, "content", path, str(page)] + (["--password", pw] if pw else [])
    code, out, _, _ = run(args)
    if code != 0:
        return "error"
    text = shading = False
    for line in out.decode("utf-8", "replace").splitlines():
        word = line.lstrip()
        if word.startswith("string "):
            text = True
        elif word.startswith("shade ") or "shading(" in word:
            shading = True
    return "text" if text else "shading" if shading else "vector/image"


def white_like(path, out):
    """A white PPM of the same size as the PPM at path."""
    with open(path, "rb") as f:
        head = f.read(512)
    words = []
    for line in head.split(b"\n"):
        words += line.split(b"#")[0].split()
        if len(words) >= 3:
            break
    w, h = int(words[1]), int(words[2])
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + b"\xff" * (w * h * 3))


def one_page(corran, pixdiff_tool, corpus, name, pw, page):
    work = tempfile.mkdtemp()
    try:
        path = os.path.join(corpus, name)
        ours = os.path.join(work, "ours.ppm")
        args = ["prlimit", "--cpu=%d:%d" % (HANG, HANG + 5), corran, "render", path, str(page), ours, "--dpi", DPI]
        args += ["--password", pw] if pw else []
        code, _, err, took = run(args)
        if code in (-signal.SIGXCPU, -signal.SIGKILL):
            code = None
        err = err.decode("utf-8", "replace")
        poppler = os.path.join(work, "poppler")
        run(["pdftoppm", "-r", DPI, "-cropbox", "-hide-annotations", "-singlefile", "-f", str(page), "-l", str(page)]
            + (["-upw", pw] if pw else []) + [path, poppler])
        gs = os.path.join(work, "gs.ppm")
        run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r" + DPI, "-dUseCropBox",
             "-dShowAnnots=false", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-dFirstPage=%d" % page,
             "-dLastPage=%d" % page] + (["-sPDFPassword=" + pw] if pw else []) + ["-sOutputFile=" + gs, path])
        poppler += ".ppm"
        cls = page_class(corran, path, page, pw)

        to_poppler = pixdiff(pixdiff_tool, ours, poppler)
        to_gs = pixdiff(pixdiff_tool, ours, gs)
        peers = pixdiff(pixdiff_tool, poppler, gs)
        if code is None:
            verdict = "hang"
        elif "Sanitizer" in err or "runtime error" in err or code not in (0, 1, 3):
            verdict = "crash"
        elif code == 1:
            verdict = "refused"
        elif peers is None or peers[0] > SETTLED_MAD:
            verdict = "unsettled"
        else:
            candidates = [c for c in ((to_poppler, poppler), (to_gs, gs)) if c[0] is not None]
            if not candidates:
                verdict = "fail"
            else:
                (mad, bad), closer = min(candidates, key=lambda c: c[0][0])
                white = os.path.join(work, "white.ppm")
                white_like(closer, white)
                blank = pixdiff(pixdiff_tool, white, closer)
                if blank is not None and blank[0] <= PASS_MAD and blank[1] <= PASS_BAD:
                    verdict = "blank-passes"
                else:
                    verdict = "pass" if mad <= PASS_MAD and bad <= PASS_BAD else "fail"
        fmt = lambda d: "%.3f" % d[0] if d else "-"
        row = [name, str(page), cls, "-" if code is None else str(code), "%d" % (took * 1000), fmt(to_poppler),
               fmt(to_gs), fmt(peers), verdict]
        detail = err.strip()[-1500:] if verdict in ("crash", "hang") else ""
        return row, detail
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    corran, pixdiff_tool, corpus = sys.argv[1:4]
    jobs = corpus_manifest.page_jobs(corpus, PAGES_PER_FILE)
    qpdf_ok = {name for name, check in corpus_manifest.column(corpus, "qpdf_check").items() if check == "ok"}
    type3 = {name for name, _, features, _ in corpus_manifest.rows(corpus)
             if "font-type3" in features.split(",") and name in qpdf_ok}
    workers = max(2, os.cpu_count() or 2)
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(lambda j: one_page(corran, pixdiff_tool, corpus, *j), jobs))

    report = os.environ.get("RENDER_CORPUS_REPORT", os.path.abspath("render_corpus.tsv"))
    with open(report, "w", encoding="utf-8") as f:
        f.write("file\tpage\tclass\texit\tms\tmad_pdftoppm\tmad_gs\tmad_peers\tverdict\n")
        for row, _ in results:
            f.write("\t".join(row) + "\n")

    failures = []
    for row, detail in results:
        if row[8] in ("crash", "hang"):
            failures.append("%s page %s: %s\n%s" % (row[0], row[1], row[8], detail))
        elif row[0] in type3 and (row[3] != "0" or row[2] != "text"):
            failures.append("%s page %s: Type 3 page ends with exit %s, class %s" % (row[0], row[1], row[3], row[2]))
    summary = {}
    for row, _ in results:
        counts = summary.setdefault(row[2], {})
        counts[row[8]] = counts.get(row[8], 0) + 1
    for cls in sorted(summary):
        counts = summary[cls]
        scored = counts.get("pass", 0) + counts.get("fail", 0)
        share = counts.get("pass", 0) / scored if scored else 1.0
        print("%-13s %s  passing %.0f %% of %d settled" % (
            cls, " ".join("%s=%d" % kv for kv in sorted(counts.items())), share * 100, scored))
        if cls in GATED and share < GATED[cls]:
            failures.append("%s: %.0f %% of settled pages pass (need %.0f %%)" % (cls, share * 100, GATED[cls] * 100))
    print("report:", report)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
