"""The corpus's MANIFEST.tsv as the corpus scripts read it."""

import os
import re


def rows(corpus):
    """Every file of the manifest as (name, user password, features, pdfinfo page count). The
    password is "" for a plain file and None for an encrypted one whose password is not known;
    the page count is 1 when the manifest gives none."""
    out = []
    with open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8") as f:
        lines = f.read().splitlines()[1:]
    for line in lines:
        cols = line.split("\t")
        name, note = cols[0], cols[7]
        pw = ""
        if note.startswith("yes"):
            m = re.search(r"user pw '([^']*)'", note)
            pw = m.group(1) if m else None
        try:
            pages = int(cols[10])
        except (IndexError, ValueError):
            pages = 1
        out.append((name, pw, cols[8] if len(cols) > 8 else "", pages))
    return out


def column(corpus, title):
    """One column of the manifest by its title, as a map from file name to value."""
    with open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    index = lines[0].split("\t").index(title)
    out = {}
    for line in lines[1:]:
        cols = line.split("\t")
        out[cols[0]] = cols[index] if index < len(cols) else ""
    return out


def page_jobs(corpus, per_file):
    """(name, user password, page) for the first per_file pages of every file whose password is
    known (at least page 1 of a file whose page count the manifest does not give)."""
    jobs = []
    for name, pw, _, count in rows(corpus):
        if pw is None:
            continue  # encrypted with a password nobody knows
        for page in range(1, min(per_file, max(count, 1)) + 1):
            jobs.append((name, pw, page))
    return jobs
