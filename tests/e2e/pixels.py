"""Reading a screenshot: its pixels, the contrast of colours, a label's text against its
background, and the lines of a 2-px border."""

import subprocess


def luminance(rgb):
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


class Screen:
    """A screenshot's pixels as (r, g, b) tuples."""

    def __init__(self, path):
        info = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                              text=True, check=True, timeout=30).stdout.split()
        self.width, self.height = int(info[0]), int(info[1])
        self.raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"],
                                  capture_output=True, check=True, timeout=30).stdout

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.raw[i:i + 3])

    def pixels(self, x, y, width, height):
        return [self.at(px, py) for py in range(y, y + height) for px in range(x, x + width)]


def commonest(pixels):
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get)


def text_contrast(screen, rect):
    """The contrast of a label's text with its background: the commonest colour of its
    rectangle, against the pixel that differs from it the most (the ink's full colour)."""
    pixels = screen.pixels(*rect)
    background = commonest(pixels)
    return max(contrast(p, background) for p in pixels), background


def edges(screen, rect):
    """The colour of each line of a 2-px border, corners left out: {(side, 'outer' or
    'inner'): (r, g, b)}."""
    x, y, w, h = rect
    lines = {}
    for depth, ring in ((0, "outer"), (1, "inner")):
        along_x = range(x + 2, x + w - 2)
        along_y = range(y + 2, y + h - 2)
        lines[("top", ring)] = [screen.at(px, y + depth) for px in along_x]
        lines[("bottom", ring)] = [screen.at(px, y + h - 1 - depth) for px in along_x]
        lines[("left", ring)] = [screen.at(x + depth, py) for py in along_y]
        lines[("right", ring)] = [screen.at(x + w - 1 - depth, py) for py in along_y]
    return {key: commonest(line) for key, line in lines.items()}
