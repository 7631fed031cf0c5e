"""Compares `corran info` with pdfinfo over the corpus: pages, encryption and Title."""
import concurrent.futures
import os
import re
import subprocess
import sys

FIELD = re.compile(r"^[A-Z][A-Za-z ]*:\s")
CONTROL = re.compile(r"[\x00-\x1f]")

# Files that pdfinfo reads and corran cannot yet, with the reason. They are reported, not failed;
# one that matches again is reported too, so that it can leave the list.
KNOWN = {}


def pdfinfo(path):
    r = subprocess.run(["pdfinfo", "-enc", "UTF-8", path], capture_output=True, timeout=120)
    if r.returncode != 0:
        return None
    fields = {"_damaged": b"Syntax Error" in r.stderr}
    key = None
    for line in r.stdout.decode("utf-8", "replace").split("\n"):
        if FIELD.match(line) and len(line) >= 17 and line[16] == " ":
            key, value = line.split(":", 1)[0], line[17:]
            fields[key] = value
        elif key is not None and line:
            # A value with line breaks continues on the following lines.
            fields[key] += " " + line
    return fields


def corran(binary, path):
    r = subprocess.run([binary, "info", path], capture_output=True, timeout=120)
    if r.returncode != 0:
        return None, r.stderr.decode("utf-8", "replace").strip()
    fields = {}
    for line in r.stdout.decode("utf-8", "replace").split("\n"):
        if ": " in line:
            k, v = line.split(": ", 1)
            fields[k] = v
    return fields, ""


def check(binary, path):
    ref = pdfinfo(path)
    if ref is None:
        return "skip", ""
    got, err = corran(binary, path)
    name = os.path.basename(path)
    if got is None:
        # The engine reads the standard security handler of revisions 2 to 4 only.
        if "unsupported encryption" in err:
            return "skip", ""
        # pdfinfo reported damage too (and made up what it printed).
        if ref["_damaged"]:
            return "skip", ""
        if name in KNOWN:
            return "known", f"{name}: known difference ({KNOWN[name]}): {err}"
        return "fail", f"{name}: corran info failed: {err}"
    problems = []
    if got.get("pages") != ref.get("Pages", "").strip():
        problems.append(f"pages {got.get('pages')} != {ref.get('Pages')}")
    ref_enc = "yes" if ref.get("Encrypted", "no").startswith("yes") else "no"
    if got.get("encrypted") != ref_enc:
        problems.append(f"encrypted {got.get('encrypted')} != {ref_enc}")
    # corran prints control characters as spaces, to keep one line per entry.
    ref_title = CONTROL.sub(" ", ref.get("Title", "")).rstrip()
    got_title = got.get("Info.Title", "").rstrip()
    if ref_title != got_title:
        problems.append(f"title {got_title!r} != {ref_title!r}")
    if problems:
        if name in KNOWN:
            return "known", f"{name}: known difference ({KNOWN[name]}): " + "; ".join(problems)
        return "fail", f"{name}: " + "; ".join(problems)
    if name in KNOWN:
        return "ok", f"{name}: matches now; remove it from KNOWN"
    return "ok", ""


def main():
    binary, corpus = sys.argv[1], sys.argv[2]
    files = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.lower().endswith(".pdf"))
    counts = {"ok": 0, "skip": 0, "known": 0, "fail": 0}
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for status, message in pool.map(lambda p: check(binary, p), files):
            counts[status] += 1
            if message:
                failures.append(message)
    for m in failures:
        print(m)
    print(f"{counts['ok']} matched, {counts['skip']} skipped (unreadable to pdfinfo, damaged for both, or "
          f"unsupported encryption), {counts['known']} known differences, {counts['fail']} differ")
    return 1 if counts["fail"] else 0


if __name__ == "__main__":
    sys.exit(main())
