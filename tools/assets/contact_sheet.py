"""Writes one PNG showing every picture under an assets folder, each labelled with its name
and size, on a checkerboard so that transparent areas are visible.

Usage: contact_sheet.py ASSETS_DIR OUT.png [MAX_CELL]
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def checker(w, h, k=8):
    img = Image.new("RGB", (w, h), (200, 200, 200))
    d = ImageDraw.Draw(img)
    for y in range(0, h, k):
        for x in range((y // k) % 2 * k, w, 2 * k):
            d.rectangle((x, y, x + k - 1, y + k - 1), fill=(160, 160, 160))
    return img


def main():
    root, out = sys.argv[1], sys.argv[2]
    max_cell = int(sys.argv[3]) if len(sys.argv) > 3 else 240
    names = []
    for base, _dirs, files in os.walk(root):
        for f in files:
            if f.endswith(".png"):
                names.append(os.path.relpath(os.path.join(base, f), root))
    names.sort(key=lambda n: (n.lower()))
    try:
        font = ImageFont.truetype(LABEL_FONT, 11)
    except OSError:
        font = ImageFont.load_default()
    cells = []
    for n in names:
        img = Image.open(os.path.join(root, n)).convert("RGBA")
        w, h = img.size
        k = min(1.0, max_cell / max(w, h))
        thumb = img.resize((max(1, int(w * k)), max(1, int(h * k))), Image.LANCZOS)
        cells.append((n, (w, h), thumb))
    cols = 8
    cw, ch = max_cell + 12, max_cell + 30
    rows = (len(cells) + cols - 1) // cols
    sheet = Image.new("RGB", (cols * cw, rows * ch), (255, 255, 255))
    d = ImageDraw.Draw(sheet)
    for i, (n, (w, h), thumb) in enumerate(cells):
        x, y = (i % cols) * cw + 6, (i // cols) * ch + 4
        bg = checker(thumb.size[0], thumb.size[1])
        bg.paste(thumb, (0, 0), thumb)
        sheet.paste(bg, (x + (max_cell - thumb.size[0]) // 2, y + (max_cell - thumb.size[1]) // 2))
        d.text((x, y + max_cell + 2), "%s %dx%d" % (n, w, h), fill=(0, 0, 0), font=font)
    sheet.save(out)
    print("%s: %d pictures" % (out, len(cells)))


if __name__ == "__main__":
    main()
