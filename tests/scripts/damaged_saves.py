"""Damaged copies of the corpus through resave, rewrite and merge.

For every corpus file whose password is known and whose data holds "startxref" once: the
copies corpus_flips.py makes (20 bytes XORed at seeded places) and one copy cut at 60 % of its
length. For each copy that `corran info` opens, with N pages:
- each of resave, rewrite and `merge OUT COPY` exits 0 with N pages written (a Count the tree
  does not fill is said with a warning and written as the pages it holds), or 3 naming what it
  left out ("cannot be loaded", "stored as null"), or fails (non-zero, no output file);
- a merge that warns that it writes references as null exits 3 and lists the objects;
- no failure is reported under the output's path when it is the input's page tree that failed.

Every run of corran on the sanitizer build costs most of a second of CPU, and a copy takes up to
seven: by default a fifth of the corpus is checked, the files chosen by a stable hash of their
names, together with the files whose copies once showed a fault (REGRESSIONS).
DAMAGED_SAVES_ALL=1 checks every file; DAMAGED_SAVES_COPIES sets how many flipped copies per file
(default 1; corpus_flips.py makes 3).
"""
import concurrent.futures
import os
import re
import resource
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus_manifest  # noqa: E402
from corpus_flips import damaged  # noqa: E402

COPIES = int(os.environ.get("DAMAGED_SAVES_COPIES", "1"))
EVERY_FILE = os.environ.get("DAMAGED_SAVES_ALL", "") == "1"
SHARE = 5
CUT = 0.6

# Files whose damaged copies showed a fault that was mended: always checked.
REGRESSIONS = {
    # Flipped copy 0: rows of the table lead to the wrong object, the Pages root's row has
    # generation 30000; the save wrote an object as null and a file that did not open.
    "208-inline-img-6-1-10-t01-fail-a.pdf",
}


def chosen(name):
    return EVERY_FILE or name in REGRESSIONS or zlib.crc32(name.encode()) % SHARE == 0

# Copies whose outcome is known to be wrong, with the reason. They are reported, not failed.
KNOWN = {}


def run(args):
    try:
        r = subprocess.run(args, capture_output=True, timeout=300)
    except subprocess.TimeoutExpired:
        return None, "", "timed out"
    return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")


def info_pages(binary, path, pw):
    rc, out, _ = run([binary, "info", path, "--password", pw])
    if rc != 0:
        return None
    m = re.search(r"^pages: (\d+)$", out, re.M)
    return int(m.group(1)) if m else None


def check(binary, path, pw, tmp):
    """(counts by outcome, problems) for one copy."""
    name = os.path.basename(path)
    want = info_pages(binary, path, pw)
    if want is None:
        return {"skip": 1}, []
    stats, problems = {}, []
    stem = os.path.join(tmp, name[:-4])
    for command in ("resave", "rewrite", "merge"):
        out = f"{stem}.{command}.pdf"
        args = [binary, "merge", out, "--password", pw, path] if command == "merge" else \
            [binary, command, path, out, "--password", pw]
        rc, _, err = run(args)
        where = f"{name}: {command}"
        if rc is None:
            problems.append(f"{where}: timed out")
            continue
        if rc in (0, 3):
            got = info_pages(binary, out, pw) if os.path.exists(out) else None
            if got is None:
                problems.append(f"{where}: exit {rc} but the output does not open")
            elif rc == 0 and got < want and "its Count claims" not in err:
                problems.append(f"{where}: exit 0 with {got} of the {want} pages info counts")
            elif rc == 3 and not any(said in err for said in ("cannot be loaded", "stored as null", "end cannot be told")):
                problems.append(f"{where}: exit 3 naming nothing: {err.strip()[-200:]}")
            if command == "merge" and "references to it are written as null" in err and \
                    (rc != 3 or "stored as null" not in err):
                problems.append(f"{where}: writes objects as null without listing them")
            key = f"{command} {rc}" + (" fewer (Count claims more)" if rc == 0 and got is not None and got < want
                                       else "")
            stats[key] = stats.get(key, 0) + 1
        else:
            stats[f"{command} failed"] = stats.get(f"{command} failed", 0) + 1
            if os.path.exists(out):
                problems.append(f"{where}: failed (exit {rc}) and left an output file")
            if command != "merge" and re.search(r"^corran: " + re.escape(out) + r": Syntax Error: .*(Pages|page tree)",
                                                err, re.M):
                problems.append(f"{where}: names the output for the input's page tree: {err.strip()[-200:]}")
        if os.path.exists(out):
            os.remove(out)
    return stats, problems


def main():
    binary, corpus = sys.argv[1], sys.argv[2]
    totals, problems = {}, []
    with tempfile.TemporaryDirectory() as tmp:
        jobs = []
        for name, pw, _, _ in corpus_manifest.rows(corpus):
            if pw is None or not chosen(name):
                continue
            with open(os.path.join(corpus, name), "rb") as f:
                data = f.read()
            if data.count(b"startxref") != 1:
                continue
            copies = [(f"{name[:-4]}.flip{k}.pdf", damaged(name, data, k)) for k in range(COPIES)]
            copies.append((f"{name[:-4]}.cut60.pdf", data[:int(len(data) * CUT)]))
            for copy, bytes_ in copies:
                path = os.path.join(tmp, copy)
                with open(path, "wb") as f:
                    f.write(bytes_)
                jobs.append((path, pw))
        workers = max(1, min(4, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            for stats, found in pool.map(lambda j: check(binary, j[0], j[1], tmp), jobs):
                for k, v in stats.items():
                    totals[k] = totals.get(k, 0) + v
                problems += found
    known = [p for p in problems if p.split(":", 1)[0] in KNOWN]
    problems = [p for p in problems if p not in known]
    for p in sorted(known):
        print("KNOWN", p, "--", KNOWN[p.split(":", 1)[0]])
    for p in sorted(problems):
        print("FAIL", p)
    files = len({os.path.basename(p).split(".")[0] for p, _ in jobs})
    print(f"{len(jobs)} copies of {files} files" + ("" if EVERY_FILE else " (DAMAGED_SAVES_ALL=1 checks every file)") +
          "; outcomes: " + ", ".join(f"{k}: {v}" for k, v in sorted(totals.items())))
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"CPU of the commands run: {used.ru_utime + used.ru_stime:.0f} s")
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
