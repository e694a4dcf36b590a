#!/usr/bin/python3
"""Measures what paint programs do to the converters' PNGs on the way back.

For each editor and save mode, four PNGs of the sample tree (a picture, a
translucent glow, a pack frame and a font glyph), converted once with each
palette set of SETS (each set's tree in a folder of its own), are opened and saved
untouched, with a block painted in a colour of the PNG, with a block in a
colour of the palette that the PNG does not hold, with an antialiased brush
stroke, and with a block erased.  Each edited PNG is put back with pngback;
the asset file it wrote is converted again and its PNG compared with what
was painted.  The frame, made with forceTransparent on, is put back twice:
with --force-transparent and without it (where pngback should refuse with
its hint, never write damaged art).  Where pngback refuses a PNG, --nearest
and --dither are tried in a separate folder and compared the same way.

    measure.py BUILD OUT EDITOR...      EDITOR: gimp krita imagemagick pillow
                                                grafx2 mtpaint kolourpaint
    measure.py --again BUILD OUT EDITOR...
                                        pngback once more over the PNGs the
                                        editors saved (after pngback changed)
    measure.py --summary OUT            the tables of every measured editor

OUT/<editor>/results.tsv holds one line a case and put-back;
OUT/<editor>/<mode>/<subject>-<set>/<action>/ holds the cases themselves, so
every saved PNG can be looked at.
"""
import json
import os
import shutil
import subprocess
import sys
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

# The palette sets the sample tree is converted with, each into a folder of
# its own: lushday holds every palette the samples name, the default set
# Shell lacks most, so their bitmaps are drawn with its fallback palette.
SETS = ["lushday", "Shell"]
# name, asset file below the sample tree, the PNG edited, forceTransparent
# the converter was given, converter, the --force-transparent choices
# pngback is run with (a PNG made with forceTransparent on is also put back
# without it: the settings' hint, never damaged art)
KINDS = [
    ("picture", "pictures/sunset.bmp", "pictures/sunset.png", False, "pictconv", [False]),
    ("glow", "pictures/effects/glow.bmp", "pictures/effects/glow.png", False, "pictconv", [False]),
    ("frame", "packs/icons.pba", "packs/icons.pba.001.png", True, "packconv", [True, False]),
    ("glyph", "fonts/letters.pft", "fonts/letters.pft.001.png", False, "fontconv", [False]),
]
# One subject a kind and set: (key, name, asset, png, set, forceTransparent,
# converter, forces); a font is converted with Shell whatever the set, and
# put back with the set given all the same.
SUBJECTS = [("%s-%s" % (k[0], pset), k[0], k[1], k[2], pset) + k[3:] for pset in SETS for k in KINDS]
OLD = 946684800  # the edited PNG's time before the editor saves it
ACTIONS = ["untouched", "block-own", "block-pal", "brush", "erase"]

# The save modes each editor is measured in; the editor's piece knows them.
MODES = {
    "gimp": ["indexed", "rgb", "flatten", "gpl"],
    "krita": ["default", "indexed", "noalpha", "indexed-noalpha"],
    "imagemagick": ["default", "png8", "png24", "png32", "flatten"],
    "pillow": ["asloaded", "rgb", "rgba"],
    "grafx2": ["default"],
    "mtpaint": ["default"],
    "kolourpaint": ["8bit", "24bit"],
}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def converter_args(build, subject, folder):
    _, _, _, _, pset, force, conv, _ = subject
    tool = os.path.join(build, "tools", conv, conv)
    flag = "y" if force else "n"
    if conv == "fontconv":
        return [tool, folder, flag]
    return [tool, folder, pset, flag]


def pngback_args(build, pset, force):
    args = [os.path.join(os.path.abspath(build), "tools", "pngback", "pngback"), "--set", pset]
    if force:
        args.append("--force-transparent")
    return args


def rgba(path):
    with Image.open(path) as im:
        return im.convert("RGBA")


def same(a, b):
    return a == b or (a[3] == 0 and b[3] == 0)


def palette_of(pals, subject, png):
    """The palette (256 RGBA tuples) the PNG was made with: the one of its
    set whose colours hold every colour of the PNG's own table."""
    pset = subject[4]
    with Image.open(png) as im:
        plte = im.getpalette()[: 3 * len(im.getcolors(256))]
        used = {tuple(c[1][:3]) for c in im.convert("RGBA").getcolors(256)}
    best = None
    for f in sorted(os.listdir(os.path.join(pals, pset))):
        if not f.endswith(".png"):
            continue
        colours = list(rgba(os.path.join(pals, pset, f)).getdata())
        rgbs = {c[:3] for c in colours}
        if used <= rgbs:
            best = (f[:-4], colours)
            break
    return best


def plan(root, build, pals):
    """Per subject: the palette, the colours and the places painted."""
    subjects = {}
    for s in SUBJECTS:
        png = os.path.join(root, "samples", s[4], s[3])
        img = rgba(png)
        w, h = img.size
        index, colours = palette_of(pals, s, png)
        counts = {}
        for c in img.getdata():
            counts[c] = counts.get(c, 0) + 1
        used = set(counts)
        # a colour the PNG holds: its most common opaque colour (a picture
        # with none, the glow, gets its most opaque colour, painted opaque
        # as a colour picker gives it)
        opaque = [c for c in counts if c[3] == 255]
        own = max(opaque, key=lambda c: counts[c]) if opaque else max(counts, key=lambda c: c[3])
        # a colour of the palette the PNG does not hold, held once and
        # opaque where the palette has opaque colours (a fallback palette's
        # alphas are all 0 in its export: the bitmap's kind gives them)
        rgbs = [c[:3] for c in colours]
        once = [c for c in colours if rgbs.count(c[:3]) == 1 and c[:3] not in {u[:3] for u in used}]
        once = [c for c in once if c[3] == 255] or once
        pal = once[len(once) // 2]
        bw, bh = max(2, w // 5), max(2, h // 5)
        radius = max(1.5, min(w, h) / 12)
        subjects[s[0]] = {
            "png": s[3],
            "size": [w, h],
            "palette": index,
            "own": list(own[:3]),
            "pal": list(pal[:3]),
            "block": [w // 4, h // 4, bw, bh],
            "erase": [w // 2, h // 2, bw, bh],
            "line": [w // 5, h * 3 // 5, w * 4 // 5, h * 3 // 5],
            "radius": radius,
        }
    return subjects


def region(spec, action):
    """The pixels an action may touch, as (x0, y0, x1, y1), end exclusive."""
    if action in ("block-own", "block-pal"):
        x, y, w, h = spec["block"]
        return (x, y, x + w, y + h)
    if action == "erase":
        x, y, w, h = spec["erase"]
        return (x, y, x + w, y + h)
    if action == "brush":
        x1, y1, x2, y2 = spec["line"]
        r = int(spec["radius"]) + 4  # the soft edge and a resampling's ringing
        return (min(x1, x2) - r, min(y1, y2) - r, max(x1, x2) + r + 1, max(y1, y2) + r + 1)
    return (0, 0, 0, 0)


def expected(original, spec, action):
    """The picture as painted: None inside the brush's reach (not judged)."""
    w, h = original.size
    px = list(original.getdata())
    x0, y0, x1, y1 = region(spec, action)
    for y in range(max(0, y0), min(h, y1)):
        for x in range(max(0, x0), min(w, x1)):
            i = y * w + x
            if action == "block-own":
                px[i] = tuple(spec["own"]) + (255,)
            elif action == "block-pal":
                px[i] = tuple(spec["pal"]) + (255,)
            elif action == "erase":
                px[i] = (0, 0, 0, 0)
            elif action == "brush":
                px[i] = None
    return px


def compare(got, want, spec, action):
    """(pixels outside the action's reach that differ, pixels inside that
    differ from what was painted)."""
    w, h = got.size
    x0, y0, x1, y1 = region(spec, action)
    outside = inside = 0
    for i, c in enumerate(got.getdata()):
        if want[i] is None:
            continue
        if not same(c, want[i]):
            x, y = i % w, i // w
            if x0 <= x < x1 and y0 <= y < y1:
                inside += 1
            else:
                outside += 1
    return outside, inside


def describe_png(path):
    if not os.path.exists(path):
        return "missing"
    with Image.open(path) as im:
        kind = im.mode
        t = im.info.get("transparency")
        if kind == "P":
            n = len(im.getpalette() or []) // 3
            kind += "%d" % n
            if isinstance(t, bytes):
                kind += "/tRNS%d" % len(t)
            elif t is not None:
                kind += "/tRNS1"
        elif t is not None:
            kind += "/tRNScolour"
        return kind


def first_line(text):
    lines = [l for l in text.splitlines() if l and not l[0].isdigit()]
    return lines[0] if lines else ""


def reconvert(build, subject, asset, into):
    """Converts one asset file alone and returns its edited bitmap's PNG."""
    shutil.rmtree(into, ignore_errors=True)
    os.makedirs(into)
    shutil.copy2(asset, into)
    run(converter_args(build, subject, into))
    return rgba(os.path.join(into, os.path.basename(subject[3])))


def label_of(subject, force, extra):
    """The folder name of one put-back: the frame without
    --force-transparent, and --nearest or --dither, each into its own."""
    parts = [] if force == subject[5] else ["noforce"]
    parts += [e.lstrip("-") for e in extra if e != "--accept-flattened"]
    return "-".join(parts) or "back"


def putback(build, subject, force, case, spec, action, original, extra):
    """Runs pngback over the case's asset file (into a copy for extra
    options or a second put-back of the same PNG) and judges the result."""
    asset = os.path.join(case, os.path.basename(subject[2]))
    label = label_of(subject, force, extra)
    args = pngback_args(build, subject[4], force) + extra
    inplace = label == "back"
    target = asset
    if not inplace:
        out = os.path.join(case, label)
        shutil.rmtree(out, ignore_errors=True)
        args += ["-o", out]
        target = os.path.join(out, os.path.basename(asset))
    before = os.stat(asset).st_mtime_ns
    # run in the case's folder: -o lays the asset file out by the path
    # given, here its name alone
    r = run(args + [os.path.basename(asset)], cwd=case)
    said = r.stdout.splitlines()[0].split(": ", 1)[1] if r.stdout.strip() else ""
    result = {"status": r.returncode, "said": said, "error": first_line(r.stderr)}
    if inplace:
        result["mtime kept"] = os.stat(asset).st_mtime_ns == before
    if r.returncode == 0:
        if not os.path.exists(target):
            target = asset  # unchanged under -o: nothing written
        got = reconvert(build, subject, target, os.path.join(case, label + "-check"))
        result["outside"], result["inside"] = compare(got, expected(original, spec, action), spec, action)
    return result


def short(res):
    if not res:
        return ""
    if res["status"] != 0:
        return "refused: " + res["error"].split(": ", 2)[-1]
    text = res["said"].split(", written to ")[0]
    text = text.replace(" bitmaps changed", "").replace("1 of 1, ", "")
    return "%s; %d off, %d wrong" % (text, res["outside"], res["inside"])


def prepare(root, editor, subjects):
    jobs = []
    for mode in MODES[editor]:
        for s in SUBJECTS:
            spec = subjects[s[0]]
            for action in ACTIONS:
                case = os.path.join(root, editor, mode, s[0], action)
                shutil.rmtree(case, ignore_errors=True)
                os.makedirs(case)
                src = os.path.join(root, "samples", s[4], s[2])
                shutil.copy2(src, case)
                stem = os.path.basename(s[2])
                folder = os.path.dirname(src)
                for f in os.listdir(folder):
                    if f.endswith(".png") and (f == os.path.basename(s[3]) or f.startswith(stem + ".")):
                        shutil.copy2(os.path.join(folder, f), case)
                png = os.path.join(case, os.path.basename(s[3]))
                os.utime(png, (OLD, OLD))  # saved by the editor when newer
                colour = spec["own"] if action == "block-own" else spec["pal"]
                x, y, w, h = spec["erase"] if action == "erase" else spec["block"]
                # the palette by the number it goes by (minus1.gpl is "-1")
                number = spec["palette"].replace("minus", "-")
                jobs.append([png, mode, action, x, y, w, h] + colour + spec["line"]
                            + ["%.1f" % spec["radius"], number, s[4]])
    path = os.path.join(root, editor, "jobs.tsv")
    with open(path, "w") as f:
        for j in jobs:
            f.write("\t".join(str(v) for v in j) + "\n")
    return path


def fresh(root, subject, case):
    """Puts the case's asset file back as it was made (its time too)."""
    shutil.copy2(os.path.join(root, "samples", subject[4], subject[2]), case)


def restore(root, editor):
    """Puts each case's asset file back as it was made, so pngback can be
    run again over the PNGs the editor saved."""
    for mode in MODES[editor]:
        for s in SUBJECTS:
            for action in ACTIONS:
                case = os.path.join(root, editor, mode, s[0], action)
                if not os.path.isdir(case):
                    continue
                fresh(root, s, case)
                for d in os.listdir(case):
                    if os.path.isdir(os.path.join(case, d)):
                        shutil.rmtree(os.path.join(case, d), ignore_errors=True)


def evaluate(root, build, editor, subjects):
    rows = []
    for mode in MODES[editor]:
        for s in SUBJECTS:
            spec = subjects[s[0]]
            original = rgba(os.path.join(root, "samples", s[4], s[3]))
            for action in ACTIONS:
                case = os.path.join(root, editor, mode, s[0], action)
                png = os.path.join(case, os.path.basename(s[3]))
                saved = os.path.exists(png) and os.stat(png).st_mtime > OLD
                done = {}
                # the put-backs into a copy first: the last one writes into
                # the case's own asset file
                for force in sorted(s[7], key=lambda f: f == s[5]):
                    row = {"editor": editor, "mode": mode, "subject": s[1], "set": s[4],
                           "force": "y" if force else "n", "action": action}
                    row["png"] = describe_png(png)
                    if not saved:
                        row["back"] = "not saved by the editor"
                        done[force] = row
                        continue
                    saved_px = rgba(png)
                    row["saved off"], row["saved wrong"] = compare(saved_px, expected(original, spec, action), spec, action)
                    back = putback(build, s, force, case, spec, action, original, [])
                    row["back"] = short(back)
                    row["mtime kept"] = back.get("mtime kept")
                    if back["status"] != 0:
                        # a flattened PNG is refused whatever the mapping: its
                        # option takes the background as painted
                        extra = ["--accept-flattened"] if "--accept-flattened" in back["error"] else []
                        row["nearest"] = short(putback(build, s, force, case, spec, action, original, extra + ["--nearest"]))
                        row["dither"] = short(putback(build, s, force, case, spec, action, original, extra + ["--dither"]))
                    done[force] = row
                rows += [done[force] for force in s[7]]
    with open(os.path.join(root, editor, "results.json"), "w") as f:
        json.dump(rows, f, indent=1)
    with open(os.path.join(root, editor, "results.tsv"), "w") as f:
        keys = ["mode", "subject", "set", "force", "action", "png", "saved off", "saved wrong", "back",
                "mtime kept", "nearest", "dither"]
        f.write("\t".join(keys) + "\n")
        for r in rows:
            f.write("\t".join(str(r.get(k, "")) for k in keys) + "\n")
    return rows


def verdict(row):
    """A word for a case: exact (unchanged, or only what was painted came
    back), lost (written, but pixels differ from what was painted), refused
    (then what --nearest gives), not saved."""
    back = row.get("back", "")
    if back.startswith("not saved"):
        return "-"
    if back.startswith("refused"):
        n = row.get("nearest", "")
        if n.endswith("0 off, 0 wrong"):
            return "refused, nearest ok"
        return "refused, nearest %s" % n.split("; ")[-1] if n else "refused"
    word = "unchanged" if back.startswith("unchanged") else "exact"
    off, wrong = back.split("; ")[-1].replace(" off", "").replace(" wrong", "").split(", ")
    if off != "0" or wrong != "0":
        return "LOST %s off %s wrong" % (off, wrong)
    return word


def matrix(rows):
    print("| mode | subject | set | force | " + " | ".join(ACTIONS) + " |")
    print("|---|---|---|---|" + "---|" * len(ACTIONS))
    cells = {}
    for r in rows:
        cells.setdefault((r["mode"], r["subject"], r["set"], r["force"]), {})[r["action"]] = verdict(r) + (
            " " + r["png"] if r["action"] == "untouched" else "")
    for (mode, subject, pset, force), c in cells.items():
        print("| %s | %s | %s | %s | %s |" % (mode, subject, pset, force, " | ".join(c.get(a, "") for a in ACTIONS)))
    print()


def untouched(root):
    """Every editor's untouched saves in one table: a row a mode and
    subject, a column a set and --force-transparent."""
    columns = [(pset, f) for pset in SETS for f in ("y", "n")]
    table = {}
    for editor in MODES:
        path = os.path.join(root, editor, "results.json")
        if not os.path.exists(path):
            continue
        with open(path) as f:
            for r in json.load(f):
                if r["action"] == "untouched":
                    table.setdefault((editor, r["mode"], r["subject"]), {})[(r["set"], r["force"])] = verdict(r)
    used = [c for c in columns if any(c in cells for cells in table.values())]
    print("## Untouched saves, every set\n")
    print("| editor | mode | subject | " + " | ".join(
        "%s%s" % (pset, " --force-transparent" if f == "y" else "") for pset, f in used) + " |")
    print("|---|---|---|" + "---|" * len(used))
    for (editor, mode, subject), cells in table.items():
        print("| %s | %s | %s | %s |" % (editor, mode, subject, " | ".join(cells.get(c, "") for c in used)))
    print()


def summary(root):
    print("# What the editors do to the PNGs, measured %s\n" % time.strftime("%Y-%m-%d"))
    print("untouched/block-own/...: unchanged or exact (only what was painted changed);")
    print("LOST (written, but pixels differ from what was painted: off outside the")
    print("painted place, wrong inside it); refused, and what --nearest would give;")
    print("- not saved (not possible in that editor, or not driven).  set: the palette")
    print("set the tree was converted with and pngback given; force: pngback given")
    print("--force-transparent (y) or not (n).\n")
    untouched(root)
    for editor in MODES:
        path = os.path.join(root, editor, "results.json")
        if not os.path.exists(path):
            continue
        with open(path) as f:
            rows = json.load(f)
        version = ""
        vpath = os.path.join(root, editor, "version.txt")
        if os.path.exists(vpath):
            version = open(vpath).read().strip()
        print("## %s %s\n" % (editor, version))
        matrix(rows)
        print("| mode | subject | set | force | action | saved as | saved: off / wrong | pngback | --nearest | --dither |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        for r in rows:
            print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                r["mode"], r["subject"], r["set"], r["force"], r["action"], r["png"],
                "%s / %s" % (r.get("saved off", ""), r.get("saved wrong", "")),
                r["back"] + ("" if r.get("mtime kept") in (None, True) or "unchanged" not in r["back"] else " (mtime changed)"),
                r.get("nearest", ""), r.get("dither", "")))
        print()


def setup(root, build):
    samples = os.path.join(root, "samples")
    pals = os.path.join(root, "pals")
    tools = os.path.join(build, "tools")
    if not os.path.exists(os.path.join(root, "plan.json")):
        shutil.rmtree(samples, ignore_errors=True)
        shutil.rmtree(pals, ignore_errors=True)
        os.makedirs(samples, exist_ok=True)
        made = os.path.join(samples, "made")
        run([os.path.join(tools, "mksamples", "mksamples"), made])
        for pset in SETS:
            tree = os.path.join(samples, pset)
            shutil.copytree(made, tree)
            run([os.path.join(tools, "fontconv", "fontconv"), tree, "n", "r"])
            run([os.path.join(tools, "pictconv", "pictconv"), tree, pset, "n", "r"])
            run([os.path.join(tools, "packconv", "packconv"), tree, pset, "y", "r"])
        export = [os.path.join(tools, "palconv", "palconv"), "export", pals, "--format", "gpl,png"]
        for pset in SETS:
            export += ["--set", pset]
        run(export)
        subjects = plan(root, build, pals)
        with open(os.path.join(root, "plan.json"), "w") as f:
            json.dump(subjects, f, indent=1)
    with open(os.path.join(root, "plan.json")) as f:
        return json.load(f)


def main(argv):
    if len(argv) >= 2 and argv[0] == "--summary":
        summary(argv[1])
        return 0
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    again = argv[0] == "--again"
    if again:
        argv = argv[1:]
    build, root = os.path.abspath(argv[0]), os.path.abspath(argv[1])
    subjects = setup(root, build)
    if again:
        for editor in argv[2:]:
            restore(root, editor)
            evaluate(root, build, editor, subjects)
        summary(root)
        return 0
    for editor in argv[2:]:
        jobs = prepare(root, editor, subjects)
        piece = os.path.join(HERE, editor + ".sh")
        print("editors: %s ..." % editor, file=sys.stderr, flush=True)
        r = subprocess.run(["bash", piece, jobs, os.path.join(root, "pals")])
        if r.returncode != 0:
            print("editors: %s ended with status %d" % (editor, r.returncode), file=sys.stderr)
        evaluate(root, build, editor, subjects)
    summary(root)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
