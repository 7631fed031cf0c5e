"""Seeded byte damage to the corpus files, read by corran and by two independent readers.

For every corpus file whose data holds "startxref" once, three copies are made, each with 20
bytes XORed: random.Random("flip20:NAME:K") picks the positions with sample() and then, for
each position in turn, a value with randrange(1, 256). A copy that pdfinfo reads (it prints a
page count) and that qpdf --show-npages reads (exit 0 or 3 with a count) must open in
`corran info`, with pdfinfo's page count. The manifest's password is given to all three.
"""
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus_manifest  # noqa: E402

COPIES = 3
FLIPS = 20

# Copies that the peers read and corran cannot yet, with the reason. They are reported, not
# failed; one that matches again is reported too, so that it can leave the list.
KNOWN = {
    "107-rc4-128-passwordsample-128bit.flip1.pdf":
        "the header of the encryption dictionary is damaged (11 0 \\x0cbj) and the table too: the file "
        "cannot be decrypted; the peers open it as if it were not encrypted",
    "127-filter-asciihex-xobject-image.flip2.pdf":
        "the Pages root lost its Count and Kids keys; pdfinfo takes a page found elsewhere, qpdf finds 0 pages",
    "205-inline-img-image-mono-inline.flip0.pdf":
        "a string lost its closing parenthesis and runs over the Pages root, which the table (damaged "
        "too) would have reached; the scan reads tokens, not lines",
}


def damaged(name, data, k):
    rng = random.Random(f"flip20:{name}:{k}")
    out = bytearray(data)
    for pos in rng.sample(range(len(out)), FLIPS):
        out[pos] ^= rng.randrange(1, 256)
    return bytes(out)


def run(args):
    try:
        r = subprocess.run(args, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None, "", "timed out"
    return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")


def pdfinfo_pages(path, pw):
    rc, out, _ = run(["pdfinfo", "-upw", pw, path] if pw else ["pdfinfo", path])
    if rc != 0:
        return None
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return line.split(":", 1)[1].strip()
    return None


def qpdf_reads(path, pw):
    rc, out, _ = run(["qpdf", "--password=" + pw, "--show-npages", path])
    return rc in (0, 3) and out.strip().isdigit()


def check(binary, path, pw):
    name = os.path.basename(path)
    want = pdfinfo_pages(path, pw)
    if want is None or not qpdf_reads(path, pw):
        return "skip", ""
    rc, out, err = run([binary, "info", path, "--password", pw])
    # The engine reads the standard security handler of revisions 2 to 4 only.
    if rc != 0 and "unsupported encryption" in err:
        return "skip", ""
    if rc != 0:
        problem = "corran info failed: " + (err.strip().splitlines() or ["status %s" % rc])[-1]
    else:
        got = next((l.split(": ", 1)[1] for l in out.splitlines() if l.startswith("pages: ")), None)
        if got == want:
            if name in KNOWN:
                return "ok", f"{name}: matches now; remove it from KNOWN"
            return "ok", ""
        problem = f"pages {got} != {want}"
    if name in KNOWN:
        return "known", f"{name}: known difference ({KNOWN[name]}): {problem}"
    return "fail", f"{name}: {problem}"


def main():
    binary, corpus = sys.argv[1], sys.argv[2]
    jobs = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, pw, _, _ in corpus_manifest.rows(corpus):
            if pw is None:
                continue  # encrypted with a password nobody knows
            with open(os.path.join(corpus, name), "rb") as f:
                data = f.read()
            if data.count(b"startxref") != 1:
                continue
            for k in range(COPIES):
                path = os.path.join(tmp, f"{name[:-4]}.flip{k}.pdf")
                with open(path, "wb") as f:
                    f.write(damaged(name, data, k))
                jobs.append((path, pw))
        counts = {"ok": 0, "skip": 0, "known": 0, "fail": 0}
        messages = []
        workers = max(1, min(4, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            for status, message in pool.map(lambda j: check(binary, *j), jobs):
                counts[status] += 1
                if message:
                    messages.append(message)
    for m in sorted(messages):
        print(m)
    print(f"{len(jobs)} copies: {counts['ok']} opened with pdfinfo's page count, {counts['skip']} not read by "
          f"both peers (or with unsupported encryption), {counts['known']} known differences, {counts['fail']} failed")
    return 1 if counts["fail"] else 0


if __name__ == "__main__":
    sys.exit(main())
