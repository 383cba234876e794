#!/usr/bin/env python3
"""Writes the reference corpus's hand-made drawings into DIR, straight in the file format
(independently of the document code), so that the same bytes come out on every run:

  pic-<form>.dvk   one picture of each form the decoder reads (and a few it refuses),
                   drawn enlarged, reduced and at its own size
  pictures.dvk     every form in one drawing, in a grid, plus one sharing another's bytes
  limits.dvk       objects at and across the 32-bit limits: coordinates that wrap, origins
                   that push them over, extents that span the whole range
  kinds.dvk        one object of each kind and each pen style, for selections of each kind
  broken-*.dvk     damaged files: what the loader says about them is part of the reference

Usage: make_corpus.py DIR
"""
import os
import struct
import sys

INT_MIN, INT_MAX = -(2**31), 2**31 - 1


def dword(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def pt(x, y):
    return struct.pack('<ii', x, y)


def cls(name):
    return struct.pack('<HHH', 0xFFFF, 1, len(name)) + name.encode()


def prototypes():
    out = cls('CCircleObj') + dword(0x00FFFF00) + dword(0) + pt(0, 0) + pt(40, 40) + struct.pack('<i', 30)
    out += cls('CLineObj') + dword(0) + dword(0) + pt(0, 0) + pt(20, 20) + pt(120, 20) + struct.pack('<i', 0)
    out += cls('CRectObj') + dword(0x0000FF00) + dword(0) + pt(0, 0) + struct.pack('<iiii', 20, 20, 120, 120)
    out += cls('CTriangObj') + dword(0x000000FF) + dword(0) + pt(0, 0) + pt(20, 20) + pt(20, 120) + pt(120, 120)
    return out


def count(n):
    return struct.pack('<H', n) if n < 0xFFFF else struct.pack('<HI', 0xFFFF, n)


class Drawing:
    """Objects added bottom first; the file lists them topmost first."""

    def __init__(self, background=0x00FFFFFF):
        self.background = background
        self.objects = []  # (class number of a prototype's kind or None for a picture, data)

    def circle(self, colour, centre, radius, origin=(0, 0)):
        self.objects.append((1, dword(colour) + dword(0) + pt(*origin) + pt(*centre)
                             + struct.pack('<i', radius)))

    def line(self, colour, a, b, style=0, origin=(0, 0)):
        self.objects.append((3, dword(colour) + dword(0) + pt(*origin) + pt(*a) + pt(*b)
                             + struct.pack('<i', style)))

    def rect(self, colour, ltrb, origin=(0, 0)):
        self.objects.append((5, dword(colour) + dword(0) + pt(*origin) + struct.pack('<iiii', *ltrb)))

    def triangle(self, colour, a, b, c, origin=(0, 0)):
        self.objects.append((7, dword(colour) + dword(0) + pt(*origin) + pt(*a) + pt(*b) + pt(*c)))

    def picture(self, colour, ltrb, stream, origin=(0, 0)):
        self.objects.append((None, dword(colour) + dword(0) + pt(*origin)
                             + struct.pack('<iiii', *ltrb) + dword(len(stream)) + stream))

    def bytes(self):
        # Classes and objects are numbered from one counter in file order; the prototypes
        # and their classes took 1 to 8.
        number, picture_class, body = 9, None, b''
        for kind, data in reversed(self.objects):
            if kind is None and picture_class is None:
                body += cls('CBitmapObj')
                picture_class = number
                number += 1
            else:
                body += struct.pack('<H', 0x8000 | (picture_class if kind is None else kind))
            body += data
            number += 1
        return prototypes() + dword(self.background) + count(len(self.objects)) + body


# --- pictures -----------------------------------------------------------------------------

def lt(image, stated=None):
    """The picture stream: the tag, the image's length (or a stated one), the image."""
    return dword(0x746C) + dword(len(image) if stated is None else stated) + image


def bmp(width, height, bpp, pixels, palette=(), compression=0, header=40, masks=None,
        colours_used=None, top_down=False, image_size=None):
    core = header == 12
    entry = 3 if core else 4
    fields = masks is not None and header == 40
    offset = 14 + header + (12 if fields else 0) + len(palette) * entry
    out = b'BM' + dword(offset + len(pixels)) + dword(0) + dword(offset)
    if core:
        out += struct.pack('<IHHHH', 12, width, height, 1, bpp)
    else:
        used = len(palette) if colours_used is None else colours_used
        out += struct.pack('<IiiHHIIiiII', header, width, -height if top_down else height, 1, bpp,
                           compression, len(pixels) if image_size is None else image_size, 0, 0, used, 0)
        if header > 40 or fields:
            m = list(masks or (0, 0, 0)) + [0]
            out += b''.join(dword(v) for v in m[:3])
        if header > 40:
            out += dword(m[3])
            out += bytes(14 + header - len(out))
    for (r, g, b) in palette:
        out += bytes([b, g, r]) + (b'' if core else b'\0')
    return out + pixels


def rows(width, height, bpp, value):
    """Uncompressed rows in file order, each padded to four bytes; value(x, row) gives a
    palette index or an (r, g, b) colour."""
    stride = (width * bpp + 31) // 32 * 4
    out = bytearray()
    for row in range(height):
        line = bytearray(stride)
        for x in range(width):
            v = value(x, row)
            if bpp == 24:
                line[3 * x:3 * x + 3] = bytes([v[2], v[1], v[0]])
            elif bpp == 32:
                line[4 * x:4 * x + 4] = bytes([v[2], v[1], v[0], 0x55])
            elif bpp == 16:
                line[2 * x:2 * x + 2] = struct.pack('<H', v)
            else:
                bit = x * bpp
                line[bit // 8] |= v << (8 - bpp - bit % 8)
        out += line
    return bytes(out)


def ramp(n):
    return [((i * 97) & 255, (i * 57 + 30) & 255, (i * 23 + 200) & 255) for i in range(n)]


def picture_forms():
    """(name, picture stream) for each form."""
    w, h = 13, 9
    rgb = lambda x, y: ((x * 19) & 255, (y * 29) & 255, ((x + y) * 11) & 255)
    forms = [
        ('1bit', lt(bmp(w, h, 1, rows(w, h, 1, lambda x, y: (x ^ y) & 1), [(255, 0, 0), (0, 0, 255)]))),
        ('1bit-topdown', lt(bmp(w, h, 1, rows(w, h, 1, lambda x, y: (x + 2 * y) % 3 == 0),
                                [(20, 200, 20), (250, 250, 0)], top_down=True))),
        ('4bit', lt(bmp(w, h, 4, rows(w, h, 4, lambda x, y: (x + y) & 15), ramp(16)))),
        ('8bit', lt(bmp(w, h, 8, rows(w, h, 8, lambda x, y: (x * 16 + y * 7) & 255), ramp(256)))),
        # Five entries in the table, indices up to 11: those beyond it are black.
        ('8bit-short-palette', lt(bmp(w, h, 8, rows(w, h, 8, lambda x, y: (x + y) % 12), ramp(5)))),
        ('16bit', lt(bmp(w, h, 16, rows(w, h, 16, lambda x, y: (x * 2300 + y * 1100) & 0x7FFF)))),
        ('16bit-565', lt(bmp(w, h, 16, rows(w, h, 16, lambda x, y: (x * 4111 + y * 917) & 0xFFFF),
                             compression=3, masks=(0xF800, 0x07E0, 0x001F)))),
        ('24bit', lt(bmp(w, h, 24, rows(w, h, 24, rgb)))),
        ('24bit-topdown', lt(bmp(w, h, 24, rows(w, h, 24, rgb), top_down=True))),
        ('32bit', lt(bmp(w, h, 32, rows(w, h, 32, rgb)))),
        ('32bit-fields-v5', lt(bmp(w, h, 32, rows(w, h, 32, rgb), compression=3, header=124,
                                   masks=(0x0000FF00, 0x00FF0000, 0xFF000000)))),
        ('24bit-v4', lt(bmp(w, h, 24, rows(w, h, 24, rgb), header=108))),
        ('os2-8bit', lt(bmp(w, h, 8, rows(w, h, 8, lambda x, y: (x * y * 5) & 255), ramp(256), header=12))),
        # Runs, an absolute run, a delta and ends of line, one row left to the end of bitmap.
        ('rle8', lt(bmp(w, h, 8, bytes([5, 1, 0, 4, 2, 3, 4, 5, 4, 6, 0, 0,
                                         13, 2, 0, 0,
                                         0, 2, 3, 2, 3, 7, 0, 0,
                                         2, 1, 0, 0, 9, 5, 0, 1]), ramp(8), compression=1))),
        ('rle4', lt(bmp(w, h, 4, bytes([6, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0,
                                         13, 0xAB, 0, 0,
                                         0, 2, 4, 1, 5, 0xCD, 0, 0,
                                         0, 1]), ramp(16), compression=2))),
        # Pixel data cut short: the rows it does not reach are black.
        ('24bit-cut', lt(bmp(w, h, 24, rows(w, h, 24, rgb)[:150], image_size=len(rows(w, h, 24, rgb))))),
        ('rle8-cut', lt(bmp(w, h, 8, bytes([13, 3, 0, 0, 13, 4, 0]), ramp(8), compression=1))),
        # A bare image, without the tag, is read as it is.
        ('bare', bmp(w, h, 4, rows(w, h, 4, lambda x, y: (3 * x + y) & 15), ramp(16))),
        # Refused: a stated length beyond the bytes, a huge declared size, a coding the
        # decoder does not know, no bytes at all. Each leaves its plain rectangle.
        ('stated-too-long', lt(bmp(w, h, 24, rows(w, h, 24, rgb)), stated=100000)),
        ('huge', lt(bmp(5000, 5000, 24, bytes(64)))),
        ('unknown-coding', lt(bmp(w, h, 24, rows(w, h, 24, rgb), compression=7))),
        ('empty', b''),
    ]
    return forms


def one_picture(stream, colour):
    d = Drawing()
    d.rect(0x00C0C0C0, (0, 0, 1000, 1000))
    d.picture(colour, (10, 10, 13 * 40 + 10, 9 * 40 + 10), stream)  # enlarged
    d.picture(colour, (600, 20, 606, 24), stream)                    # reduced
    d.picture(colour, (700, 700, 713, 709), stream)                  # its own size
    d.picture(colour, (900, 500, 800, 400), stream)                  # corners swapped
    return d


def all_pictures(forms):
    d = Drawing(background=0x00F0E0D0)
    for i, (_, stream) in enumerate(forms):
        x, y = 10 + (i % 5) * 195, 10 + (i // 5) * 195
        d.picture(0x00FFFFFF if i % 3 else 0x000000FF, (x, y, x + 180, y + 150), stream)
    # The same bytes again, drawn small: the pictures share one decoding.
    d.picture(0, (600, 800, 640, 830), forms[7][1])
    return d


# --- the rest -----------------------------------------------------------------------------

def limits():
    d = Drawing()
    d.circle(0x00E0FFFF, (500, 500), INT_MAX)  # beneath the rest: it covers every pixel
    d.rect(0x00FF0000, (100, 100, 300, 200))
    d.rect(0x0000FF00, (INT_MAX - 500, INT_MAX - 500, INT_MAX, INT_MAX))
    d.rect(0x000000FF, (INT_MIN, INT_MIN, INT_MIN + 400, INT_MIN + 300))
    d.rect(0x00808080, (INT_MIN, 400, INT_MAX, 420))                      # the whole range wide
    d.rect(0x00FFFF00, (0, 0, 50, 50), origin=(INT_MAX - 20, INT_MAX - 20))  # origin wraps it
    d.circle(0x00FF00FF, (INT_MAX - 10, 500), 300)
    d.circle(0x00400040, (800, 800), -40)
    d.line(0, (INT_MIN, INT_MIN), (INT_MAX, INT_MAX))
    d.line(0x00FF0000, (INT_MAX, 0), (INT_MIN, 1000), style=2)
    d.line(0x000000FF, (990, 10), (10, 990), origin=(INT_MIN, INT_MIN))
    d.triangle(0x00008000, (INT_MAX - 100, 600), (INT_MIN + 100, 700), (300, INT_MAX))
    d.triangle(0x00000080, (10, 10), (60, 10), (10, 60), origin=(INT_MAX, INT_MAX))
    d.circle(0x00FF8000, (2147483000, 2147483000), 200)
    d.rect(0x00008080, (-200, -200, 150, 150))
    return d


def kinds():
    d = Drawing(background=0x00FFFFE0)
    d.rect(0x0000FF00, (50, 50, 400, 300))
    d.circle(0x00FF0000, (600, 200), 120)
    for style in range(6):
        d.line(style * 0x00202020, (50, 400 + 40 * style), (900, 420 + 40 * style), style=style)
    d.triangle(0x000000FF, (100, 700), (500, 950), (300, 650))
    d.picture(0x00FFFFFF, (600, 650, 950, 950), picture_forms()[3][1])
    d.rect(0x00800080, (700, 60, 701, 61))  # one pixel: its handles outgrow it
    return d


def broken(good):
    """Damaged variants of a good drawing's bytes."""
    body = good.bytes()
    return {
        'broken-truncated-end': body[:len(body) - 7],
        'broken-truncated': body[:len(body) // 2],
        'broken-no-count': prototypes() + dword(0x00FFFFFF),
        'broken-class-name': body.replace(b'CRectObj', b'CRectObx', 1),
        'broken-bad-index': prototypes() + dword(0x00FFFFFF) + count(1) + struct.pack('<H', 0x8042),
        'broken-back-reference': prototypes() + dword(0x00FFFFFF) + count(1) + struct.pack('<H', 2),
        'broken-text': b'this is not a drawing\n',
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name + '.dvk'), 'wb') as f:
            f.write(data)

    forms = picture_forms()
    for i, (name, stream) in enumerate(forms):
        write('pic-' + name, one_picture(stream, [0x00FFFFFF, 0x0000FFFF, 0x00FF00FF][i % 3]).bytes())
    write('pictures', all_pictures(forms).bytes())
    write('limits', limits().bytes())
    write('kinds', kinds().bytes())
    for name, data in broken(kinds()).items():
        write(name, data)


main()
