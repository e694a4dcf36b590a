#!/usr/bin/python3
"""Drives the paint programs that have no batch mode (GrafX2, mtPaint,
KolourPaint) under Xvfb with xdotool, as a user would: the PNG is opened
from the command line, the colour taken from the picture with the editor's
colour picker (a pixel of that colour, or a transparent one to erase),
a filled rectangle drawn with the mouse and the picture saved to its own
name through the editor's save command.
    gui.py EDITOR JOBS          DISPLAY must name the Xvfb server
Jobs as measure.py writes them.  What a program cannot do (a colour its
palette lacks, an antialiased brush in an indexed editor) is left unsaved
and shows as such in the results."""
import io
import os
import shutil
import subprocess
import sys
import time

from PIL import Image


def xdo(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True).stdout


def click(x, y, button=1):
    # SDL and Qt take a press and release only when they come apart
    xdo("mousemove", x, y)
    time.sleep(0.2)
    xdo("mousedown", button)
    time.sleep(0.2)
    xdo("mouseup", button)
    time.sleep(0.3)


def drag(x0, y0, x1, y1, button=1):
    xdo("mousemove", x0, y0)
    time.sleep(0.2)
    xdo("mousedown", button)
    time.sleep(0.2)
    xdo("mousemove", (x0 + x1) // 2, (y0 + y1) // 2)
    time.sleep(0.2)
    xdo("mousemove", x1, y1)
    time.sleep(0.2)
    xdo("mouseup", button)
    time.sleep(0.3)


def key(*names):
    """Presses each key in turn; a number waits that many seconds (for a
    dialog to show)."""
    for n in names:
        if isinstance(n, (int, float)):
            time.sleep(n)
            continue
        xdo("key", n)
        time.sleep(0.4)


def window(search, timeout=60):
    """The origin and size of the last window found by xdotool's search."""
    end = time.time() + timeout
    while time.time() < end:
        ids = xdo("search", "--onlyvisible", *search).split()
        if ids:
            geo = xdo("getwindowgeometry", "--shell", ids[-1])
            g = dict(l.split("=") for l in geo.split())
            return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
        time.sleep(0.5)
    raise RuntimeError("no window %s" % " ".join(search))


def find_pixel(png, want):
    """A pixel (x, y) of the picture for which want(rgba) holds, away from
    the edges where possible."""
    with Image.open(png) as im:
        img = im.convert("RGBA")
    w, h = img.size
    px = img.load()
    best = None
    for y in range(h):
        for x in range(w):
            if want(px[x, y]):
                if 0 < x < w - 1 and 0 < y < h - 1:
                    return x, y
                best = best or (x, y)
    return best


def saved(png, before, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(png) and os.stat(png).st_mtime_ns != before:
            time.sleep(0.5)
            return True
        time.sleep(0.3)
    return False


class GrafX2:
    name = "GrafX2"
    command = ["grafx2"]
    search = ["--name", "GrafX2"]
    pipette = (295, 423)     # the colour picker's button, from the window's corner
    rectangle = (157, 396)   # the lower right half of the rectangles' button: filled

    def origin(self, win):
        # the picture at 1:1 in the window's top left corner
        return win[0], win[1]

    def pick(self, win, at):
        click(win[0] + self.pipette[0], win[1] + self.pipette[1])
        click(at[0], at[1])

    def fill(self, win, a, b):
        click(win[0] + self.rectangle[0], win[1] + self.rectangle[1])
        drag(a[0], a[1], b[0], b[1])

    def save(self, win):
        key("F2")
        time.sleep(1)
        key("Return")
        time.sleep(0.5)
        key("y")


class Focused:
    """A program whose keys go to the window that has the focus (there is
    no window manager to give it)."""
    search = []
    keys = []
    paints = False

    def save(self, win):
        ids = xdo("search", "--onlyvisible", *self.search).split()
        xdo("windowfocus", ids[-1])
        time.sleep(0.3)
        key(*self.keys)


class MtPaint(Focused):
    name = "mtPaint"
    command = ["mtpaint"]
    search = ["--name", "mtPaint"]
    keys = ["ctrl+s"]            # File > Save: the PNG again, no questions
    paints = True
    fill_button = (490, 79)      # Fill the selection with colour A
    canvas = (92, 98, 615, 380)  # the drawing area, from the window's corner

    def origin(self, win):
        """The picture is centred in the drawing area: where the screen
        differs from the area's grey."""
        shot = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True).stdout
        with Image.open(io.BytesIO(shot)) as im:
            screen = im.convert("RGB")
        x0, y0, x1, y1 = (win[0] + self.canvas[0], win[1] + self.canvas[1],
                          win[0] + self.canvas[2], win[1] + self.canvas[3])
        grey = screen.getpixel((x0 + 2, y0 + 2))
        box = None
        for y in range(y0, y1):
            for x in range(x0, x1):
                if screen.getpixel((x, y)) != grey:
                    box = (min(box[0], x), min(box[1], y)) if box else (x, y)
        return box

    def pick(self, win, at):
        # Ctrl and a click on the picture: colour A
        xdo("mousemove", at[0], at[1])
        time.sleep(0.2)
        xdo("keydown", "ctrl")
        time.sleep(0.2)
        click(at[0], at[1])
        xdo("keyup", "ctrl")
        time.sleep(0.2)

    def fill(self, win, a, b):
        # the rectangle selection is the tool mtPaint starts with
        drag(a[0], a[1], b[0], b[1])
        click(win[0] + self.fill_button[0], win[1] + self.fill_button[1])


class KolourPaint(Focused):
    name = "KolourPaint"
    command = ["kolourpaint"]
    search = ["--class", "kolourpaint"]
    # 8bit: File > Save; for a picture it loaded as 8-bit it warns that
    # colours and transparency may be lost, and its default button saves.
    # 24bit: File > Save As, "Convert to:" its last choice (24-bit Color),
    # Save, Overwrite.
    modes = {"8bit": ["ctrl+s", "Return"],
             "24bit": ["ctrl+shift+s", 4, "alt+t", "End", "Return", 2, "alt+o"]}

    @property
    def keys(self):
        return self.modes[self.mode]

    paints = True
    view = (334, 56)         # the picture's corner at 100 %, from the window's
    picker = (244, 167)      # the Color Picker tool
    rectangle = (244, 215)   # the Rectangle tool
    filled = (165, 360)      # its option: filled with the foreground colour

    def origin(self, win):
        return win[0] + self.view[0], win[1] + self.view[1]

    def pick(self, win, at):
        click(win[0] + self.picker[0], win[1] + self.picker[1])
        click(at[0], at[1])

    def fill(self, win, a, b):
        click(win[0] + self.rectangle[0], win[1] + self.rectangle[1])
        click(win[0] + self.filled[0], win[1] + self.filled[1])
        drag(a[0], a[1], b[0], b[1])


EDITORS = {"grafx2": GrafX2, "mtpaint": MtPaint, "kolourpaint": KolourPaint}


def job(editor, fields):
    png, mode, action = fields[:3]
    x, y, w, h, r, g, b = (int(v) for v in fields[3:10])
    editor.mode = mode
    if action in ("block-pal", "brush") or (action != "untouched" and not getattr(editor, "paints", True)):
        return "not driven"
    at = None
    if action == "block-own":
        at = find_pixel(png, lambda c: c[:3] == (r, g, b) and c[3] == 255) or \
            find_pixel(png, lambda c: c[:3] == (r, g, b))
    elif action == "erase":
        at = find_pixel(png, lambda c: c[3] == 0)
        if at is None:
            return "nothing transparent to pick"
    before = os.stat(png).st_mtime_ns
    # a home of its own for each start: a program ended after saving
    # leaves its locks and settings behind, and the next start would ask
    home = os.path.join(os.environ["HOME"], "job")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, ".config"))
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    proc = subprocess.Popen(editor.command + [os.path.basename(png)], cwd=os.path.dirname(png), env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        win = window(editor.search)
        time.sleep(2)
        if action != "untouched":
            ox, oy = editor.origin(win)
            editor.pick(win, (ox + at[0], oy + at[1]))
            editor.fill(win, (ox + x, oy + y), (ox + x + w - 1, oy + y + h - 1))
        editor.save(win)
        return "saved" if saved(png, before) else "not saved"
    finally:
        proc.kill()
        proc.wait()


def main():
    editor = EDITORS[sys.argv[1]]()
    for l in open(sys.argv[2]):
        fields = l.rstrip("\n").split("\t")
        for attempt in (1, 2):  # a busy machine may keep a window from showing in time
            try:
                print("%s %s %s: %s" % (sys.argv[1], fields[1], fields[0], job(editor, fields)), flush=True)
                break
            except Exception as e:
                print("%s: %s: %s (attempt %d)" % (sys.argv[1], fields[0], e, attempt), file=sys.stderr, flush=True)


main()
