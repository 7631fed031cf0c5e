#!/usr/bin/env python3
"""Writes a PDF of many pages for timing page counting: a Pages root over NODES nodes of PER
pages each, with a classic cross-reference table. Every page shares one content stream.

    bench/make_page_tree.py OUT.pdf [NODES [PER]]     (default 400 nodes of 500 pages)
"""
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    nodes = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    per = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    content = b"BT /F1 24 Tf 72 700 Td (Page) Tj ET"
    # 1 catalog, 2 root, 3 font, 4 content, then each node followed by its pages.
    first_node = 5
    offsets = {}
    with open(out, "wb") as f:
        pos = 0

        def put(data):
            nonlocal pos
            f.write(data)
            pos += len(data)

        def obj(num, body):
            offsets[num] = pos
            put(b"%d 0 obj\n" % num + body + b"\nendobj\n")

        put(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        kids = b" ".join(b"%d 0 R" % (first_node + i * (per + 1)) for i in range(nodes))
        obj(2, b"<< /Type /Pages /Count %d /Kids [%s] /MediaBox [0 0 612 792] >>" % (nodes * per, kids))
        obj(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        obj(4, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        for i in range(nodes):
            node = first_node + i * (per + 1)
            page_kids = b" ".join(b"%d 0 R" % (node + 1 + j) for j in range(per))
            obj(node, b"<< /Type /Pages /Parent 2 0 R /Count %d /Kids [%s] >>" % (per, page_kids))
            for j in range(per):
                obj(node + 1 + j, b"<< /Type /Page /Parent %d 0 R /Resources << /Font << /F1 3 0 R >> >> "
                                  b"/Contents 4 0 R >>" % node)
        size = first_node + nodes * (per + 1)
        xref = pos
        rows = [b"0000000000 65535 f \n"]
        rows += [b"%010d 00000 n \n" % offsets[n] for n in range(1, size)]
        put(b"xref\n0 %d\n" % size + b"".join(rows))
        put(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref))


if __name__ == "__main__":
    main()
