#!/usr/bin/python3
"""Checks the committed artwork: the icon files hold the two 16-colour images with
masks the Windows build embeds, the PNGs show the same pictures, the logo is the
66x114 24-bit bitmap the About window sizes itself to at 96 dpi (and twice that for
high dpi), and every file is exactly
what tools/make_artwork.py draws (so the script and the files cannot drift apart).

Usage: check_artwork.py SOURCE_DIR
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.getcwd()
RES = os.path.join(SOURCE, 'resources')

STANDARD_PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


def read(name):
    with open(os.path.join(RES, name), 'rb') as f:
        return f.read()


def parse_ico(data):
    """-> list of (directory entry dict, rows of (r, g, b, a), raw image bytes)."""
    reserved, kind, count = struct.unpack_from('<HHH', data, 0)
    assert (reserved, kind) == (0, 1), 'not an icon file'
    images = []
    for i in range(count):
        w, h, colours, res0, planes, bpp, size, offset = struct.unpack_from(
            '<BBBBHHII', data, 6 + 16 * i)
        entry = dict(width=w or 256, height=h or 256, colours=colours, reserved=res0,
                     planes=planes, bpp=bpp, size=size, offset=offset)
        blob = data[offset:offset + size]
        assert len(blob) == size, 'image runs past the end of the file'
        images.append((entry, decode_icon_image(blob), blob))
    return images


def decode_icon_image(blob):
    (hsize, w, h2, planes, bpp, compression, image_size,
     _, _, used, _) = struct.unpack_from('<IiiHHIIiiII', blob, 0)
    assert hsize == 40, 'not a BITMAPINFOHEADER'
    assert h2 == 2 * w, 'icon height must count colour and mask bitmaps'
    assert (planes, bpp, compression) == (1, 4, 0), (planes, bpp, compression)
    ncol = used or 16
    pal = [tuple(blob[40 + 4 * i + j] for j in (2, 1, 0)) for i in range(ncol)]
    assert pal == STANDARD_PALETTE, 'palette is not the standard 16 colours'
    xor_row = (w * 4 + 31) // 32 * 4
    and_row = (w + 31) // 32 * 4
    xor_at = 40 + 4 * ncol
    and_at = xor_at + xor_row * w
    assert len(blob) == and_at + and_row * w, 'colour bitmap and mask sizes'
    rows = []
    for y in range(w):                       # bottom-up
        src = w - 1 - y
        row = []
        for x in range(w):
            byte = blob[xor_at + src * xor_row + x // 2]
            index = byte >> 4 if x % 2 == 0 else byte & 15
            clear = blob[and_at + src * and_row + x // 8] >> (7 - x % 8) & 1
            if clear:
                assert index == 0, f'clear pixel ({x},{y}) has colour {index}'
                row.append((0, 0, 0, 0))
            else:
                row.append(STANDARD_PALETTE[index] + (255,))
        rows.append(row)
    return rows


def decode_png(data):
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat, head = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack_from('>I4s', data, pos)
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack_from('>I', data, pos + 8 + length)
        assert zlib.crc32(kind + body) == crc, f'bad CRC in {kind}'
        if kind == b'IHDR':
            head = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    w, h, depth, ctype, _, _, interlace = head
    assert (depth, ctype, interlace) == (8, 6, 0), 'expected 8-bit RGBA, not interlaced'
    raw, rows, prev = zlib.decompress(idat), [], bytearray(w * 4)
    for y in range(h):
        line = raw[y * (w * 4 + 1):(y + 1) * (w * 4 + 1)]
        ftype, cur = line[0], bytearray(line[1:])
        for i in range(len(cur)):
            a = cur[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if ftype == 1:
                cur[i] = (cur[i] + a) & 255
            elif ftype == 2:
                cur[i] = (cur[i] + b) & 255
            elif ftype == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(cur[x * 4:x * 4 + 4]) for x in range(w)])
        prev = cur
    return rows


class Icon(unittest.TestCase):
    def setUp(self):
        self.images = parse_ico(read('tindrel.ico'))

    def test_two_images_32_then_16_in_16_colours(self):
        self.assertEqual([(e['width'], e['height'], e['colours'], e['reserved'],
                           e['planes'], e['bpp']) for e, _, _ in self.images],
                         [(32, 32, 16, 0, 1, 4), (16, 16, 16, 0, 1, 4)])

    def test_each_picture_is_a_watch_on_a_clear_ground(self):
        for entry, rows, _ in self.images:
            n = entry['width']
            with self.subTest(size=n):
                corners = [rows[0][0], rows[0][-1], rows[-1][0], rows[-1][-1]]
                self.assertTrue(all(p[3] == 0 for p in corners), 'corners must be clear')
                self.assertEqual(rows[n // 2][n // 2][3], 255, 'the dial must be opaque')
                colours = {p[:3] for row in rows for p in row if p[3]}
                for name, rgb in (('white dial', (255, 255, 255)), ('black hands', (0, 0, 0)),
                                  ('red marks', (255, 0, 0)), ('grey rim', (128, 128, 128)),
                                  ('silver rim', (192, 192, 192))):
                    self.assertIn(rgb, colours, name)
                opaque = sum(p[3] == 255 for row in rows for p in row)
                self.assertGreater(opaque, n * n // 2, 'mostly watch, not mostly hole')

    def test_single_image_files_match_the_pair(self):
        # The single files hold the very images of the pair.
        for name, index in (('tindrel-32.ico', 0), ('tindrel-16.ico', 1)):
            with self.subTest(name):
                single = parse_ico(read(name))
                self.assertEqual(len(single), 1)
                self.assertEqual(single[0][2], self.images[index][2])

    def test_pngs_show_the_same_pictures(self):
        for name, index, k in (('tindrel-32.png', 0, 1), ('tindrel-16.png', 1, 1),
                               ('tindrel-64.png', 0, 2), ('tindrel-128.png', 0, 4)):
            with self.subTest(name):
                rows = self.images[index][1]
                enlarged = [[p for p in row for _ in range(k)] for row in rows for _ in range(k)]
                self.assertEqual(decode_png(read(name)), enlarged)


def decode_xpm(data):
    """An XPM image with one character a pixel -> rows of (r, g, b, a)."""
    strings = re.findall(r'"([^"]*)"', data.decode())
    w, h, ncolours, per_pixel = (int(v) for v in strings[0].split())
    assert per_pixel == 1, 'expected one character a pixel'
    colours = {}
    for line in strings[1:1 + ncolours]:
        key, kind, value = line[0], *line[1:].split()
        assert kind == 'c', f'colour {key!r} is not a colour visual'
        colours[key] = (0, 0, 0, 0) if value == 'None' else tuple(
            int(value[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
    rows = [[colours[c] for c in row] for row in strings[1 + ncolours:]]
    assert len(rows) == h and all(len(row) == w for row in rows), 'rows of the wrong size'
    return rows


class BuiltInIcon(unittest.TestCase):
    def test_xpms_show_the_icon_files_pictures(self):
        images = parse_ico(read('tindrel.ico'))
        for name, index in (('tindrel-32.xpm', 0), ('tindrel-16.xpm', 1)):
            with self.subTest(name):
                self.assertEqual(decode_xpm(read(name)), images[index][1])


class Logo(unittest.TestCase):
    def test_bottom_up_24_bit_on_white_at_both_sizes(self):
        # The 96-dpi picture, and the same at twice the size for high-dpi screens.
        for name, k in (('logo.bmp', 1), ('logo-2x.bmp', 2)):
            with self.subTest(name):
                self.check_logo(read(name), 66 * k, 114 * k, k)

    def check_logo(self, data, width, height, k):
        magic, file_size, _, _, offset = struct.unpack_from('<2sIHHI', data, 0)
        (hsize, w, h, planes, bpp, compression, image_size,
         _, _, used, _) = struct.unpack_from('<IiiHHIIiiII', data, 14)
        self.assertEqual((magic, file_size, offset, hsize), (b'BM', len(data), 54, 40))
        self.assertEqual((w, h, planes, bpp, compression, used), (width, height, 1, 24, 0, 0))
        stride = (width * 3 + 3) // 4 * 4
        self.assertEqual(len(data) - offset, stride * height)
        self.assertIn(image_size, (0, stride * height))

        def pixel(x, y):                                 # y counted from the top
            at = offset + (height - 1 - y) * stride + 3 * x
            b, g, r = data[at:at + 3]
            return r, g, b
        for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
            self.assertEqual(pixel(x, y), (255, 255, 255), f'ground at {x},{y}')
        rows = [[pixel(x, y) for x in range(width)] for y in range(height)]
        self.assertTrue(all(data[offset + y * stride + 3 * width:offset + (y + 1) * stride]
                            == bytes(stride - 3 * width) for y in range(height)),
                        'row padding must be zero')

        def band(y0, y1, test):
            return sum(test(*p) for row in rows[y0 * k:y1 * k] for p in row)
        # Top to bottom: blue, yellow, pink-red characters, then the black caption.
        thirds = [(0, 35), (35, 69), (69, 103)]
        blue = lambda r, g, b: b > 150 and r < 100
        yellow = lambda r, g, b: r > 200 and g > 170 and b < 80
        pink = lambda r, g, b: r > 200 and g < 90 and 60 < b < 140
        for (y0, y1), test, name in zip(thirds, (blue, yellow, pink), ('blue', 'yellow', 'pink')):
            self.assertGreater(band(y0, y1, test), 300 * k * k, f'{name} character in rows {y0}-{y1}')
            for other in {blue, yellow, pink} - {test}:
                self.assertLess(band(y0, y1, other), 10 * k * k, f'only {name} in rows {y0}-{y1}')
        self.assertGreater(band(103, 114, lambda r, g, b: r + g + b == 0), 20 * k * k, 'caption')


class Generator(unittest.TestCase):
    def test_committed_files_are_what_the_script_draws(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(SOURCE, 'tools', 'make_artwork.py'),
                            out], check=True)
            made = sorted(os.listdir(out))
            self.assertEqual(made, sorted(['tindrel.ico', 'tindrel-32.ico', 'tindrel-16.ico',
                                           'tindrel-16.png', 'tindrel-32.png', 'tindrel-64.png',
                                           'tindrel-128.png', 'logo.bmp', 'logo-2x.bmp',
                                           'tindrel-icons.rc', 'tindrel-32.xpm',
                                           'tindrel-16.xpm']))
            for name in made:
                with open(os.path.join(out, name), 'rb') as f:
                    drawn, committed = f.read(), read(name)
                if name.endswith('.png'):
                    # Another zlib may pack the same pixels into other bytes.
                    drawn, committed = decode_png(drawn), decode_png(committed)
                self.assertTrue(drawn == committed,
                                f'{name} differs: run tools/make_artwork.py and commit')


if __name__ == '__main__':
    unittest.main(verbosity=2)
