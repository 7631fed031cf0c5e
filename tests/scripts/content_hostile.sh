#!/usr/bin/env bash
# "corran content" on the hostile content fixtures (made by tests/fixtures/content/make_hostile.py):
# each run ends within the hang guard with a tree and exit 0, or with the interpreter's message
# and exit 3; never a crash or a sanitizer report.
set -euo pipefail
: "${CORRAN:?}" "${FOLIVANT_SOURCE_DIR:?}"
exec python3 - "$CORRAN" "$FOLIVANT_SOURCE_DIR/tests/fixtures/content/make_hostile.py" <<'PY'
import subprocess
import sys
import tempfile
import time

corran, generator = sys.argv[1:3]
work = tempfile.mkdtemp()
names = subprocess.run([sys.executable, generator, work], check=True, stdout=subprocess.PIPE,
                       text=True).stdout.split()

# The message each fixture stops with; None: the page interprets.
expect = {
    "unbalanced-q": "gstate underflow in content stream",
    "nested-q-100000": "gstate overflow in content stream",
    "path-1e6-segments": None,
    "cm-zeros-and-huge": None,
    "tokens-exponent-and-dots": None,
    "dash-empty-and-33": "RangeCheck: too large dash pattern",
    "line-width-1e30": None,
    "inline-lying-size": "RangeCheck: inline image too large",
    "inline-lying-bpc": "Syntax Error: corrupt inline image",
    "inline-short-data": "Syntax Error: corrupt inline image",
    "inline-short-filtered": None,
    "inline-expanding-data": "Syntax Error: corrupt inline image",
    "form-draws-itself": "gstate overflow in content stream",
    "forms-draw-each-other": "gstate overflow in content stream",
    "forms-fan-out": "Syntax Error: content too complex",
    "contents-contains-itself": "Syntax Error: in content stream",
    "pattern-paints-itself": "Syntax Error: Missing pattern resource",
    "soft-mask-sets-itself": "gstate overflow in content stream",
    # Tokens stop at 128 KB: the string's rest is read as operators up to its ")".
    "string-1mb": "Syntax Error: in content stream",
    "tj-1e6-elements": None,
}

failures = []
for name in names:
    path = "%s/%s.pdf" % (work, name)
    start = time.time()
    try:
        p = subprocess.run([corran, "content", path, "1"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           timeout=60)
    except subprocess.TimeoutExpired:
        failures.append("%s: no end within 60 s" % name)
        continue
    err = p.stderr.decode("utf-8", "replace")
    # Warnings come first ("corran: warning: ..."); the outcome is what follows them.
    outcome = "\n".join(l for l in err.splitlines() if not l.startswith("corran: warning: "))
    took = time.time() - start
    want = expect.get(name, "?")
    if "Sanitizer" in err or "runtime error" in err:
        failures.append("%s: sanitizer report\n%s" % (name, err[-2000:]))
    elif want is None and p.returncode != 0:
        failures.append("%s: exit %d: %s" % (name, p.returncode, outcome.strip()[:500]))
    elif want is not None and (p.returncode != 3 or outcome.strip() != "corran: page 1: " + want):
        failures.append("%s: exit %d, %r instead of %r" % (name, p.returncode, outcome.strip()[:500], want))
    print("%-28s exit %d %6.2f s" % (name, p.returncode, took))
if set(names) != set(expect):
    failures.append("fixture list and expectations differ: %s" % sorted(set(names) ^ set(expect)))
for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
PY
