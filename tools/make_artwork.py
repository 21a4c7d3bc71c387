#!/usr/bin/python3
"""Draws Tindrel's artwork and writes it in the formats the two builds embed.

The stopwatch icon (32x32 and 16x16, standard 16-colour palette, 1-bit mask) goes
into ICO files, into the icon resources of Tindrel.exe (tindrel-icons.rc, with the
resource numbers they keep), into RGBA PNGs for the icon theme and into XPM images that
the Qt program builds in; the About logo is a 66x114 24-bit BMP, and the same at 132x228 for screens
of 144 dpi and more. Standard library only, so that the
files can be regenerated anywhere:

    /usr/bin/python3 tools/make_artwork.py [OUTDIR]      (default: resources/)
"""
import math
import os
import struct
import sys
import zlib

# The standard 16-colour Windows palette, in its usual order.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, GREY, SILVER, RED, WHITE = 0, 8, 7, 9, 15
CLEAR = None  # transparent: mask bit set, colour bits zero


# ---------------------------------------------------------------- the stopwatch

# The stopwatch, pixel by pixel. Both sizes are drawn by hand: a 16x16 scaled down
# from the big one turns to mush. Light falls from the top left.
#   . clear   K black   s silver   g grey   W white   R red
ICON_KEY = {'.': CLEAR, 'K': BLACK, 's': SILVER, 'g': GREY, 'W': WHITE, 'R': RED}

STOPWATCH_32 = [
    '................................',
    '............KKKKKKKK............',
    '............KWsWsWsK............',
    '............KsgsgsgK............',
    '............KKKKKKKK............',
    '..............KsgK..............',
    '.....KK.....KKKKKKKK.....KK.....',
    '....KWsK..KKKWsssssKKK..KWsK....',
    '...KWssgKKWWWggggggsssKKWssgK...',
    '...KssgKKWWggWWWWWWggssKKsggK...',
    '....KgKKWggWWWWRRWWWWggsKKgK....',
    '.....KKWgWWRWWWRRWWWRWWgsKK.....',
    '.....KWgWWWWWWWWWWWWWWWWgsK.....',
    '....KWWgWWWWWWWKKWWWWWWWgssK....',
    '....KWgWRWWWWWWKKWWWWKWRWgsK....',
    '...KKWgWWWWWWWWKKWWWKKWWWgsKK...',
    '...KWgWWWWWWWWWKKWWKKWWWWWggK...',
    '...KsgWWWWWWWWWKKRKKWWWWWWggK...',
    '...KsgWRRWWWWWKKKKWWWWWRRWggK...',
    '...KsgWRRWWWWRKKKKWWWWWRRWggK...',
    '...KsgWWWWWRRWWKKWWWWWWWWWggK...',
    '...KsgWWWRRWWWWWWWWWWWWWWWggK...',
    '...KKsgWWWWWWWWWWWWWWWWWWggKK...',
    '....KsgWRWWWWWWWWWWWWWWRWggK....',
    '....KssgWWWWWWWWWWWWWWWWgggK....',
    '.....KsgWWWWWWWWWWWWWWWWggK.....',
    '.....KKsgWWRWWWRRWWWRWWggKK.....',
    '......KKsggWWWWRRWWWWgggKK......',
    '.......KKssggWWWWWWggggKK.......',
    '........KKsssgggggggggKK........',
    '..........KKKggggggKKK..........',
    '............KKKKKKKK............',
]

STOPWATCH_16 = [
    '.....KKKKK......',
    '.....KWssK......',
    '.KK...KgK...KK..',
    'KWsK.KKKKK.KssK.',
    '.KsKKWWsssKKgK..',
    '..KWsWWRWWsgK...',
    '..KsWRWWWRWgK...',
    '.KsWRWWKWWRWgK..',
    '.KsWWWWKKKWWgK..',
    '.KsRWRRKWWWRgK..',
    '.KsWWWWWWWWWgK..',
    '.KgWRWWWWWRWgK..',
    '..KgWRWWWRWgK...',
    '..KggWWRWWggK...',
    '...KKgggggKK....',
    '.....KKKKK......',
]


def draw_stopwatch(n):
    """Returns n rows of n palette indexes (or CLEAR)."""
    art = {32: STOPWATCH_32, 16: STOPWATCH_16}[n]
    return [[ICON_KEY[c] for c in row] for row in art]


# ---------------------------------------------------------------- the logo

LOGO_W, LOGO_H = 66, 114


def _seg_dist(px, py, ax, ay, bx, by):
    """Distance from point p to the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def _arc(cx, cy, rx, ry, start, end, steps=16):
    """Points along an ellipse, angles in degrees (0 = right, counter-clockwise, y up)."""
    pts = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return pts


# The big characters as stroke paths in a 40x30 box (y down).
BIG_GLYPHS = {
    'Y': [[(5, 4), (20, 15), (35, 4)], [(20, 15), (20, 26)]],
    '2': [_arc(20, 12, 12, 8, 165, -25) + [(6, 26), (34, 26)]],
    'K': [[(7, 4), (7, 26)], [(33, 4), (11, 17)], [(16, 14), (34, 26)]],
}

# The caption, a 7-row pixel font: capitals fill the height, the lower case
# starts at row 2 and ascenders reach row 0.
SMALL_GLYPHS = {
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'i': ['#', '.', '#', '#', '#', '#', '#'],
    'n': ['....', '....', '###.', '#..#', '#..#', '#..#', '#..#'],
    'd': ['...#', '...#', '.###', '#..#', '#..#', '#..#', '.###'],
    'r': ['....', '....', '#.##', '##..', '#...', '#...', '#...'],
    'e': ['....', '....', '.##.', '#..#', '####', '#...', '.###'],
    'l': ['#', '#', '#', '#', '#', '#', '#'],
}

LOGO_ROWS = [  # character, fill, outline, top row
    ('Y', (0x1F, 0x4F, 0xD8), (0x0A, 0x1E, 0x6E), 2),
    ('2', (0xFF, 0xD4, 0x00), (0x9A, 0x6E, 0x00), 36),
    ('K', (0xF0, 0x2A, 0x5C), (0x86, 0x0A, 0x2A), 70),
]
SHADOW = (0xB4, 0xB4, 0xB4)


def _coverage(paths, x0, y0, sx, sy, half, px, py, sub=4):
    """Share of pixel (px, py) within `half` of the glyph's strokes (supersampled)."""
    hit = 0
    for j in range(sub):
        for i in range(sub):
            x = (px + (i + 0.5) / sub - x0) / sx
            y = (py + (j + 0.5) / sub - y0) / sy
            for path in paths:
                if any(_seg_dist(x, y, *path[k], *path[k + 1]) <= half
                       for k in range(len(path) - 1)):
                    hit += 1
                    break
    return hit / (sub * sub)


def _mix(under, over, alpha):
    return tuple(round(u + (o - u) * alpha) for u, o in zip(under, over))


def draw_logo(k=1):
    """Rows of (r, g, b): Y, 2 and K stacked in blue, yellow and pink-red, with an
    outline (yellow on white needs one) and a soft shadow, over the name in black.
    k > 1 draws the same picture k times as large for high-dpi screens: the strokes
    anew at that size, the caption's pixel font with each pixel k x k."""
    w, h = LOGO_W * k, LOGO_H * k
    img = [[(255, 255, 255)] * w for _ in range(h)]
    sx, sy = 1.3 * k, 1.0 * k         # the 40x30 box drawn 52x30
    x0 = (w - 40 * sx) / 2
    for ch, fill, edge, top in LOGO_ROWS:
        paths = BIG_GLYPHS[ch]
        top *= k
        for py in range(top - 3 * k, top + 34 * k):
            for px in range(w):
                shadow = _coverage(paths, x0 + 2 * k, top + 2 * k, sx, sy, 4.6, px, py)
                outline = _coverage(paths, x0, top, sx, sy, 4.6, px, py)
                inside = _coverage(paths, x0, top, sx, sy, 3.5, px, py)
                c = _mix(img[py][px], SHADOW, shadow)
                c = _mix(c, edge, outline)
                img[py][px] = _mix(c, fill, inside)
    caption = 'Tindrel'
    width = sum(len(SMALL_GLYPHS[c][0]) + 1 for c in caption) - 1
    x = (LOGO_W - width) // 2
    for c in caption:
        glyph = SMALL_GLYPHS[c]
        for row, line in enumerate(glyph):
            for col, bit in enumerate(line):
                if bit == '#':
                    for j in range(k):
                        for i in range(k):
                            img[(104 + row) * k + j][(x + col) * k + i] = (0, 0, 0)
        x += len(glyph[0]) + 1
    return img


# ---------------------------------------------------------------- encoders

def ico_image(pixels):
    """One icon image as Windows stores it: BITMAPINFOHEADER, palette, 4-bit XOR bitmap
    and 1-bit AND mask, both bottom-up with rows padded to 32 bits."""
    n = len(pixels)
    xor_row = (n * 4 + 31) // 32 * 4
    and_row = (n + 31) // 32 * 4
    xor, mask = bytearray(), bytearray()
    for row in reversed(pixels):
        line = bytearray(xor_row)
        bits = bytearray(and_row)
        for x, c in enumerate(row):
            if c is CLEAR:
                bits[x // 8] |= 0x80 >> (x % 8)
                c = 0
            line[x // 2] |= c << 4 if x % 2 == 0 else c
        xor += line
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 4, 0, len(xor) + len(mask),
                         0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def ico_file(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for pixels in images:
        blob = ico_image(pixels)
        n = len(pixels)
        out += struct.pack('<BBBBHHII', n % 256, n % 256, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b''.join(blobs)


# The numbers of the two icon images in Tindrel.exe. windres's ICON statement would number
# them from 1, so the resource script takes them, and the group naming them, from here.
ICON_IMAGE_IDS = {32: 30001, 16: 30002}


def rc_words(data):
    """Raw resource bytes as windres takes them: 16-bit little-endian words, 12 a line."""
    words = [f'0x{data[i + 1]:02x}{data[i]:02x}' for i in range(0, len(data), 2)]
    return '    ' + ',\n    '.join(', '.join(words[i:i + 12]) for i in range(0, len(words), 12))


def icon_resources(images):
    """The resource script's icon: each image as an RT_ICON (3) of its own number, and the
    RT_GROUP_ICON (14) TINDREL_ICON_GROUP that lists them, biggest first."""
    parts = ['// Written by tools/make_artwork.py with the icon it draws.']
    group = struct.pack('<HHH', 0, 1, len(images))
    for pixels in images:
        blob, n = ico_image(pixels), len(pixels)
        if len(blob) % 2:
            raise ValueError('an icon image of odd length')
        number = ICON_IMAGE_IDS[n]
        group += struct.pack('<BBBBHHIH', n % 256, n % 256, 16, 0, 1, 4, len(blob), number)
        parts.append(f'{number} 3\nBEGIN\n{rc_words(blob)}\nEND')
    parts.append(f'TINDREL_ICON_GROUP 14\nBEGIN\n{rc_words(group)}\nEND')
    return ('\n\n'.join(parts) + '\n').encode()


def png_file(rows):
    """rows of (r, g, b, a) tuples -> an 8-bit RGBA PNG."""
    h, w = len(rows), len(rows[0])
    raw = b''.join(b'\0' + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


def bmp_file(rows):
    """rows of (r, g, b) -> a bottom-up 24-bit BMP with a BITMAPINFOHEADER."""
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray(b''.join(struct.pack('<BBB', b, g, r) for r, g, b in row))
        data += line + bytes(stride - len(line))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + bytes(data)


def xpm_file(name, pixels):
    """rows of palette indexes (or CLEAR) -> an XPM image: C source the Qt program builds in,
    drawn without an image library."""
    used = sorted({c for row in pixels for c in row if c is not CLEAR})
    keys = {CLEAR: '.'}
    keys.update({c: k for k, c in ICON_KEY.items() if c is not CLEAR})
    colours = [f'"{keys[CLEAR]} c None",'] + [
        f'"{keys[c]} c #{PALETTE[c][0]:02X}{PALETTE[c][1]:02X}{PALETTE[c][2]:02X}",' for c in used]
    rows = [f'"{"".join(keys[c] for c in row)}",' for row in pixels]
    lines = ['/* XPM */', f'static const char* const {name}[] = {{',
             f'"{len(pixels[0])} {len(pixels)} {len(colours)} 1",', *colours, *rows, '};']
    return ('\n'.join(lines) + '\n').encode()


def rgba(pixels):
    return [[(0, 0, 0, 0) if c is CLEAR else PALETTE[c] + (255,) for c in row]
            for row in pixels]


def enlarge(pixels, k):
    return [[c for c in row for _ in range(k)] for row in pixels for _ in range(k)]


def artwork():
    """Every generated file, by name."""
    big, small = draw_stopwatch(32), draw_stopwatch(16)
    return {
        'tindrel.ico': ico_file([big, small]),
        'tindrel-32.ico': ico_file([big]),
        'tindrel-16.ico': ico_file([small]),
        'tindrel-icons.rc': icon_resources([big, small]),
        'tindrel-32.png': png_file(rgba(big)),
        'tindrel-16.png': png_file(rgba(small)),
        # Launchers and software centres want 64 pixels and more: the big image with
        # each pixel doubled or quadrupled, sharp rather than smeared.
        'tindrel-64.png': png_file(rgba(enlarge(big, 2))),
        'tindrel-128.png': png_file(rgba(enlarge(big, 4))),
        # The Qt program's window icon, built in.
        'tindrel-32.xpm': xpm_file('tindrel_32_xpm', big),
        'tindrel-16.xpm': xpm_file('tindrel_16_xpm', small),
        'logo.bmp': bmp_file(draw_logo()),
        'logo-2x.bmp': bmp_file(draw_logo(2)),
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'resources')
    os.makedirs(outdir, exist_ok=True)
    for name, data in artwork().items():
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
