"""Krita as an editor, through kritarunner (kritarunner -s kritajobs): opens each job's PNG, paints
through the layer's pixel data and exports it.  Modes: default (the export
dialog's defaults: alpha kept, not indexed), indexed ("Save as indexed PNG,
if possible"; Krita saves indexed only without alpha), noalpha ("Store
alpha channel" off), indexed-noalpha (both).  Scripting in Krita 5.1
has no brush strokes: the antialiased brush is laid over the layer's pixels
by this script (a disc of soft edge along the line, as a brush of hardness
one half paints), blocks and erasing are set as the tools set them (the
eraser keeps a pixel's colour and takes its alpha away)."""
import math
import sys

from krita import InfoObject, Krita


def coverage(px, py, line, radius):
    x1, y1, x2, y2 = line
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / float(dx * dx + dy * dy or 1)))
    d = math.hypot(px - (x1 + t * dx), py - (y1 + t * dy))
    return max(0.0, min(1.0, radius + 0.5 - d))


def job(app, fields):
    png, mode, action = fields[:3]
    x, y, w, h, r, g, b = (int(v) for v in fields[3:10])
    line = [int(v) for v in fields[10:14]]
    radius = float(fields[14])
    doc = app.openDocument(png)
    doc.setBatchmode(True)
    node = doc.topLevelNodes()[0]
    W, H = doc.width(), doc.height()
    if action.startswith("block"):
        node.setPixelData(bytes([b, g, r, 255]) * (w * h), x, y, w, h)
    elif action == "erase":
        data = bytearray(node.pixelData(x, y, w, h))
        for i in range(3, len(data), 4):
            data[i] = 0
        node.setPixelData(bytes(data), x, y, w, h)
    elif action == "brush":
        data = bytearray(node.pixelData(0, 0, W, H))
        for py in range(H):
            for px in range(W):
                a = coverage(px, py, line, radius)
                if a <= 0:
                    continue
                i = 4 * (py * W + px)
                ob, og, orr, oa = data[i:i + 4]
                na = a + oa / 255.0 * (1 - a)
                for k, c in ((0, b), (1, g), (2, r)):
                    old = data[i + k]
                    data[i + k] = int(round((c * a + old * oa / 255.0 * (1 - a)) / na)) if na else 0
                data[i + 3] = int(round(na * 255))
        node.setPixelData(bytes(data), 0, 0, W, H)
    doc.refreshProjection()
    doc.waitForDone()
    info = InfoObject()
    info.setProperty("alpha", not mode.endswith("noalpha"))
    info.setProperty("indexed", mode.startswith("indexed"))
    info.setProperty("compression", 9)
    info.setProperty("forceSRGB", False)
    info.setProperty("saveSRGBProfile", False)
    info.setProperty("interlaced", False)
    ok = doc.exportImage(png, info)
    doc.close()
    if not ok:
        print("krita: %s: export failed" % png, file=sys.stderr)


def __main__(args):
    app = Krita.instance()
    for l in open(args[0]):
        try:
            job(app, l.rstrip("\n").split("\t"))
        except Exception as e:
            print("krita: %s: %s" % (l.split("\t")[0], e), file=sys.stderr)
