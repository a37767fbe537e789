"""Reusable pieces of the look: buttons, panels, backgrounds, atlases, tiles, faces."""
import math
import random

from PIL import Image, ImageDraw

from draw import (BACK, BACK_DARK, BLUE, CREAM, CREAM_DARK, GOLD, GOLD_DARK, GREEN, IVORY, NAVY,
                  RED, ROLES, WOOD_DARK, SS, circle, ellipse, finish, fit_size, line, mix, new,
                  polygon, radial, rr, s, sb, shadow, text, vgrad)


# ----------------------------------------------------------------------------- buttons

def button(w, h, caption, role="gold", pressed=False, size=None, radius=None):
    """A captioned push button; the pressed picture is darker, sunk and has its caption lower."""
    top, bottom, border = ROLES[role]
    r = radius if radius is not None else min(h / 2.4, 14)
    img = new(w, h)
    if pressed:
        top, bottom = mix(top, border, 0.35), mix(bottom, border, 0.3)
        rr(img, (1, 2, w - 1, h - 1), r, fill=border)
        rr(img, (3, 4, w - 3, h - 3), r - 2, grad=(bottom, top))
        rr(img, (3, 4, w - 3, h * 0.45), r - 2, fill=(0, 0, 0, 40))
        dy = 1.5
    else:
        shadow(img, (2, 2, w - 2, h - 2), r, blur=1.5, alpha=120, offset=(0, 1.5))
        rr(img, (1, 1, w - 1, h - 2.5), r, fill=border)
        rr(img, (3, 3, w - 3, h - 4.5), r - 2, grad=(top, bottom))
        rr(img, (5, 4, w - 5, 4 + (h - 8) * 0.45), max(1, r - 4), fill=(255, 255, 255, 70))
        dy = -0.5
    if caption:
        size = size or fit_size(caption, min(h * 0.46, 30), w - 16)
        text(img, (w / 2, h / 2 + dy), caption, size, fill=(255, 255, 255), stroke=size / 9,
             stroke_fill=mix(border, (0, 0, 0), 0.2))
    return finish(img)


def round_button(d, caption, role="wood", pressed=False, glyph=None):
    """A round icon button of diameter d with a short caption under a simple glyph."""
    top, bottom, border = ROLES[role]
    img = new(d, d)
    if pressed:
        top, bottom = mix(top, (0, 0, 0), 0.3), mix(bottom, (0, 0, 0), 0.25)
    else:
        ellipse(img, (2, 3, d - 1, d), fill=(0, 0, 0, 90))
    ellipse(img, (1, 1, d - 2, d - 2), fill=border)
    g = Image.new("RGBA", img.size, (0, 0, 0, 0))
    g.paste(vgrad(s(d - 8), s(d - 8), bottom if pressed else top, top if pressed else bottom),
            (s(4), s(4)))
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).ellipse(sb((4, 4, d - 5, d - 5)), fill=255)
    img.alpha_composite(Image.composite(g, Image.new("RGBA", img.size, (0, 0, 0, 0)), m))
    if not pressed:
        ellipse(img, (9, 6, d - 10, d * 0.45), fill=(255, 255, 255, 60))
    ellipse(img, (4, 4, d - 5, d - 5), outline=GOLD if not pressed else GOLD_DARK, width=1.5)
    dy = 1.5 if pressed else 0
    if glyph:
        glyph(img, d / 2, d * 0.40 + dy, d)
        text(img, (d / 2, d * 0.74 + dy), caption, d * 0.2, stroke=1.2,
             stroke_fill=mix(border, (0, 0, 0), 0.3))
    else:
        text(img, (d / 2, d / 2 + dy), caption, d * 0.3, stroke=1.5,
             stroke_fill=mix(border, (0, 0, 0), 0.3))
    return finish(img)


def close_button(d, pressed=False):
    img = new(d, d)
    body = (214, 60, 50) if not pressed else (150, 34, 28)
    if not pressed:
        ellipse(img, (2, 3, d - 1, d), fill=(0, 0, 0, 90))
    ellipse(img, (1, 1, d - 2, d - 2), fill=(255, 236, 200))
    ellipse(img, (4, 4, d - 5, d - 5), fill=body)
    if not pressed:
        ellipse(img, (8, 6, d - 9, d * 0.45), fill=(255, 255, 255, 70))
    k = d * 0.27
    c = d / 2 + (1 if pressed else 0)
    line(img, [(d / 2 - k, c - k), (d / 2 + k, c + k)], (255, 255, 255), d * 0.11)
    line(img, [(d / 2 + k, c - k), (d / 2 - k, c + k)], (255, 255, 255), d * 0.11)
    return finish(img)


def tab_button(w, h, caption, selected):
    img = new(w, h)
    if selected:
        rr(img, (1, 1, w - 1, h + 8), 10, fill=WOOD_DARK)
        rr(img, (3, 3, w - 3, h + 8), 8, grad=((255, 226, 140), (236, 170, 60)))
        text(img, (w / 2, h / 2 + 1), caption, fit_size(caption, 22, w - 14), fill=WOOD_DARK)
    else:
        rr(img, (1, 4, w - 1, h + 8), 10, fill=WOOD_DARK)
        rr(img, (3, 6, w - 3, h + 8), 8, grad=((186, 130, 80), (130, 80, 40)))
        text(img, (w / 2, h / 2 + 3), caption, fit_size(caption, 22, w - 14), fill=(250, 232, 200))
    return finish(img)


# ----------------------------------------------------------------------------- panels

def panel_into(img, box, title=None, style="cream", radius=18):
    """Draws a framed panel into a canvas; box in final units."""
    x0, y0, x1, y1 = box
    shadow(img, box, radius, blur=6, alpha=130, offset=(0, 4))
    rr(img, box, radius, grad=((150, 88, 44), (86, 46, 20)))
    rr(img, (x0 + 3, y0 + 3, x1 - 3, y1 - 3), radius - 2, outline=GOLD, width=1.5)
    inner = (x0 + 9, y0 + 9, x1 - 9, y1 - 9)
    if style == "cream":
        rr(img, inner, radius - 7, grad=(CREAM, CREAM_DARK))
    else:  # dark green felt inside
        rr(img, inner, radius - 7, grad=((34, 112, 70), (14, 66, 40)))
    rr(img, inner, radius - 7, outline=(120, 70, 30) if style == "cream" else GOLD_DARK, width=1)
    if title:
        ribbon(img, ((x0 + x1) / 2, y0 + 2), title)


def ribbon(img, top_centre, title, size=24):
    cx, ty = top_centre
    tw = max(120, len(title) * size * 1.05 + 56)
    h = size * 1.7
    pts = [(cx - tw / 2 - 14, ty), (cx + tw / 2 + 14, ty), (cx + tw / 2, ty + h / 2),
           (cx + tw / 2 + 14, ty + h), (cx - tw / 2 - 14, ty + h), (cx - tw / 2, ty + h / 2)]
    polygon(img, pts, fill=(150, 26, 30))
    rr(img, (cx - tw / 2, ty - 4, cx + tw / 2, ty + h - 2), 8, grad=((232, 64, 56), (168, 28, 32)))
    rr(img, (cx - tw / 2 + 3, ty - 1, cx + tw / 2 - 3, ty + h - 5), 6, outline=GOLD, width=1.2)
    if title:
        text(img, (cx, ty + h / 2 - 3), title, size, fill=(255, 240, 200), stroke=1.5,
             stroke_fill=(110, 16, 16), spacing=size * 0.25)


def panel(w, h, title=None, style="cream"):
    img = new(w, h)
    panel_into(img, (4, 4, w - 4, h - 6), title=title, style=style)
    return img


def field(img, box, label=None, label_size=22, label_fill=(92, 52, 20)):
    """A sunken entry slot with an optional caption on its left (caption right-aligned)."""
    x0, y0, x1, y1 = box
    rr(img, box, (y1 - y0) / 2.6, fill=(255, 255, 255, 90), outline=(150, 110, 70), width=1)
    if label:
        text(img, (x0 - 10, (y0 + y1) / 2), label, label_size, fill=label_fill, anchor="rm")


def check_box(img, cx, cy, size=30, label=None, label_size=20, fill=(92, 52, 20)):
    rr(img, (cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2), 6, fill=(255, 255, 255),
       outline=(120, 80, 40), width=2)
    if label:
        text(img, (cx + size / 2 + 8, cy), label, label_size, fill=fill, anchor="lm")


# ----------------------------------------------------------------------------- backgrounds

def table_felt(w, h, seed=7):
    img = new(w, h)
    img.alpha_composite(radial(s(w), s(h), (44, 138, 82), (14, 70, 40), scale=0.85))
    # A faint woven diamond pattern, regular so that it compresses well.
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    step = s(32)
    for k in range(-h * SS // step - 2, w * SS // step + h * SS // step + 2):
        d.line([(k * step, 0), (k * step + s(h), s(h))], fill=(255, 255, 255, 9), width=s(1))
        d.line([(k * step, s(h)), (k * step + s(h), 0)], fill=(255, 255, 255, 9), width=s(1))
    img.alpha_composite(layer)
    return img


def scenery(w, h, seed=3):
    """The lobby and login backdrop: a dusk-teal sky over layered hills and a lantern glow."""
    img = new(w, h)
    img.alpha_composite(radial(s(w), s(h), (40, 126, 120), (10, 42, 52), cx=0.5, cy=0.25,
                               scale=1.1))
    rnd = random.Random(seed)
    for layer_i, (col, base, amp) in enumerate([((18, 74, 70), 0.70, 40), ((14, 58, 56), 0.80, 34),
                                                 ((10, 42, 42), 0.90, 26)]):
        pts = [(0, h)]
        phase = rnd.random() * 6
        for x in range(0, w + 20, 20):
            y = h * base - amp * math.sin(x / (110 + 40 * layer_i) + phase) - \
                amp * 0.4 * math.sin(x / 37 + phase * 2)
            pts.append((x, y))
        pts.append((w, h))
        polygon(img, pts, fill=col)
    return img


def dim_surround(w, h, box, alpha=120):
    img = new(w, h, (0, 0, 0, alpha))
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).rectangle(sb(box), fill=255)
    img.putalpha(Image.composite(Image.new("L", img.size, 0), img.split()[3], m))
    return img


# ----------------------------------------------------------------------------- atlases

def atlas(chars, cw, ch, style="gold", size=None, draw_char=None):
    """A strip of len(chars) cells of cw x ch; every glyph centred in its own cell."""
    w = cw * len(chars)
    img = new(w, ch)
    fills = {
        "gold": ((255, 236, 150), (150, 80, 10)),
        "white": ((255, 255, 255), (20, 40, 30)),
        "red": ((255, 90, 70), (90, 10, 10)),
        "green": ((140, 255, 150), (10, 70, 20)),
        "cream": ((255, 246, 210), (90, 50, 20)),
        "brown": ((120, 60, 20), (255, 240, 210)),
    }[style]
    size = size or ch * 0.92
    for i, c in enumerate(chars):
        cx = i * cw + cw / 2
        if draw_char and draw_char(img, c, cx, ch):
            continue
        if c == "-":
            # A bar as wide as a digit's middle, at the height of a digit's waist.
            half, y = cw * 0.3, ch / 2
            for width, col in ((max(3, ch / 5.5), fills[1]), (max(1.8, ch / 9), fills[0])):
                ext = (width - max(1.8, ch / 9)) / 2
                line(img, [(cx - half - ext, y), (cx + half + ext, y)], col, width)
            continue
        text(img, (cx, ch / 2), c, fit_size(c, size, cw - 1), fill=fills[0],
             stroke=max(0.6, ch / 16), stroke_fill=fills[1], anchor="mm")
    return finish(img)


# ----------------------------------------------------------------------------- tiles

FACE_W, FACE_H = 50, 68      # face canvas
INK_X0, INK_X1 = 7, 43       # the glyphs keep inside this band so a lying tile stays tidy
INK_Y0, INK_Y1 = 3, 65

NUMERALS = "一二三四五六七八九"
DOT_COL = {"b": BLUE, "g": GREEN, "r": RED}


def _dot(img, cx, cy, r, col):
    c = DOT_COL[col]
    circle(img, cx, cy, r, fill=c)
    circle(img, cx, cy, r * 0.72, fill=IVORY)
    circle(img, cx, cy, r * 0.5, fill=c)
    circle(img, cx, cy, r * 0.2, fill=IVORY)


DOTS = {
    2: [(25, 18, 9, "g"), (25, 50, 9, "b")],
    3: [(14, 13, 8, "b"), (25, 34, 8, "r"), (36, 55, 8, "g")],
    4: [(15, 19, 8.5, "b"), (35, 19, 8.5, "g"), (15, 49, 8.5, "g"), (35, 49, 8.5, "b")],
    5: [(14, 14, 7.5, "b"), (36, 14, 7.5, "g"), (25, 34, 7.5, "r"), (14, 54, 7.5, "g"),
        (36, 54, 7.5, "b")],
    6: [(15, 13, 7.5, "g"), (35, 13, 7.5, "g"), (15, 36, 7.5, "r"), (35, 36, 7.5, "r"),
        (15, 56, 7.5, "r"), (35, 56, 7.5, "r")],
    7: [(13, 10, 6, "g"), (25, 18, 6, "g"), (37, 26, 6, "g"), (15, 42, 6.5, "r"),
        (35, 42, 6.5, "r"), (15, 57, 6.5, "r"), (35, 57, 6.5, "r")],
    8: [(15, 10, 6.4, "b"), (35, 10, 6.4, "b"), (15, 26, 6.4, "b"), (35, 26, 6.4, "b"),
        (15, 42, 6.4, "b"), (35, 42, 6.4, "b"), (15, 58, 6.4, "b"), (35, 58, 6.4, "b")],
    9: [(12, 13, 6, "b"), (25, 13, 6, "b"), (38, 13, 6, "b"), (12, 34, 6, "r"),
        (25, 34, 6, "r"), (38, 34, 6, "r"), (12, 55, 6, "g"), (25, 55, 6, "g"),
        (38, 55, 6, "g")],
}


def _stick(img, cx, cy, length, width=6.5, col="g"):
    body = GREEN if col == "g" else RED
    dark = mix(body, (0, 0, 0), 0.35)
    x0, x1 = cx - width / 2, cx + width / 2
    y0, y1 = cy - length / 2, cy + length / 2
    rr(img, (x0, y0, x1, y1), width / 2, fill=dark)
    rr(img, (x0 + 1, y0 + 0.8, x1 - 1, y1 - 0.8), width / 2 - 1, fill=body)
    line(img, [(cx - width * 0.12, y0 + 2), (cx - width * 0.12, y1 - 2)],
         mix(body, (255, 255, 255), 0.45), width * 0.18)
    for k in (0.5,):
        yy = y0 + length * k
        line(img, [(x0, yy), (x1, yy)], dark, 1.2)
    line(img, [(x0 + 0.5, y0 + 2.2), (x1 - 0.5, y0 + 2.2)], dark, 0.9)
    line(img, [(x0 + 0.5, y1 - 2.2), (x1 - 0.5, y1 - 2.2)], dark, 0.9)


STICKS = {
    2: [(25, 19, 26, "g"), (25, 49, 26, "g")],
    3: [(25, 19, 26, "g"), (16, 49, 26, "g"), (34, 49, 26, "g")],
    4: [(16, 19, 26, "g"), (34, 19, 26, "g"), (16, 49, 26, "g"), (34, 49, 26, "g")],
    5: [(13, 19, 26, "g"), (37, 19, 26, "g"), (25, 34, 26, "r"), (13, 49, 26, "g"),
        (37, 49, 26, "g")],
    6: [(13, 19, 26, "g"), (25, 19, 26, "g"), (37, 19, 26, "g"), (13, 49, 26, "g"),
        (25, 49, 26, "g"), (37, 49, 26, "g")],
    7: [(25, 12, 17, "r"), (13, 34, 18, "g"), (25, 34, 18, "g"), (37, 34, 18, "g"),
        (13, 55, 18, "g"), (25, 55, 18, "g"), (37, 55, 18, "g")],
    8: [(11, 19, 26, "g"), (20, 19, 26, "g"), (30, 19, 26, "g"), (39, 19, 26, "g"),
        (11, 49, 26, "g"), (20, 49, 26, "g"), (30, 49, 26, "g"), (39, 49, 26, "g")],
    9: [(13, 13, 18, "g"), (25, 13, 18, "r"), (37, 13, 18, "g"), (13, 34, 18, "g"),
        (25, 34, 18, "r"), (37, 34, 18, "g"), (13, 55, 18, "g"), (25, 55, 18, "r"),
        (37, 55, 18, "g")],
}

HONOURS = {1: ("東", NAVY), 2: ("南", NAVY), 3: ("西", NAVY), 4: ("北", NAVY), 5: ("中", RED),
           6: ("發", GREEN)}


def tile_face(suit, rank):
    """The face of one tile kind, drawn without a background so the body shows through."""
    img = new(FACE_W, FACE_H)
    if suit == 1:
        text(img, (25, 19), NUMERALS[rank - 1], 27, fill=NAVY, serif=True, tc=True)
        text(img, (25, 47), "萬", 31, fill=RED, serif=True, tc=True)
    elif suit == 2:
        if rank == 1:
            circle(img, 25, 34, 17.5, fill=GREEN)
            circle(img, 25, 34, 15, fill=IVORY)
            for k in range(12):
                a = k * math.pi / 6
                circle(img, 25 + 12 * math.cos(a), 34 + 12 * math.sin(a), 2, fill=BLUE)
            circle(img, 25, 34, 8.5, fill=RED)
            circle(img, 25, 34, 5.5, fill=IVORY)
            circle(img, 25, 34, 3, fill=RED)
        else:
            for cx, cy, r, col in DOTS[rank]:
                _dot(img, cx, cy, r, col)
    elif suit == 3:
        if rank == 1:
            # A tall bamboo cane with two leaves: the customary showpiece of the suit.
            _stick(img, 25, 36, 54, width=11, col="g")
            polygon(img, [(25, 22), (40, 10), (43, 14), (28, 26)], fill=GREEN)
            polygon(img, [(25, 40), (9, 30), (7, 35), (22, 44)], fill=GREEN)
            circle(img, 25, 9, 3.2, fill=RED)
        else:
            for cx, cy, ln, col in STICKS[rank]:
                _stick(img, cx, cy, ln, col=col)
    else:
        if rank == 7:
            rr(img, (INK_X0 + 2, 8, INK_X1 - 2, 60), 3, outline=BLUE, width=3)
            rr(img, (INK_X0 + 6, 12, INK_X1 - 6, 56), 2, outline=BLUE, width=1.2)
        else:
            ch, col = HONOURS[rank]
            text(img, (25, 34), ch, 37, fill=col, serif=True, tc=True)
    return finish(img)


# The high-contrast set: a large rank in the top-left corner, a suit mark beside it that is
# told apart by its shape (the character 万, a ring, two canes), and one big emblem of the
# suit below, all drawn in black or in dark inks outlined in black.
HC_INK = (0, 0, 0)
HC_RED = (150, 0, 0)
HC_BLUE = (0, 40, 150)
HC_GREEN = (0, 96, 36)
HC_WINDS = {1: ("東", "E"), 2: ("南", "S"), 3: ("西", "W"), 4: ("北", "N")}


def _hc_ring(img, cx, cy, r, col):
    circle(img, cx, cy, r, fill=HC_INK)
    circle(img, cx, cy, r - 1.5, fill=col)
    circle(img, cx, cy, r * 0.55, fill=IVORY)
    circle(img, cx, cy, r * 0.3, fill=HC_INK)


def _hc_cane(img, cx, y0, y1, w, col):
    rr(img, (cx - w / 2, y0, cx + w / 2, y1), w / 2, fill=HC_INK)
    rr(img, (cx - w / 2 + 1.3, y0 + 1.3, cx + w / 2 - 1.3, y1 - 1.3), w / 2 - 1.3, fill=col)
    line(img, [(cx - w / 2, (y0 + y1) / 2), (cx + w / 2, (y0 + y1) / 2)], HC_INK, 1.2)


def tile_face_hc(suit, rank):
    """A face of the high-contrast set (same canvas and ink band as tile_face)."""
    img = new(FACE_W, FACE_H)
    if suit in (1, 2, 3):
        text(img, (15, 15), str(rank), 28, fill=HC_INK, stroke=1.2, stroke_fill=IVORY)
        if suit == 1:
            text(img, (35, 15), "万", 17, fill=HC_INK)
            text(img, (25, 47), "萬", 30, fill=HC_RED, stroke=1, stroke_fill=HC_INK, serif=True,
                 tc=True)
        elif suit == 2:
            _hc_ring(img, 35, 15, 7, HC_INK)
            _hc_ring(img, 25, 47, 14, HC_BLUE)
        else:
            _hc_cane(img, 32, 6, 24, 4.5, HC_INK)
            _hc_cane(img, 39, 6, 24, 4.5, HC_INK)
            for cx in (15, 25, 35):
                _hc_cane(img, cx, 32, 63, 7, HC_GREEN)
    elif rank in HC_WINDS:
        ch, letter = HC_WINDS[rank]
        text(img, (14, 13), letter, 24, fill=HC_INK, stroke=1.2, stroke_fill=IVORY)
        text(img, (27, 44), ch, 32, fill=HC_INK, serif=True, tc=True)
    elif rank == 5:
        text(img, (25, 34), "中", 40, fill=HC_RED, stroke=1.4, stroke_fill=HC_INK, serif=True, tc=True)
    elif rank == 6:
        text(img, (25, 34), "發", 38, fill=HC_GREEN, stroke=1.4, stroke_fill=HC_INK, serif=True,
             tc=True)
    else:
        rr(img, (INK_X0 + 1, 6, INK_X1 - 1, 62), 3, outline=HC_INK, width=4)
        text(img, (25, 34), "白", 22, fill=HC_INK)
    return finish(img)


def hand_body(w=58, h=86):
    """The standing own-hand tile: green back rim on top, ivory face below."""
    img = new(w, h)
    shadow(img, (1, 1, w - 1, h - 1), 7, blur=1.2, alpha=90, offset=(0, 1))
    rr(img, (0.5, 0.5, w - 0.5, h - 0.5), 7, grad=((60, 170, 110), BACK_DARK))
    rr(img, (1.5, 9, w - 1.5, h - 1), 6, fill=(180, 170, 140))
    rr(img, (2, 9.5, w - 2, h - 2), 5.5, grad=(IVORY, (240, 232, 206)))
    line(img, [(6, 11), (w - 6, 11)], (255, 255, 255), 1)
    return finish(img)


def flat_body(w, h, face_h, face_up=True):
    """A tile lying on the table: its top surface, then the front edge of both layers."""
    img = new(w, h)
    rr(img, (0.3, 0.3, w - 0.3, h - 0.3), 4, fill=(60, 50, 40, 120))
    if face_up:
        rr(img, (0.5, 0.5, w - 0.5, h - 0.5), 4, fill=BACK_DARK)
        rr(img, (0.5, 0.5, w - 0.5, face_h + 3), 4, fill=(196, 184, 150))
        rr(img, (1, 1, w - 1, face_h), 3.5, grad=(IVORY, (244, 236, 212)))
    else:
        rr(img, (0.5, 0.5, w - 0.5, h - 0.5), 4, fill=(214, 204, 176))
        rr(img, (0.5, 0.5, w - 0.5, face_h + 2), 4, fill=BACK_DARK)
        rr(img, (1, 1, w - 1, face_h), 3.5, grad=((66, 176, 116), BACK))
    return finish(img)


def standing_back(w, h):
    """The opposite player's standing tile seen from behind."""
    img = new(w, h)
    rr(img, (0.3, 0.3, w - 0.3, h - 0.3), 5, fill=(6, 40, 24))
    rr(img, (1, 1, w - 1, 5), 3, fill=(240, 232, 208))
    rr(img, (1, 3.5, w - 1, 10), 3, fill=(110, 204, 150))
    rr(img, (1, 8.5, w - 1, h - 1), 4.5, grad=((40, 150, 96), (16, 92, 56)))
    line(img, [(4, 12), (4, h - 6)], (120, 210, 160), 1)
    return finish(img)


def side_back(w, h):
    """A side player's standing tile seen from across the table: ivory face edge towards its
    owner (left), green back towards the centre, the top surface as a lighter cap. A dark rim
    keeps it apart from the felt and from the next tile of the column."""
    img = new(w, h)
    rr(img, (0.3, 0.3, w - 0.3, h - 0.3), 4.5, fill=(6, 40, 24))
    rr(img, (1, 1, w * 0.42, h - 1), 3.5, grad=(IVORY, (222, 208, 176)))
    rr(img, (w * 0.40, 1, w - 1, h - 1), 3.5, grad=((58, 168, 110), (18, 96, 58)))
    rr(img, (1.2, 1.2, w - 1.2, 10), 3, grad=((140, 226, 176), (80, 186, 128)))
    rr(img, (1.2, 1.2, w * 0.42, 10), 3, fill=(255, 253, 244))
    line(img, [(w * 0.41, 10), (w * 0.41, h - 2)], (150, 130, 100), 0.8)
    line(img, [(2, h - 1.2), (w - 2, h - 1.2)], (0, 0, 0, 120), 1.2)
    return finish(img)


# ----------------------------------------------------------------------------- faces

SKIN = (255, 214, 178)


def avatar(d, gender):
    """A round portrait: 1 a young man with short dark hair, 2 a young woman with long hair."""
    img = new(d, d)
    k = d / 100
    bg = (92, 150, 220) if gender == 1 else (236, 120, 156)
    ellipse(img, (1, 1, d - 1, d - 1), fill=(255, 246, 220))
    ellipse(img, (4 * k, 4 * k, d - 4 * k, d - 4 * k), fill=bg)
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).ellipse(sb((4 * k, 4 * k, d - 4 * k, d - 4 * k)), fill=255)
    p = new(d, d)
    hair = (50, 34, 26) if gender == 1 else (92, 44, 30)
    if gender == 2:
        rr(p, (22 * k, 26 * k, 78 * k, 100 * k), 24 * k, fill=hair)
    # Shoulders.
    ellipse(p, (16 * k, 76 * k, 84 * k, 130 * k), fill=(250, 250, 250) if gender == 1 else
            (255, 226, 120))
    rr(p, (43 * k, 64 * k, 57 * k, 82 * k), 4 * k, fill=mix(SKIN, (0, 0, 0), 0.08))
    ellipse(p, (28 * k, 24 * k, 72 * k, 74 * k), fill=SKIN)
    if gender == 1:
        polygon(p, [(26 * k, 46 * k), (30 * k, 22 * k), (50 * k, 14 * k), (72 * k, 22 * k),
                    (75 * k, 46 * k), (66 * k, 32 * k), (44 * k, 34 * k), (34 * k, 30 * k)],
                fill=hair)
    else:
        polygon(p, [(27 * k, 52 * k), (30 * k, 24 * k), (50 * k, 16 * k), (70 * k, 24 * k),
                    (73 * k, 52 * k), (66 * k, 34 * k), (50 * k, 28 * k), (36 * k, 36 * k)],
                fill=hair)
        circle(p, 68 * k, 26 * k, 5 * k, fill=(240, 70, 110))
    for ex in (41, 59):
        ellipse(p, ((ex - 3) * k, 46 * k, (ex + 3) * k, 53 * k), fill=(40, 30, 30))
        circle(p, (ex + 1) * k, 48 * k, 1 * k, fill=(255, 255, 255))
    if gender == 2:
        circle(p, 36 * k, 58 * k, 4 * k, fill=(255, 150, 150, 150))
        circle(p, 64 * k, 58 * k, 4 * k, fill=(255, 150, 150, 150))
    line(p, [(44 * k, 61 * k), (50 * k, 64 * k), (56 * k, 61 * k)], (180, 60, 60), 2 * k)
    img.alpha_composite(Image.composite(p, Image.new("RGBA", img.size, (0, 0, 0, 0)), m))
    ellipse(img, (4 * k, 4 * k, d - 4 * k, d - 4 * k), outline=GOLD, width=2.5 * k)
    return finish(img)


def emoji(n, d=72):
    """Expression n (1..40): a round yellow face with one of many eye/mouth/extra combinations."""
    img = new(d, d)
    k = d / 72
    eyes = ["dot", "happy", "wide", "closed", "heart", "star", "cross", "wink", "sad", "angry"]
    mouths = ["smile", "grin", "open", "flat", "frown", "tongue", "o", "teeth"]
    extras = [None, "blush", "sweat", "tear", "anger", "zzz", "note", "question", "shine",
              "bang"]
    e = eyes[(n - 1) % 10]
    mo = mouths[(n * 3) % 8]
    ex = extras[((n - 1) // 4 + n) % 10]
    face = (255, 208, 64) if e != "angry" else (255, 150, 70)
    if ex == "zzz" or e == "closed":
        face = (250, 214, 110)
    ellipse(img, (3 * k, 5 * k, 69 * k, 71 * k), fill=(0, 0, 0, 60))
    ellipse(img, (3 * k, 3 * k, 69 * k, 69 * k), fill=mix(face, (160, 90, 0), 0.45))
    ellipse(img, (5 * k, 5 * k, 67 * k, 67 * k), fill=face)
    ellipse(img, (14 * k, 8 * k, 50 * k, 26 * k), fill=(255, 255, 255, 70))
    dark = (70, 40, 20)
    for side, ex0 in ((-1, 25), (1, 47)):
        cx, cy = ex0 * k, 30 * k
        if e == "dot":
            ellipse(img, (cx - 3.5 * k, cy - 5 * k, cx + 3.5 * k, cy + 5 * k), fill=dark)
        elif e == "happy":
            line(img, [(cx - 6 * k, cy + 2 * k), (cx, cy - 4 * k), (cx + 6 * k, cy + 2 * k)], dark,
                 3 * k)
        elif e == "wide":
            circle(img, cx, cy, 7 * k, fill=(255, 255, 255))
            circle(img, cx, cy, 7 * k, outline=dark, width=1.5 * k)
            circle(img, cx + side * 1.5 * k, cy, 3.2 * k, fill=dark)
        elif e == "closed":
            line(img, [(cx - 6 * k, cy), (cx + 6 * k, cy)], dark, 3 * k)
        elif e == "heart":
            circle(img, cx - 3 * k, cy - 2 * k, 3.6 * k, fill=RED)
            circle(img, cx + 3 * k, cy - 2 * k, 3.6 * k, fill=RED)
            polygon(img, [(cx - 6.5 * k, cy - 1 * k), (cx + 6.5 * k, cy - 1 * k), (cx, cy + 7 * k)],
                    fill=RED)
        elif e == "star":
            pts = []
            for i in range(10):
                rad = (7.5 if i % 2 == 0 else 3.2) * k
                a = -math.pi / 2 + i * math.pi / 5
                pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a)))
            polygon(img, pts, fill=(255, 120, 20))
        elif e == "cross":
            line(img, [(cx - 5 * k, cy - 5 * k), (cx + 5 * k, cy + 5 * k)], dark, 3 * k)
            line(img, [(cx + 5 * k, cy - 5 * k), (cx - 5 * k, cy + 5 * k)], dark, 3 * k)
        elif e == "wink":
            if side < 0:
                ellipse(img, (cx - 3.5 * k, cy - 5 * k, cx + 3.5 * k, cy + 5 * k), fill=dark)
            else:
                line(img, [(cx - 6 * k, cy - 2 * k), (cx, cy + 3 * k), (cx + 6 * k, cy - 2 * k)],
                     dark, 3 * k)
        elif e == "sad":
            ellipse(img, (cx - 3.5 * k, cy - 3 * k, cx + 3.5 * k, cy + 6 * k), fill=dark)
            line(img, [(cx - 7 * k * side, cy - 9 * k), (cx + 5 * k * side, cy - 6 * k)], dark,
                 2 * k)
        elif e == "angry":
            ellipse(img, (cx - 3.5 * k, cy - 2 * k, cx + 3.5 * k, cy + 6 * k), fill=dark)
            line(img, [(cx - 7 * k * side, cy - 9 * k), (cx + 5 * k * side, cy - 3 * k)], dark,
                 3 * k)
    my = 50 * k
    if mo == "smile":
        line(img, [(24 * k, my - 3 * k), (36 * k, my + 5 * k), (48 * k, my - 3 * k)], dark, 3 * k)
    elif mo == "grin":
        polygon(img, [(20 * k, my - 4 * k), (52 * k, my - 4 * k), (44 * k, my + 8 * k),
                      (28 * k, my + 8 * k)], fill=(150, 30, 30))
        polygon(img, [(22 * k, my - 4 * k), (50 * k, my - 4 * k), (48 * k, my)], fill=(255, 255, 255))
    elif mo == "open":
        ellipse(img, (28 * k, my - 6 * k, 44 * k, my + 8 * k), fill=(150, 30, 30))
        ellipse(img, (31 * k, my + 1 * k, 41 * k, my + 7 * k), fill=(255, 110, 110))
    elif mo == "flat":
        line(img, [(26 * k, my + 1 * k), (46 * k, my + 1 * k)], dark, 3 * k)
    elif mo == "frown":
        line(img, [(24 * k, my + 5 * k), (36 * k, my - 2 * k), (48 * k, my + 5 * k)], dark, 3 * k)
    elif mo == "tongue":
        line(img, [(24 * k, my - 3 * k), (36 * k, my + 3 * k), (48 * k, my - 3 * k)], dark, 3 * k)
        ellipse(img, (34 * k, my, 44 * k, my + 11 * k), fill=(240, 90, 110))
    elif mo == "o":
        circle(img, 36 * k, my + 2 * k, 4.5 * k, fill=(150, 30, 30))
    elif mo == "teeth":
        rr(img, (24 * k, my - 4 * k, 48 * k, my + 6 * k), 4 * k, fill=(255, 255, 255),
           outline=dark, width=1.5 * k)
        line(img, [(24 * k, my + 1 * k), (48 * k, my + 1 * k)], dark, 1 * k)
    if ex == "blush":
        ellipse(img, (10 * k, 38 * k, 22 * k, 45 * k), fill=(255, 110, 110, 150))
        ellipse(img, (50 * k, 38 * k, 62 * k, 45 * k), fill=(255, 110, 110, 150))
    elif ex == "sweat":
        polygon(img, [(58 * k, 10 * k), (63 * k, 20 * k), (53 * k, 20 * k)], fill=(120, 190, 255))
        circle(img, 58 * k, 21 * k, 5 * k, fill=(120, 190, 255))
    elif ex == "tear":
        circle(img, 22 * k, 42 * k, 3.5 * k, fill=(90, 170, 255))
        polygon(img, [(19 * k, 41 * k), (25 * k, 41 * k), (22 * k, 34 * k)], fill=(90, 170, 255))
    elif ex == "anger":
        for a in range(4):
            ang = a * math.pi / 2 + math.pi / 4
            line(img, [(58 * k + 3 * k * math.cos(ang), 13 * k + 3 * k * math.sin(ang)),
                       (58 * k + 8 * k * math.cos(ang), 13 * k + 8 * k * math.sin(ang))], RED,
                 2.5 * k)
    elif ex == "zzz":
        text(img, (58 * k, 12 * k), "Z", 12 * k, fill=(60, 90, 200))
        text(img, (66 * k, 4 * k), "z", 9 * k, fill=(60, 90, 200))
    elif ex == "note":
        circle(img, 60 * k, 18 * k, 3.5 * k, fill=(80, 60, 200))
        line(img, [(63 * k, 18 * k), (63 * k, 5 * k), (68 * k, 8 * k)], (80, 60, 200), 2 * k)
    elif ex == "question":
        text(img, (62 * k, 12 * k), "?", 18 * k, fill=(60, 90, 200), stroke=1 * k,
             stroke_fill=(255, 255, 255))
    elif ex == "shine":
        for cx, cy in ((60 * k, 10 * k), (10 * k, 14 * k)):
            polygon(img, [(cx, cy - 6 * k), (cx + 2 * k, cy), (cx, cy + 6 * k), (cx - 2 * k, cy)],
                    fill=(255, 255, 255))
            polygon(img, [(cx - 6 * k, cy), (cx, cy + 2 * k), (cx + 6 * k, cy), (cx, cy - 2 * k)],
                    fill=(255, 255, 255))
    elif ex == "bang":
        text(img, (62 * k, 12 * k), "!", 18 * k, fill=RED, stroke=1 * k,
             stroke_fill=(255, 255, 255))
    return finish(img)
