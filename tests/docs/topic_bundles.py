#!/usr/bin/env python3
"""Runs the bundle of one of the topic pages of docs/ as the page runs it, and checks what it
prints, how it ends and, where the page is about a picture, what it draws. Each case runs the real
program in a folder of its own, with a writable folder of its own, on an X server of its own
(Xvfb), typing and clicking through the X test extension where the page is about input.

usage: topic_bundles.py CASE PROGRAM DOCS_BUILD_DIR
"""
import collections
import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xvfb  # noqa: E402
from program_folder import program_folder  # noqa: E402

DEADLINE_S = 90  # for each step: a guard against a run that never ends, not a timing check
SCREEN = (1280, 800)


def fail(message, log=""):
    sys.stdout.write(log)
    sys.exit("FAILED: " + message)


# --- pictures ---------------------------------------------------------------------------------

class Picture:
    """Rows of (r, g, b) bytes, top row first."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        o = (y * self.width + x) * 3
        return self.rgb[o], self.rgb[o + 1], self.rgb[o + 2]

    def count(self, x, y, w, h, test):
        return sum(1 for j in range(y, min(y + h, self.height)) for i in range(x, min(x + w, self.width))
                   if test(self.at(i, j)))


def near(colour, reference, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, reference))


def read_png(path):
    """An 8-bit RGB or RGBA, non-interlaced PNG (what the engine writes) as a Picture."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG")
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace:
                raise ValueError(path + ": unsupported PNG layout")
        elif tag == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        method, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if method == 1:
                row[i] = (row[i] + a) & 0xFF
            elif method == 2:
                row[i] = (row[i] + b) & 0xFF
            elif method == 3:
                row[i] = (row[i] + (a + b) // 2) & 0xFF
            elif method == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(row)
        previous = row
    rgb = bytearray()
    for row in rows:
        for x in range(width):
            rgb += row[x * channels:x * channels + 3]
    return Picture(width, height, rgb)


def grab_screen(env):
    """The X server's whole screen, read with ImageMagick's import."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env, capture_output=True,
                         timeout=DEADLINE_S, check=True).stdout
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    width, height = int(match.group(1)), int(match.group(2))
    return Picture(width, height, ppm[match.end():match.end() + width * height * 3])


def write_ppm(picture, path):
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (picture.width, picture.height) + bytes(picture.rgb))


# --- input ------------------------------------------------------------------------------------

class XInput:
    """Keys, pointer moves and buttons sent through the X test extension; the program's window
    is given the keyboard focus first (Xvfb runs no window manager to give it)."""

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display_name.encode())
        if not self.display:
            fail("cannot open the display " + display_name)

    def focus(self, window):
        self.x11.XSetInputFocus(self.display, window, 2, 0)  # RevertToParent, CurrentTime
        self.x11.XSync(self.display, 0)

    def key(self, name, down):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        if not code:
            fail("no key code for " + name)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x11.XSync(self.display, 0)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XSync(self.display, 0)

    def button(self, number, down):
        self.xtst.XTestFakeButtonEvent(self.display, number, 1 if down else 0, 0)
        self.x11.XSync(self.display, 0)


def program_window(env):
    """The X window of the program (the one named after it), 0 when there is none yet."""
    found = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True,
                           timeout=DEADLINE_S).stdout
    for line in found.splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) "mireth417-desktop"', line)
        if match:
            return int(match.group(1), 16)
    return 0


def window_origin(env, window):
    info = subprocess.run(["xwininfo", "-id", str(window)], env=env, capture_output=True, text=True,
                          timeout=DEADLINE_S).stdout
    x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
    y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
    w = re.search(r"Width:\s+(\d+)", info)
    h = re.search(r"Height:\s+(\d+)", info)
    return int(x.group(1)), int(y.group(1)), int(w.group(1)), int(h.group(1))


def crop(picture, x0, y0, w, h):
    rgb = bytearray()
    for y in range(y0, y0 + h):
        o = (y * picture.width + x0) * 3
        rgb += picture.rgb[o:o + w * 3]
    return Picture(w, h, rgb)


# --- a run ------------------------------------------------------------------------------------

class Run:
    def __init__(self):
        self.lines = []
        self.shown = None  # the program's window as the screen showed it at a "grab" step
        self.maps = ""  # the program's memory map at a "maps" step

    def log(self):
        return "".join(self.lines)

    def await_line(self, text):
        deadline = time.monotonic() + DEADLINE_S
        while time.monotonic() < deadline:
            if any(text in line for line in list(self.lines)):
                return True
            time.sleep(0.01)
        return False


def run(case, program, env, display):
    result = Run()
    process = subprocess.Popen([program] + case.args, cwd=os.path.dirname(program), env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace")
    reader = threading.Thread(target=lambda: result.lines.extend(iter(process.stdout.readline, "")), daemon=True)
    reader.start()
    x = None
    origin = (0, 0, 0, 0)
    try:
        return act(case, process, result, reader, env, display)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def act(case, process, result, reader, env, display):
    x = None
    origin = (0, 0, 0, 0)
    try:
        for step in case.steps:
            kind = step[0]
            if kind == "await":
                if not result.await_line(step[1]):
                    fail("no line " + repr(step[1]), result.log())
                continue
            if kind == "maps":
                with open("/proc/%d/maps" % process.pid) as maps:
                    result.maps = maps.read()
                continue
            if x is None:
                x = XInput(display)
                window = 0
                deadline = time.monotonic() + DEADLINE_S
                while not window and time.monotonic() < deadline:
                    window = program_window(env)
                    time.sleep(0.05)
                if not window:
                    fail("the program's window did not appear", result.log())
                origin = window_origin(env, window)
                x.focus(window)
            if kind == "key":
                x.key(step[1], True)
                x.key(step[1], False)
            elif kind in ("keydown", "keyup"):
                x.key(step[1], kind == "keydown")
            elif kind == "move":
                x.move(origin[0] + step[1], origin[1] + step[2])
            elif kind == "click":
                x.move(origin[0] + step[1], origin[1] + step[2])
                x.button(step[3], True)
                x.button(step[3], False)
            elif kind == "grab":
                # The render thread presents a few frames behind script, and a program is built
                # the first time it draws: the window is read again until it shows what the step
                # waits for (the bound is a hang check).
                ready = step[1] if len(step) > 1 else (lambda _picture: True)
                deadline = time.monotonic() + DEADLINE_S
                result.shown = crop(grab_screen(env), *origin)
                while not ready(result.shown) and time.monotonic() < deadline:
                    time.sleep(0.2)
                    result.shown = crop(grab_screen(env), *origin)
            elif kind == "signal":
                process.send_signal(step[1])
            time.sleep(0.05)
        code = process.wait(DEADLINE_S)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        reader.join(DEADLINE_S)
        fail("the program did not end", result.log())
    reader.join(DEADLINE_S)
    return code, result


# steps: what the test does while the bundle runs, in order: ("await", line), ("key", keysym),
# ("keydown", keysym), ("keyup", keysym), ("move", x, y), ("click", x, y, button) (window
# coordinates; X button numbers), ("grab", ready) (reads the window off the screen until ready of
# it holds), ("signal", number);
# lines: what the log must hold, in this order; absent: what it must not; check: a function of the
# run and the writable folder giving a list of what is wrong with the picture; anywhere: lines the
# log must hold in any order; ship: the files of the program's folder copied beside the bundle
# (all of them, linked, when None); remove: files of the bundle taken away first.
Case = collections.namedtuple("Case", "args steps code lines absent check bundle anywhere ship remove",
                              defaults=([], (), 0, (), (), None, None, (), None, ()))

FLOOR = (187, 176, 155)  # the shadows page's floor in full sunlight
CLEAR = (41, 51, 71)  # the clear colour the bundles' cameras clear to (0.16, 0.2, 0.28)


def floor_drawn(picture):
    return picture.count(560, 430, 80, 40, lambda p: near(p, FLOOR, 10)) == 3200



def shadow_check(shadowed):
    """The floor beside the cube, on the sun's far side: in the cube's shadow only with shadows on;
    the floor further off is in full sun either way."""
    def check(result, _data):
        shown, problems = result.shown, []
        dark = shown.count(300, 330, 60, 20, lambda p: sum(p) < 200)
        if dark != (1200 if shadowed else 0):
            problems.append("%d of 1200 shadow pixels beside the cube" % dark)
        if not floor_drawn(shown):
            problems.append("the floor is not drawn")
        return problems
    return check


PANEL = (25, 204, 76)  # the cameras page's overlay panel


def both_drawn(picture):
    """A presented frame (the clear colour in a corner) with the cube and the panel in it."""
    return (near(picture.at(790, 590), CLEAR, 8) and not near(picture.at(400, 300), CLEAR, 8) and
            near(picture.at(120, 50), PANEL, 6))


def overlay_check(result, _data):
    shown, problems = result.shown, []
    panel = shown.count(0, 0, 460, 240, lambda p: near(p, PANEL, 6))
    inside = shown.count(20, 20, 400, 180, lambda p: near(p, PANEL, 6))
    if panel != 72000 or inside != 72000:
        problems.append("%d panel pixels, %d of 72000 of them at (20, 20)-(420, 200)" % (panel, inside))
    # Whichever way the cube has turned, it covers the middle of the window.
    if shown.count(405, 250, 70, 100, lambda p: not near(p, CLEAR, 20) and not near(p, PANEL, 20)) != 7000:
        problems.append("the cube is not drawn")
    return problems


CRATE_LIGHT, CRATE_DARK = (242, 208, 164), (200, 117, 51)  # the crate texture's two squares


def sprites_drawn(picture):
    return (near(picture.at(790, 590), CLEAR, 8) and near(picture.at(80, 80), CRATE_LIGHT, 8) and
            not near(picture.at(340, 450), CLEAR, 8) and not near(picture.at(600, 300), CLEAR, 8))


def mean(picture, x, y, w, h):
    total = [0, 0, 0]
    for j in range(y, y + h):
        for i in range(x, x + w):
            total = [a + b for a, b in zip(total, picture.at(i, j))]
    return [v // (w * h) for v in total]


def sprites_check(result, _data):
    shown, problems = result.shown, []
    # The 200 x 200 crate centred on (150, 150): its squares, and the clear colour just outside.
    if not (near(shown.at(80, 80), CRATE_LIGHT, 8) and near(shown.at(120, 80), CRATE_DARK, 8)):
        problems.append("the crate's squares are not at their places")
    if shown.count(40, 40, 220, 220, lambda p: not near(p, CLEAR, 8)) != 40000:
        problems.append("the crate does not cover exactly 200 x 200 pixels")
    # The row, each tinted: the tint's channel stands out.
    for k, channel in enumerate(("red", "green", "blue")):
        m = mean(shown, 100 + k * 120 - 45, 405, 90, 90)
        if m[k] < max(m[j] for j in range(3) if j != k) + 30:
            problems.append("the %s crate's mean colour is %s" % (channel, m))
    if shown.count(472, 48, 256, 64, lambda p: min(p) > 200) < 500:
        problems.append("no white text in the label")
    return problems


WAVER = (142, 91, 214)  # the Spine skeleton's body
PIVOT = (74, 74, 74)  # the DragonBones pendulum's bar


def skeletons_drawn(picture):
    return near(picture.at(790, 590), CLEAR, 8) and near(picture.at(200, 375), WAVER, 8)


def skeletons_check(result, _data):
    shown, problems = result.shown, []
    # The skeleton's body stands on its node at (200, 200) in world units, 400 pixels down the
    # window; the pendulum's bar hangs from its node at (560, 500), 100 pixels down.
    if shown.count(170, 320, 70, 80, lambda p: near(p, WAVER, 8)) < 1000:
        problems.append("the Spine skeleton is not at its place")
    if shown.count(530, 80, 60, 40, lambda p: near(p, PIVOT, 6)) < 200:
        problems.append("the DragonBones pendulum is not at its place")
    return problems


def effects_drawn(picture):
    return near(picture.at(790, 590), CLEAR, 8) and not near(picture.at(120, 300), CLEAR, 8) and \
        not near(picture.at(500, 300), CLEAR, 8)


def effects_check(result, _data):
    shown, problems = result.shown, []
    expected = {"the property's default": (40, (51, 128, 255)), "the colour set from script": (230, (255, 51, 51))}
    for what, (x, colour) in expected.items():
        if shown.count(x, 220, 160, 160, lambda p, c=colour: near(p, c, 3)) != 25600:
            problems.append("%s is not drawn in %s" % (what, colour))
    # With STRIPES: five bright and five dark stripes 16 pixels wide across the quad's 160.
    row = [near(shown.at(x, 300), (255, 255, 51), 3) for x in range(420, 580)]
    expected_row = [(x // 16) % 2 == 1 for x in range(160)]
    if sum(a != b for a, b in zip(row, expected_row)) > 4:
        problems.append("the define's stripes are not drawn")
    if shown.count(610, 220, 160, 160, lambda p: near(p, CLEAR, 8)) != 25600:
        problems.append("something was drawn with the broken effect")
    return problems


def capture_check(_result, data):
    path = os.path.join(data, "shot.png")
    if not os.path.exists(path):
        return ["no " + path]
    shot, problems = read_png(path), []
    if (shot.width, shot.height) != (320, 240):
        return ["the capture is %d x %d" % (shot.width, shot.height)]
    for what, colour, x, y in (("red", (255, 0, 0), 20, 20), ("blue", (0, 0, 255), 240, 160)):
        everywhere = shot.count(0, 0, 320, 240, lambda p, c=colour: near(p, c, 2))
        at_place = shot.count(x, y, 60, 60, lambda p, c=colour: near(p, c, 2))
        if everywhere != 3600 or at_place != 3600:
            problems.append("%d %s pixels, %d of 3600 at (%d, %d)" % (everywhere, what, at_place, x, y))
    if not near(shot.at(160, 120), CLEAR, 2):
        problems.append("the clear colour is %s" % (shot.at(160, 120),))
    return problems


# What the shipping page lists to copy beside the program (its Resources folder aside).
SHIPPED = ["mireth417-desktop", "libmireth417-desktop.so", "libox_text_pango.so", "libox_ffmpeg_decoder.so",
           "libox_editbox_gtk.so", "libox_secret_store.so", "ox-tetgen"]


def shipped_check(result, program, folder):
    """The page's list is the whole program: the build's program folder holds nothing more, and the
    run loaded none of its files from there (the engine looks there when a module is missing
    beside the program)."""
    build_bin = os.path.dirname(os.path.realpath(program))
    problems = []
    extra = sorted(set(os.listdir(build_bin)) - set(SHIPPED) - {"Resources"})
    if extra:
        problems.append("the program's folder also holds %s" % ", ".join(extra))
    mapped = set(line.split()[-1] for line in result.maps.splitlines() if len(line.split()) >= 6)
    from_build = sorted(path for path in mapped if path.startswith(build_bin + "/"))
    if from_build:
        problems.append("loaded from the build: %s" % ", ".join(from_build))
    if not any(path.startswith(folder + "/") and path.endswith("libmireth417-desktop.so") for path in mapped):
        problems.append("the engine library was not loaded from the shipped folder")
    return problems


# Keys, buttons and the wheel as the engine reports them: key codes, modifier fields, the
# button numbers and window coordinates.
INPUT_STEPS = [("await", "input: first frame"), ("key", "a"), ("keydown", "Shift_L"), ("key", "a"), ("keyup", "Shift_L"),
               ("key", "Left"), ("key", "F1"), ("key", "KP_1"), ("move", 200, 150), ("move", 210, 155),
               ("click", 200, 150, 1), ("click", 200, 150, 3), ("click", 200, 150, 4), ("key", "q")]
INPUT_LINES = ['input: keydown keyCode 65 code "" shift false ctrl false alt false meta false repeat false window 1',
               'input: keyup keyCode 65', 'input: keydown keyCode 16 code "" shift true',
               'input: keydown keyCode 65 code "" shift true', 'input: keyup keyCode 16 code "" shift false',
               "input: keydown keyCode 37", "input: keydown keyCode 112", "input: keydown keyCode 10049",
               "input: mousemove at 210, 155 by 10, 5", "input: mousedown button 0 (left) at 200, 150 window 1",
               "input: mouseup button 0 (left) at 200, 150", "input: mousedown button 2 (right) at 200, 150",
               "input: mousewheel 0, 1", "input: keydown keyCode 81"]

CASES = {
    "input": Case(steps=INPUT_STEPS, lines=INPUT_LINES),
    # The close the window manager's button and SIGTERM ask for reaches jsb.onClose.
    "input-close": Case(bundle="input", steps=[("await", "input: first frame"), ("signal", signal.SIGTERM)],
                        lines=["input: close"]),
    # Each refused call: its log lines, then what script got back.
    "failures": Case(lines=[
        "[ERROR]: [SE_ERROR]  (src/bindings/manual/jsb_image.cpp, ", "wrong number of arguments: 1, was expecting 4 or 5",
        "[ERROR]: E/ [ERROR] Failed to invoke js_saveImageData", "JS: failures: saveImageData with one argument gave undefined",
        "wrong number of arguments: 2", "Failed to invoke js_ox_Node_setWorldPosition",
        "JS: failures: setWorldPosition(1, 2) gave undefined",
        "[ERROR]: Model.initSubModel: sub-model index 5000 refused (at most 1024 sub-models)",
        "Failed to invoke js_ox_scene_Model_initSubModel", "JS: failures: initSubModel(5000) gave undefined",
        'JS: failures: setLayer("not a number") set layer 0',
        "JS: failures: saveImageData into a missing folder called back false",
        "doModuleRequire no/such/module, buffer is empty!", "[ERROR] Failed to invoke moduleRequire",
        "JS: failures: requireModule of a missing module gave undefined",
        "JS: failures: getItem of a key never set gave null",
        "File (textures/missing.png) doesn't exist!", "Failed to invoke js_loadImage",
        "JS: failures: loadImage of a missing file gave undefined",
        "JS: failures: loadImage of a file that is no image gave true",
        "JS: failures: loadImage of a file that is no image called back with 0 arguments",
        "[WARN]: JS: failures: a warning", "[ERROR]: JS: failures: an error",
        "Uncaught Exception:", "- location :  main.js:", "- msg : TypeError: Cannot set properties of null (setting 'thing')",
        "JS: failures: jsb.onError got \"TypeError: Cannot set properties of null (setting 'thing')\"",
        "JS: failures: __errorHandler got line ", "JS: failures: the tick after the exception ran", "JS: failures: done"],
        # Written by the worker that decodes or writes, in any order with the lines around them.
        anywhere=["Image: cannot write no/such/folder/a.png: No such file or directory",
                  "Image: not an image format this engine reads"],
        absent=["loadImage of a missing file called back"]),
    # A start that defines no gameTick says so with the error, and ends with 1 when closed.
    "failures-at-start": Case(bundle="failures", args=["--fail-at-start"],
                              steps=[("await", "nothing will be drawn"), ("signal", signal.SIGTERM)], code=1,
                              anywhere=["Error: failures: stopped at the start",
                                        "main.js defined no gameTick: nothing will be drawn"]),
    # A shadow where the settings, the light and the models all ask for one; none without the
    # scene's settings.
    "shadows": Case(steps=[("await", "shadows: frame 30"), ("grab", floor_drawn), ("signal", signal.SIGTERM)],
                    lines=["shadows: on, sun with 3 cascades"], check=shadow_check(True)),
    # The overlay's panel at its place in window pixels over the world camera's picture.
    "cameras": Case(steps=[("await", "cameras: frame 30"), ("grab", both_drawn), ("signal", signal.SIGTERM)],
                    lines=["cameras: window 800 x 600"], check=overlay_check),
    # The sprites at their places in window pixels, tinted by their entities' colours, and the label.
    "2d": Case(steps=[("await", "2d: frame 30"), ("grab", sprites_drawn), ("signal", signal.SIGTERM)],
               lines=["2d: ready"], check=sprites_check),
    # Both skeletons drawn where their nodes are, and their runtimes' events reaching script.
    "skeletons": Case(steps=[("await", "skeletons: frame 90"), ("grab", skeletons_drawn), ("signal", signal.SIGTERM)],
                      lines=["skeletons: ready", "skeletons: spine start wave", "skeletons: dragonbones start swing"],
                      anywhere=["skeletons: spine event wave", "skeletons: spine complete wave",
                                "skeletons: dragonbones loopComplete swing"], check=skeletons_check),
    # A property's default, a property set from script and a define, each in its colour; the
    # effect with the mistake logged with its line and left out.
    "effects": Case(steps=[("await", "effects: frame 30"), ("grab", effects_drawn), ("signal", signal.SIGTERM)],
                    lines=["JS: effects: ready",
                           "GLSL Parsing Failed: effects-broken|flat-vs:vert|broken-fs:frag, fragment stage",
                           "ERROR: 0:2: 'nll' : undeclared identifier", "JS: effects: frame 30"],
                    check=effects_check),
    # The frame saved in the writable folder, the way up, each square at its place.
    "capture": Case(args=["--capture", "12:shot.png"], lines=["JS: capture: saved ", "/mireth417-desktop/shot.png"],
                    check=capture_check),
    "capture-bad-option": Case(bundle="capture", args=["--capture", "12:../shot.png"], code=2,
                               lines=["capture: usage: mireth417-desktop [--capture N:name.png]"]),
    # The 2D page's bundle beside a copy of the files the shipping page lists, and nothing else.
    "shipping": Case(bundle="2d", ship=SHIPPED,
                     steps=[("await", "2d: frame 30"), ("maps",), ("grab", sprites_drawn), ("signal", signal.SIGTERM)],
                     lines=["2d: ready"], absent=["Cannot load the module"], check=sprites_check),
    # The guide's bundle without its texture ends, as the guide says, with code 1 and the reason.
    "first-bundle-no-texture": Case(bundle="first-bundle", remove=["textures/crate.png"], code=1,
                                    lines=["first-bundle: cannot load textures/crate.png"]),
}
for thing in ("settings", "light", "caster", "receiver"):
    CASES["shadows-no-" + thing] = Case(args=["--off", thing], bundle="shadows",
                                        steps=[("await", "shadows: frame 30"), ("grab", floor_drawn),
                                               ("signal", signal.SIGTERM)],
                                        lines=["shadows: %s off" % thing], check=shadow_check(False))


def main():
    name, program, docs = sys.argv[1:4]
    case = CASES.get(name) or fail("unknown case " + name)
    with tempfile.TemporaryDirectory(prefix="ox-topic-") as scratch:
        scratch = os.path.realpath(scratch)
        folder = os.path.join(scratch, "program")
        os.mkdir(folder)
        bundle = os.path.join(docs, case.bundle or name)
        if case.ship is None:
            own = program_folder(program, bundle, folder)
        else:
            for file_name in case.ship:
                shutil.copy2(os.path.join(os.path.dirname(program), file_name), folder)
            shutil.copytree(bundle, os.path.join(folder, "Resources"))
            own = os.path.join(folder, os.path.basename(program))
        for path in case.remove:
            os.remove(os.path.join(folder, "Resources", path))
        data = os.path.join(scratch, "data")
        server, display = xvfb.start("%dx%dx24" % SCREEN, DEADLINE_S)
        env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=data, ALSOFT_DRIVERS="null")
        try:
            code, result = run(case, own, env, display)
        finally:
            server.terminate()
            server.wait(DEADLINE_S)
        log = result.log()
        if code != case.code:
            fail("exit code %d, expected %d" % (code, case.code), log)
        at = 0
        for line in case.lines:
            found = log.find(line, at)
            if found < 0:
                fail("no line %r (in this order)" % line, log)
            at = found + len(line)
        for line in case.anywhere:
            if line not in log:
                fail("no line %r" % line, log)
        for line in case.absent:
            if line in log:
                fail("a line %r" % line, log)
        if result.shown and os.environ.get("OX_TOPIC_PICTURE"):
            write_ppm(result.shown, os.environ["OX_TOPIC_PICTURE"])
        if case.ship is not None:
            problems = shipped_check(result, program, folder)
            if problems:
                fail("; ".join(problems), log)
        if case.check:
            problems = case.check(result, os.path.join(data, "mireth417-desktop"))
            if problems:
                fail("; ".join(problems), log)
    print(log if os.environ.get("OX_TOPIC_LOG") else "", end="")
    print("ok: " + name)


if __name__ == "__main__":
    main()
