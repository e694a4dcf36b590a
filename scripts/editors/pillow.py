#!/usr/bin/python3
"""Pillow as an editor: opens each job's PNG, paints and saves it the way a
script author would.  Modes: asloaded (the image as Pillow opened it, an
indexed image for the converters' PNGs, saved with its transparency),
rgb (convert("RGB")), rgba (convert("RGBA")).  Jobs as measure.py writes
them, one a line."""
import sys

from PIL import Image, ImageDraw


def transparent_index(im):
    t = im.info.get("transparency")
    if isinstance(t, bytes):
        return next((i for i, a in enumerate(t) if a == 0), None)
    return t


def brush(im, colour, line, radius):
    """An antialiased stroke: drawn four times larger and scaled down, the
    usual way with Pillow, then laid over the picture."""
    if im.mode == "P":
        # an indexed image takes no antialiasing: a plain line
        ImageDraw.Draw(im).line(line, fill=colour, width=max(1, round(2 * radius)))
        return im
    scale = 4
    mask = Image.new("L", (im.width * scale, im.height * scale), 0)
    ImageDraw.Draw(mask).line([v * scale + scale // 2 for v in line], fill=255,
                              width=round(2 * radius * scale))
    mask = mask.resize(im.size, Image.LANCZOS)
    ink = Image.new(im.mode, im.size, colour + ((255,) if im.mode == "RGBA" else ()))
    im.paste(ink, (0, 0), mask)
    return im


def job(fields):
    png, mode, action = fields[:3]
    x, y, w, h, r, g, b = (int(v) for v in fields[3:10])
    line = [int(v) for v in fields[10:14]]
    radius = float(fields[14])
    im = Image.open(png)
    im.load()
    if mode == "rgb":
        im = im.convert("RGB")
    elif mode == "rgba":
        im = im.convert("RGBA")
    draw = ImageDraw.Draw(im)
    rect = [x, y, x + w - 1, y + h - 1]
    if action.startswith("block"):
        draw.rectangle(rect, fill=(r, g, b))
    elif action == "brush":
        im = brush(im, (r, g, b), line, radius)
    elif action == "erase":
        if im.mode == "RGBA":
            draw.rectangle(rect, fill=(0, 0, 0, 0))
        elif im.mode == "P" and transparent_index(im) is not None:
            draw.rectangle(rect, fill=transparent_index(im))
        else:
            print("pillow: %s: no transparency to erase to in mode %s" % (png, im.mode), file=sys.stderr)
            return
    im.save(png)


for l in open(sys.argv[1]):
    try:
        job(l.rstrip("\n").split("\t"))
    except Exception as e:  # a job that fails is recorded as not saved
        print("pillow: %s: %s" % (l.split("\t")[0], e), file=sys.stderr)
