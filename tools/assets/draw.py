"""Drawing helpers shared by the picture generator.

Everything is drawn at SS times the final size and reduced once at the end, which gives
clean anti-aliased edges from Pillow's plain primitives. Nothing here is random unless a
seeded random.Random is passed in, so the output is the same on every run.
"""
import math
import zlib

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 4

SANS = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
SERIF = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc"
FACE_SC = 2  # face index of Simplified Chinese in the Noto CJK collections
FACE_TC = 3  # Traditional Chinese, for the tile characters

# Palette of the whole set.
FELT = (28, 104, 62)
FELT_DARK = (12, 60, 34)
WOOD = (104, 58, 28)
WOOD_DARK = (62, 32, 14)
GOLD = (232, 188, 92)
GOLD_DARK = (170, 118, 40)
CREAM = (251, 243, 222)
CREAM_DARK = (232, 214, 176)
INK = (40, 28, 20)
NAVY = (26, 40, 104)
RED = (196, 30, 44)
GREEN = (24, 132, 72)
BLUE = (30, 80, 164)
IVORY = (255, 252, 240)
IVORY_DARK = (226, 216, 188)
BACK = (30, 132, 84)
BACK_DARK = (16, 88, 54)

ROLES = {
    # role: (top colour, bottom colour, border)
    "gold": ((255, 214, 110), (226, 140, 28), (130, 70, 10)),
    "green": ((112, 214, 120), (28, 140, 64), (12, 76, 34)),
    "blue": ((116, 184, 255), (30, 96, 200), (14, 48, 110)),
    "red": ((255, 128, 112), (204, 40, 40), (110, 16, 16)),
    "gray": ((222, 222, 214), (150, 150, 140), (80, 80, 74)),
    "purple": ((206, 150, 255), (122, 56, 196), (66, 24, 110)),
    "wood": ((196, 128, 72), (120, 66, 30), (62, 32, 14)),
    "teal": ((110, 226, 214), (20, 140, 140), (10, 74, 74)),
}

_fonts = {}


def font(size, serif=False, tc=False):
    key = (size, serif, tc)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(SERIF if serif else SANS, size,
                                         index=FACE_TC if tc else FACE_SC)
    return _fonts[key]


def new(w, h, fill=(0, 0, 0, 0)):
    """A supersampled RGBA canvas for a w x h picture."""
    return Image.new("RGBA", (w * SS, h * SS), fill)


def finish(img):
    w, h = img.size[0] // SS, img.size[1] // SS
    return img.resize((w, h), Image.LANCZOS)


def s(v):
    """Final pixels to canvas pixels."""
    return int(round(v * SS))


def sb(box):
    return tuple(s(v) for v in box)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def rgba(c, a=255):
    return (c[0], c[1], c[2], a) if len(c) == 3 else c


def vgrad(w, h, top, bottom):
    """A vertical gradient, final-size units (w, h) given in canvas pixels."""
    col = Image.new("RGBA", (1, h))
    for y in range(h):
        col.putpixel((0, y), rgba(mix(top, bottom, y / max(1, h - 1))))
    return col.resize((w, h))


def radial(w, h, inner, outer, cx=0.5, cy=0.5, scale=0.75):
    """A radial gradient on a small grid, smoothly enlarged (cheap and banding-free)."""
    gw, gh = max(2, w // 8), max(2, h // 8)
    g = Image.new("RGBA", (gw, gh))
    for y in range(gh):
        for x in range(gw):
            dx = (x / (gw - 1) - cx) / scale
            dy = (y / (gh - 1) - cy) / scale * (h / w)
            t = min(1.0, math.sqrt(dx * dx + dy * dy))
            g.putpixel((x, y), rgba(mix(inner, outer, t * t)))
    return g.resize((w, h), Image.BICUBIC)


def mask_rr(size, box, r):
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).rounded_rectangle(box, r, fill=255)
    return m


def paste_fill(img, fill_img, mask):
    img.alpha_composite(Image.composite(fill_img, Image.new("RGBA", img.size, (0, 0, 0, 0)), mask))


def rr(img, box, r, fill=None, outline=None, width=1, grad=None):
    """Rounded rectangle in final units; fill may be a colour or grad=(top, bottom)."""
    b = sb(box)
    if grad is not None:
        g = Image.new("RGBA", img.size, (0, 0, 0, 0))
        gh = b[3] - b[1]
        g.paste(vgrad(b[2] - b[0], gh, grad[0], grad[1]), (b[0], b[1]))
        paste_fill(img, g, mask_rr(img.size, b, s(r)))
        fill = None
    if fill is not None or outline is not None:
        layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
        ImageDraw.Draw(layer).rounded_rectangle(
            b, s(r), fill=rgba(fill) if fill is not None else None,
            outline=rgba(outline) if outline is not None else None,
            width=max(1, s(width)) if outline is not None else 0)
        img.alpha_composite(layer)


def ellipse(img, box, fill=None, outline=None, width=1):
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ImageDraw.Draw(layer).ellipse(sb(box), fill=rgba(fill) if fill is not None else None,
                                  outline=rgba(outline) if outline is not None else None,
                                  width=max(1, s(width)))
    img.alpha_composite(layer)


def circle(img, cx, cy, r, **kw):
    ellipse(img, (cx - r, cy - r, cx + r, cy + r), **kw)


def polygon(img, pts, fill=None, outline=None, width=1):
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    d.polygon([(s(x), s(y)) for x, y in pts], fill=rgba(fill) if fill is not None else None)
    if outline is not None:
        d.line([(s(x), s(y)) for x, y in pts + [pts[0]]], fill=rgba(outline), width=s(width),
               joint="curve")
    img.alpha_composite(layer)


def line(img, pts, fill, width=1):
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ImageDraw.Draw(layer).line([(s(x), s(y)) for x, y in pts], fill=rgba(fill), width=s(width),
                               joint="curve")
    img.alpha_composite(layer)


def shadow(img, box, r, blur=3, alpha=110, offset=(0, 2)):
    """A soft drop shadow under a rounded box (drawn before the box)."""
    m = Image.new("L", img.size, 0)
    b = sb((box[0] + offset[0], box[1] + offset[1], box[2] + offset[0], box[3] + offset[1]))
    ImageDraw.Draw(m).rounded_rectangle(b, s(r), fill=alpha)
    m = m.filter(ImageFilter.GaussianBlur(s(blur)))
    img.alpha_composite(Image.merge("RGBA", (Image.new("L", img.size, 0),) * 3 + (m,)))


def text(img, xy, txt, size, fill=(255, 255, 255), anchor="mm", stroke=0,
         stroke_fill=(0, 0, 0), serif=False, tc=False, spacing=0, glow=0, glow_fill=None):
    """Text in final units; xy is the anchor point (Pillow anchors, default centre)."""
    f = font(s(size), serif, tc)
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    if spacing:
        # Letter-spaced text: lay the characters out one by one around the anchor.
        widths = [d.textlength(ch, font=f) for ch in txt]
        total = sum(widths) + s(spacing) * (len(txt) - 1)
        x = s(xy[0]) - (total / 2 if anchor[0] == "m" else (total if anchor[0] == "r" else 0))
        for ch, cw in zip(txt, widths):
            d.text((x, s(xy[1])), ch, font=f, fill=rgba(fill), anchor="l" + anchor[1],
                   stroke_width=s(stroke), stroke_fill=rgba(stroke_fill))
            x += cw + s(spacing)
    else:
        d.text((s(xy[0]), s(xy[1])), txt, font=f, fill=rgba(fill), anchor=anchor,
               stroke_width=s(stroke), stroke_fill=rgba(stroke_fill))
    if glow:
        a = layer.split()[3].filter(ImageFilter.GaussianBlur(s(glow)))
        g = Image.new("RGBA", img.size, rgba(glow_fill or (0, 0, 0)))
        g.putalpha(a.point(lambda v: min(255, v * 2)))
        img.alpha_composite(g)
    img.alpha_composite(layer)


def text_width(txt, size, serif=False, tc=False):
    f = font(s(size), serif, tc)
    return ImageDraw.Draw(Image.new("L", (1, 1))).textlength(txt, font=f) / SS


def fit_size(txt, size, max_w, serif=False):
    while size > 8 and text_width(txt, size, serif) > max_w:
        size -= 1
    return size


def checksum(name):
    """A stable small integer from a name, to vary details without randomness."""
    return zlib.crc32(name.encode("utf-8"))
