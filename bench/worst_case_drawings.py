#!/usr/bin/env python3
"""Writes the drawings that defeat the renderer's shortcuts, straight in the file format
(independently of the document code), beside their typical twins:

  pics N         N distinct 4096 x 4096 one-bit pictures, pixel data cut short, 1 x 1000 each
  pics-shared N  the same N objects sharing one picture's bytes
  far N          N 8 x 8 rectangles at x 3000-3999 (none on the canvas)
  near N         the same at x 0-999
  lc N           N small filled circles and short lines (nothing covers anything)
  lc-rects N     the same with a 2 x 2 rectangle in every smallest index cell: the cells
                 hold an object that may cover, so the walk looks for covers, and finds none
  discs N        N discs of radius 24 and short lines: the discs are just wide enough to be
                 asked whether they hide a tile, and none can hide a whole one
  discs-under N  the same with discs of radius 23, too narrow to be asked

Usage: worst_case_drawings.py KIND OUT.dvk N
"""
import struct, sys, random

def cls(name, schema=1):
    return struct.pack('<HHH', 0xFFFF, schema, len(name)) + name.encode()
def pt(x, y): return struct.pack('<ii', x, y)
def header():
    out = cls('CCircleObj') + struct.pack('<II', 0x00FFFF00, 0) + pt(0, 0) + pt(40, 40) + struct.pack('<i', 30)
    out += cls('CLineObj') + struct.pack('<II', 0, 0) + pt(0, 0) + pt(20, 20) + pt(120, 20) + struct.pack('<i', 0)
    out += cls('CRectObj') + struct.pack('<II', 0x0000FF00, 0) + pt(0, 0) + struct.pack('<iiii', 20, 20, 120, 120)
    out += cls('CTriangObj') + struct.pack('<II', 0x000000FF, 0) + pt(0, 0) + pt(20, 20) + pt(20, 120) + pt(120, 120)
    out += struct.pack('<I', 0x00FFFFFF)
    return out
def count(n):
    return struct.pack('<H', n) if n < 0xFFFF else struct.pack('<HI', 0xFFFF, n)

def bmp1(w, h, palette, pixels):
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    off = 14 + 40 + len(pal)
    rowbytes = ((w + 31) // 32) * 4
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 1, 0, rowbytes * h, 0, 0, 2, 0)
    fh = b'BM' + struct.pack('<IHHI', off + rowbytes * h, 0, 0, off)
    return fh + info + pal + pixels
def lt(bmp): return struct.pack('<II', 0x746C, len(bmp)) + bmp

def pictures(n, distinct, w=1, h=1000, side=4096):
    out = header()
    objs = []
    for i in range(n):
        k = i if distinct else 0
        bmp = bmp1(side, side, [((k * 37) & 255, (k * 91) & 255, (k >> 8) & 255), (255, 255, 255)],
                   bytes([(k * 7 + j) & 255 for j in range(30)]))
        rec = struct.pack('<II', 0x00FFFFFF, 0) + pt(i % 1000, 0) + struct.pack('<iiii', 0, 0, w, h)
        rec += struct.pack('<I', len(lt(bmp))) + lt(bmp)
        objs.append((struct.pack('<HHH', 0xFFFF, 1, 10) + b'CBitmapObj' if i == 0 else struct.pack('<H', 0x8009)) + rec)
    return out + count(n) + b''.join(objs)

def far_rects(n, x0, seed=1):
    rnd = random.Random(seed)
    out = header()
    body = bytearray()
    for i in range(n):
        x = x0 + rnd.randrange(0, 1000); y = rnd.randrange(0, 1000)
        body += struct.pack('<H', 0x8005) + struct.pack('<II', rnd.choice([0xFF, 0xFF00, 0xFF0000]), 0) + pt(x, y) + struct.pack('<iiii', 0, 0, 8, 8)
    return out + count(n) + bytes(body)

def lines_circles(n, seed=2, rects=False):
    rnd = random.Random(seed)
    out = header()
    body = bytearray()
    cells = [(x, y) for y in range(0, 1024, 128) for x in range(0, 1024, 128)] if rects else []
    n -= len(cells)
    for x, y in cells:
        body += struct.pack('<H', 0x8005) + struct.pack('<II', 0xFF, 0) + pt(x + 60, y + 60) + struct.pack('<iiii', 0, 0, 2, 2)
    colours = [0xFFFFFF, 0x808080, 0, 0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00]
    for i in range(n):
        if i % 2 == 0:
            body += struct.pack('<H', 0x8001) + struct.pack('<II', rnd.choice(colours), 0) + pt(0, 0) + pt(rnd.randrange(0, 1000), rnd.randrange(0, 1000)) + struct.pack('<i', rnd.randrange(2, 12))
        else:
            x = rnd.randrange(0, 1000); y = rnd.randrange(0, 1000)
            body += struct.pack('<H', 0x8003) + struct.pack('<II', rnd.choice(colours), 0) + pt(0, 0) + pt(x, y) + pt(x + rnd.randrange(-20, 20), y + rnd.randrange(-20, 20)) + struct.pack('<i', 0)
    return out + count(n + len(cells)) + bytes(body)

def discs(n, radius, seed=3):
    rnd = random.Random(seed)
    out = header()
    body = bytearray()
    colours = [0xFFFFFF, 0x808080, 0, 0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00]
    for i in range(n):
        x = rnd.randrange(0, 1000); y = rnd.randrange(0, 1000)
        if i % 2 == 0:
            body += struct.pack('<H', 0x8001) + struct.pack('<II', rnd.choice(colours), 0) + pt(0, 0) + pt(x, y) + struct.pack('<i', radius)
        else:
            body += struct.pack('<H', 0x8003) + struct.pack('<II', rnd.choice(colours), 0) + pt(0, 0) + pt(x, y) + pt(x + rnd.randrange(-20, 20), y + rnd.randrange(-20, 20)) + struct.pack('<i', 0)
    return out + count(n) + bytes(body)

kind = sys.argv[1]; path = sys.argv[2]
if len(sys.argv) != 4:
    sys.exit(__doc__)
if kind == 'pics': data = pictures(int(sys.argv[3]), True)
elif kind == 'pics-shared': data = pictures(int(sys.argv[3]), False)
elif kind == 'far': data = far_rects(int(sys.argv[3]), 3000)
elif kind == 'near': data = far_rects(int(sys.argv[3]), 0)
elif kind == 'lc': data = lines_circles(int(sys.argv[3]))
elif kind == 'lc-rects': data = lines_circles(int(sys.argv[3]), rects=True)
elif kind == 'discs': data = discs(int(sys.argv[3]), 24)
elif kind == 'discs-under': data = discs(int(sys.argv[3]), 23)
else: sys.exit(__doc__)
open(path, 'wb').write(data)
print(path, len(data))
