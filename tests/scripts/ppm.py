"""Binary PPM (P6) images as the render scripts read them: corran render's and pdftoppm's."""


def read(path):
    """(width, height, RGB bytes) of a P6 file; comments in the header are passed over."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]


def pixel(image, x, y):
    """The (r, g, b) at column x, row y of an image read()."""
    w, _, data = image
    i = (y * w + x) * 3
    return tuple(data[i:i + 3])
