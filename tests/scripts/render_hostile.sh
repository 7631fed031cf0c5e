#!/usr/bin/env bash
# "corran render" on the hostile content fixtures and the hostile rendering fixtures (made by
# tests/fixtures/content/make_hostile.py and tests/fixtures/render/make_hostile.py): each page
# renders within its time limit with exit 0 (or 3 with the interpreter's message), writes its
# file and never crashes or trips a sanitizer. Then the driver's failures: a resolution whose
# image would be too large, a missing page and an unwritable OUT exit 1 and leave no file.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
exec python3 - "$CORRAN" "$FOLIVANT_SOURCE_DIR/tests/fixtures" <<'PY'
import os
import resource
import subprocess
import sys
import tempfile

corran, fixtures = sys.argv[1:3]
work = tempfile.mkdtemp()
names = []
for generator in ("content/make_hostile.py", "render/make_hostile.py"):
    out = subprocess.run([sys.executable, os.path.join(fixtures, generator), work], check=True,
                         stdout=subprocess.PIPE, text=True).stdout.split()
    names += out

# The limits are hang guards for the sanitizer build, not speed checks (the benchmark measures
# speed). They count the CPU time of the run, which a loaded machine stretches far less than the
# time on the clock. The 40000 x 40000 image spends its time decoding 200 MB of samples before it
# is reduced.
slow = {"image-40000-square": 120}
failures = []


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(args, timeout=60):
    """(exit code or None past the clock limit, stderr, CPU seconds of the run); one run at a time,
    so the children's CPU time before and after is this run's."""
    before = cpu_of_children()
    try:
        p = subprocess.run([corran] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "", timeout
    return p.returncode, p.stderr.decode("utf-8", "replace"), cpu_of_children() - before


for name in names:
    out = os.path.join(work, name + ".ppm")
    limit = slow.get(name, 60)
    code, err, took = run(["render", os.path.join(work, name + ".pdf"), "1", out, "--dpi", "72"], timeout=limit * 5)
    print("%-28s exit %s %6.2f s CPU" % (name, code, took))
    if code is None:
        failures.append("%s: no end within %d s" % (name, limit * 5))
    elif "Sanitizer" in err or "runtime error" in err:
        failures.append("%s: sanitizer report\n%s" % (name, err[-2000:]))
    elif code not in (0, 3):
        failures.append("%s: exit %d: %s" % (name, code, err.strip()[-500:]))
    elif took > limit:
        failures.append("%s: took %.1f s of CPU time (limit %d s)" % (name, took, limit))
    elif not os.path.exists(out) or open(out, "rb").read(2) != b"P6":
        failures.append("%s: no image written" % name)

# The driver's own failures leave nothing behind.
sample = os.path.join(work, "rect-1e30-wide.pdf")
cases = [
    ("--dpi 100000", ["render", sample, "1", os.path.join(work, "big.png"), "--dpi", "100000"], "big.png",
     "RangeCheck: image too large"),
    ("missing page", ["render", sample, "2", os.path.join(work, "missing.png")], "missing.png", "out of range"),
    ("unwritable OUT", ["render", sample, "1", os.path.join(work, "no-such-dir", "x.ppm")], None, "cannot write"),
    ("range without %d", ["render", sample, "1-1", os.path.join(work, "r.png")], "r.png", "%d"),
    ("other extension", ["render", sample, "1", os.path.join(work, "x.gif")], "x.gif", ".png or .ppm"),
]
for label, args, left, text in cases:
    code, err, _ = run(args)
    if code != 1 or text not in err:
        failures.append("%s: exit %s, %r" % (label, code, err.strip()[-300:]))
    if left and os.path.exists(os.path.join(work, left)):
        failures.append("%s: left %s behind" % (label, left))
stray = [f for f in os.listdir(work) if ".tmp-" in f]
if stray:
    failures.append("temporary files left: %s" % stray)

# A range writes one file per page through the %d; PNG files carry the PNG signature.
code, err, _ = run(["render", sample, "1-1", os.path.join(work, "page-%d.png")])
if code != 0 or open(os.path.join(work, "page-1.png"), "rb").read(8) != b"\x89PNG\r\n\x1a\n":
    failures.append("range: exit %s %r" % (code, err.strip()[-300:]))

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
PY
