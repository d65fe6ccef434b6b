#!/usr/bin/env python3
"""Draws the game's pictures and synthesises its sounds into content/.

Run by hand after changing a shape or a tune; the results are committed, so building the game needs
no Python. Pure standard library: pictures are written as PNG with zlib, sounds as 16-bit WAV.
"""
import math
import os
import random
import struct
import wave
import zlib

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "content")


# ---------------------------------------------------------------- pictures

def write_png(path, width, height, pixels):
    """pixels: function (x, y) -> (r, g, b, a) floats 0..1, y down."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r, g, b, a = pixels(x + 0.5, y + 0.5)
            rows += bytes(max(0, min(255, int(c * 255 + 0.5))) for c in (r, g, b, a))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def smooth(d, width=1.0):
    """Coverage of a shape at signed distance d (negative inside)."""
    return max(0.0, min(1.0, 0.5 - d / width))


def rounded_rect(w, h, radius):
    def sdf(x, y):
        qx = abs(x - w / 2) - (w / 2 - radius)
        qy = abs(y - h / 2) - (h / 2 - radius)
        outside = math.hypot(max(qx, 0), max(qy, 0))
        return outside + min(max(qx, qy), 0) - radius
    return sdf


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def polygon(points):
    def sdf(x, y):
        d = float("inf")
        inside = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            d = min(d, math.hypot(wx - ex * t, wy - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -d if inside else d
    return sdf


def star_points(cx, cy, outer, inner, n=5):
    pts = []
    for i in range(n * 2):
        a = -math.pi / 2 + i * math.pi / n
        r = outer if i % 2 == 0 else inner
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def fill(sdf, color, outline=None, outline_width=0):
    def px(x, y):
        d = sdf(x, y)
        a = smooth(d)
        if outline and outline_width:
            inner = smooth(d + outline_width)
            r = [outline[i] * (1 - inner) + color[i] * inner for i in range(3)]
            return (*r, a * (color[3] if len(color) > 3 else 1))
        return (*color[:3], a * (color[3] if len(color) > 3 else 1))
    return px


# A 5x7 pixel font for the digits and the few letters the pictures need.
GLYPHS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "!": ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
}


def text_sdf(text, x0, y0, cell):
    rects = []
    for i, ch in enumerate(text):
        rows = GLYPHS[ch]
        for ry, row in enumerate(rows):
            for rx, bit in enumerate(row):
                if bit == "1":
                    rects.append((x0 + (i * 6 + rx) * cell, y0 + ry * cell))

    def sdf(x, y):
        d = float("inf")
        for (rx, ry) in rects:
            qx = abs(x - (rx + cell / 2)) - cell / 2 * 0.92
            qy = abs(y - (ry + cell / 2)) - cell / 2 * 0.92
            d = min(d, math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - cell * 0.12)
        return d
    return sdf


def premultiplied_over(*layers):
    def px(x, y):
        r = g = b = a = 0.0
        for layer in layers:
            lr, lg, lb, la = layer(x, y)
            r = lr * la + r * (1 - la)
            g = lg * la + g * (1 - la)
            b = lb * la + b * (1 - la)
            a = la + a * (1 - la)
        return (r / a, g / a, b / a, a) if a > 1e-6 else (0, 0, 0, 0)
    return px


WHITE = (1, 1, 1, 1)
NAVY = (0.08, 0.17, 0.32, 1)
SEA = (0.05, 0.55, 0.75, 1)
GOLD = (1.0, 0.78, 0.15, 1)
CORAL = (0.98, 0.42, 0.33, 1)
GREEN = (0.3, 0.8, 0.4, 1)
GREY = (0.55, 0.58, 0.62, 1)


def sprites():
    out = {}
    out["button"] = (256, 96, fill(rounded_rect(256, 96, 40), WHITE))
    # Opaque: a dialog hides what lies under it, its backdrop only dims the rest.
    out["panel"] = (256, 256, fill(rounded_rect(256, 256, 36), WHITE))
    out["white"] = (8, 8, lambda x, y: WHITE)
    out["circle"] = (128, 128, fill(circle(64, 64, 62), WHITE))
    out["ring"] = (128, 128, fill(lambda x, y: abs(math.hypot(x - 64, y - 64) - 54) - 8, WHITE))
    # The controls read over any scene: a dark see-through disc under a white ring, each edged
    # in the other colour, so they show on a white hull and on dark water alike.
    ink = (0.03, 0.08, 0.16)
    out["joystick_base"] = (256, 256, premultiplied_over(
        fill(circle(128, 128, 124), (*ink, 0.4)),
        fill(lambda x, y: abs(math.hypot(x - 128, y - 128) - 116) - 6, (1, 1, 1, 0.9), ink, 2.5),
        fill(lambda x, y: abs(math.hypot(x - 128, y - 128) - 124) - 2, (*ink, 0.85))))
    out["joystick_knob"] = (128, 128, premultiplied_over(
        fill(circle(64, 64, 60), (1, 1, 1, 0.95), ink, 6),
        fill(circle(64, 64, 38), (0.85, 0.92, 1, 1), (0.35, 0.5, 0.7), 2)))
    out["control_disc"] = (192, 192, premultiplied_over(
        fill(circle(96, 96, 92), (*ink, 0.45)),
        fill(lambda x, y: abs(math.hypot(x - 96, y - 96) - 84) - 5, (1, 1, 1, 0.9), ink, 2.5),
        fill(lambda x, y: abs(math.hypot(x - 96, y - 96) - 92) - 2, (*ink, 0.85))))
    out["star"] = (128, 128, fill(polygon(star_points(64, 68, 60, 26)), GOLD, (0.7, 0.45, 0.05), 5))
    out["star_empty"] = (128, 128, fill(polygon(star_points(64, 68, 60, 26)), (1, 1, 1, 0.25),
                                        (1, 1, 1), 5))
    out["coin"] = (96, 96, premultiplied_over(fill(circle(48, 48, 44), (0.8, 0.55, 0.05, 1)),
                                              fill(circle(48, 48, 34), GOLD)))
    heart = lambda x, y: min(circle(34, 38, 22)(x, y), circle(62, 38, 22)(x, y),
                             polygon([(14, 46), (82, 46), (48, 86)])(x, y))
    out["heart"] = (96, 96, fill(heart, CORAL, (0.6, 0.15, 0.12), 4))
    lock_body = rounded_rect(64, 96, 10)
    out["lock"] = (96, 96, premultiplied_over(
        fill(lambda x, y: abs(math.hypot(x - 48, y - 42) - 18) - 6 if y < 48 else 99, GREY),
        fill(lambda x, y: lock_body(x - 16, y - 30) if y > 40 else 99, (0.35, 0.38, 0.42, 1))))
    out["tick"] = (96, 96, fill(polygon([(14, 50), (26, 38), (44, 56), (78, 20), (90, 32), (44, 80)]),
                                GREEN))
    out["arrow_right"] = (96, 96, fill(polygon([(28, 14), (82, 48), (28, 82)]), WHITE))
    out["arrow_left"] = (96, 96, fill(polygon([(68, 14), (14, 48), (68, 82)]), WHITE))
    out["pause"] = (96, 96, fill(lambda x, y: min(rounded_rect(18, 64, 5)(x - 24, y - 16),
                                                  rounded_rect(18, 64, 5)(x - 54, y - 16)), WHITE))
    out["play"] = (96, 96, fill(polygon([(30, 16), (80, 48), (30, 80)]), WHITE))
    gear = lambda x, y: (math.hypot(x - 48, y - 48) - (30 + 8 * (math.cos(8 * math.atan2(y - 48, x - 48)) > 0)))
    out["gear"] = (96, 96, premultiplied_over(fill(gear, WHITE), fill(circle(48, 48, 12), (0, 0, 0, 1))))
    note = lambda x, y: min(circle(34, 70, 14)(x, y), rounded_rect(8, 56, 3)(x - 40, y - 14),
                            polygon([(40, 14), (74, 24), (74, 36), (40, 26)])(x, y))
    speaker = polygon([(16, 36), (34, 36), (56, 16), (56, 80), (34, 60), (16, 60)])
    phone = lambda x, y: rounded_rect(40, 68, 8)(x - 28, y - 14)
    for name, shape in (("music", note), ("sound", speaker), ("vibration", phone)):
        out[name + "_on"] = (96, 96, fill(shape, WHITE))
        out[name + "_off"] = (96, 96, premultiplied_over(
            fill(shape, (1, 1, 1, 0.45)), fill(lambda x, y: slash(x, y), CORAL)))
    for n in ("3", "2", "1"):
        out["count_" + n] = (160, 200, premultiplied_over(
            fill(text_sdf(n, 30 + 15 * (n == "1"), 14, 24), WHITE),))
    out["count_go"] = (320, 200, fill(text_sdf("GO!", 20, 14, 24), GOLD))
    out["logo"] = (512, 256, premultiplied_over(
        fill(rounded_rect(512, 256, 60), SEA),
        fill(circle(256, 130, 80), (1, 1, 1, 0.95)),
        fill(lambda x, y: math.hypot(x - 226, y - 100) - 22, (1, 1, 1, 1)),
        fill(lambda x, y: abs(y - 210 - 8 * math.sin(x / 30)) - 10, (0.6, 0.9, 1, 0.9))))
    out.update(shop_item_sprites())
    return out


def shop_item_sprites():
    """The shop's beach finds, 128 pixels square, drawn from simple shapes."""
    out = {}
    ink = (0.35, 0.2, 0.15)
    # A scallop shell: a fan above its hinge with ribs cut into it.
    fan = lambda x, y: max(math.hypot(x - 64, y - 92) - 56, 40 - y, y - 96)
    ribs = lambda x, y: abs(math.sin(7 * math.atan2(y - 92, x - 64))) * 10 - 3
    out["item_shell"] = (128, 128, premultiplied_over(
        fill(fan, (1.0, 0.78, 0.62, 1), ink, 4),
        fill(lambda x, y: max(fan(x, y) + 6, ribs(x, y)), (0.95, 0.6, 0.5, 1)),
        fill(lambda x, y: rounded_rect(36, 20, 6)(x - 46, y - 90), (1.0, 0.7, 0.55, 1), ink, 3)))
    out["item_starfish"] = (128, 128, premultiplied_over(
        fill(polygon(star_points(64, 68, 58, 24)), CORAL, (0.6, 0.15, 0.12), 4),
        fill(circle(64, 68, 8), (1, 0.75, 0.6, 1))))
    anchor = lambda x, y: min(
        rounded_rect(12, 70, 5)(x - 58, y - 30),                  # shank
        abs(math.hypot(x - 64, y - 22) - 11) - 5,                  # ring
        rounded_rect(56, 10, 5)(x - 36, y - 44),                   # stock
        max(abs(math.hypot(x - 64, y - 66) - 36) - 6, 66 - y))     # arms
    out["item_anchor"] = (128, 128, fill(anchor, NAVY, (0.03, 0.08, 0.16), 3))
    ring = lambda x, y: abs(math.hypot(x - 64, y - 64) - 40) - 16
    bands = lambda x, y: max(ring(x, y), -abs(math.cos(2 * math.atan2(y - 64, x - 64))) * 40 + 28)
    out["item_lifebuoy"] = (128, 128, premultiplied_over(
        fill(ring, WHITE, (0.4, 0.4, 0.45), 3), fill(bands, CORAL)))
    tower = polygon([(46, 118), (82, 118), (74, 40), (54, 40)])
    stripes = lambda x, y: max(tower(x, y), abs(((y - 52) % 28) - 7) - 7)
    out["item_lighthouse"] = (128, 128, premultiplied_over(
        fill(tower, WHITE, NAVY, 3), fill(stripes, CORAL),
        fill(lambda x, y: rounded_rect(32, 22, 4)(x - 48, y - 18), GOLD, NAVY, 3),
        fill(polygon([(44, 20), (84, 20), (64, 4)]), NAVY)))
    out["item_pearl"] = (128, 128, premultiplied_over(
        fill(lambda x, y: max(math.hypot(x - 64, y - 78) - 44, 78 - y), (0.55, 0.4, 0.6, 1),
             (0.3, 0.2, 0.35), 3),
        fill(circle(64, 62, 30), (0.97, 0.95, 1, 1), (0.6, 0.6, 0.7), 2),
        fill(circle(54, 52, 8), (1, 1, 1, 0.9))))
    return out


def slash(x, y):
    # A diagonal bar from the top right to the bottom left.
    ax, ay, bx, by = 82, 14, 14, 82
    ex, ey = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
    return math.hypot(x - ax - ex * t, y - ay - ey * t) - 6


# ---------------------------------------------------------------- sounds

RATE = 22050


def write_wav(path, samples):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 30000)) for s in samples))


def tone(freq, seconds, volume=0.5, attack=0.005, decay=None, shape="sine"):
    n = int(RATE * seconds)
    decay = decay if decay is not None else seconds
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-t / decay * 3)
        ph = 2 * math.pi * freq * t
        if shape == "square":
            v = 1.0 if math.sin(ph) > 0 else -1.0
            v *= 0.4
        elif shape == "triangle":
            v = 2 / math.pi * math.asin(math.sin(ph))
        else:
            v = math.sin(ph)
        out.append(v * env * volume)
    return out


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def seq(notes, step, **kw):
    out = []
    for f in notes:
        out += tone(f, step, **kw) if f else [0.0] * int(RATE * step)
    return out


def note(name):
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    return 440 * 2 ** ((names[name[0]] + 12 * (int(name[-1]) - 4)) / 12)


def sounds():
    rnd = random.Random(7)
    out = {}
    out["click"] = tone(1400, 0.05, 0.4, decay=0.02)
    out["level_start"] = seq([note(n) for n in ("C5", "E5", "G5", "C6")], 0.12, volume=0.35,
                             shape="triangle")
    out["alert"] = seq([880, 0, 880, 0, 880], 0.1, volume=0.4, shape="square")
    out["complete"] = mix(seq([note(n) for n in ("G4", "C5", "E5", "G5", "E5", "G5")], 0.14,
                              volume=0.35, shape="triangle"),
                          seq([note("C4")] * 6, 0.14, volume=0.15))
    out["fail"] = seq([note(n) for n in ("E4", "D4", "C4", "A3")], 0.2,
                      volume=0.35, shape="triangle")
    out["checkpoint"] = mix(tone(note("E6"), 0.4, 0.3, decay=0.25), tone(note("B6"), 0.4, 0.15,
                                                                         decay=0.2))
    n = int(RATE * 0.6)
    out["splash"] = [rnd.uniform(-1, 1) * 0.5 * math.exp(-i / n * 4) *
                     (0.5 + 0.5 * math.sin(i / 40)) for i in range(n)]
    melody = "C5 E5 G5 E5 A4 C5 E5 C5 F4 A4 C5 A4 G4 B4 D5 B4".split()
    bass = "C3 C3 A2 A2 F2 F2 G2 G2".split()
    lead = seq([note(m) for m in melody] * 2, 0.25, volume=0.18, shape="triangle", decay=0.3)
    low = seq([note(b) for b in bass] * 2, 0.5, volume=0.22, decay=0.6)
    out["music"] = mix(lead, low)
    return out


def main():
    for name, (w, h, px) in sprites().items():
        write_png(os.path.join(ROOT, "sprites", name + ".png"), w, h, px)
    for name, samples in sounds().items():
        write_wav(os.path.join(ROOT, "audio", name + ".wav"), samples)


if __name__ == "__main__":
    main()
