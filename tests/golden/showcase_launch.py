#!/usr/bin/env python3
"""Starts the showcase (and the minimal sample) the ways a user gets it wrong, with parts of its
bundle missing, or ends it from outside, and checks how each run ends: its exit code and the lines
that say why. Each case runs the real program in a folder of its own, with a writable folder of its
own, on an X server of its own (Xvfb).

usage: showcase_launch.py CASE PROGRAM SHOWCASE_DIR HELLO_DIR X_REQUEST_TOOL
"""
import collections
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

# The shared helper, imported without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xvfb  # noqa: E402
from program_folder import program_folder  # noqa: E402

DEADLINE_S = 60  # for each step: a guard against a run that never ends, not a timing check

SHOWCASE_USAGE = ("showcase: usage: mireth417-desktop [--fixed-step] [--frames N] [--capture N:name.png]... "
                  "[--pose-time S] [--pipeline forward|deferred|render-graph] "
                  "[--pipeline-at N:forward|deferred|render-graph]... [--bare-loop]")
HELLO_USAGE = "hello: usage: mireth417-desktop [--frames N]"

X_SERVER_GONE = "x-server-gone"
WINDOW_CLOSED = "window-closed"  # the window manager's close button
AWAIT = "await:"  # in a list of signals: wait for the log line that follows
# In a list of signals, a tuple of them: all pending at once (see send_together).
STARTED = ("showcase: first frame", "hello: first tick", "tick-only: first tick", "ignores-close: first tick")

# Games of a few lines over the samples' adapter, by name: each is the main.js of a copy of the
# minimal sample.
MAINS = {
    # Nothing but its tick: it listens for no close.
    "tick-only": """var frames = 0;
this.gameTick = function () { if (++frames === 1) console.info('tick-only: first tick'); };
""",
    # Listens for its close and does nothing with it.
    "ignores-close": """var frames = 0;
addEventListener('close', function () { console.info('ignores-close: close ignored'); });
this.gameTick = function () { if (++frames === 1) console.info('ignores-close: first tick'); };
""",
    # Starts that stop before the tick is set.
    "empty": "",
    "syntax-error": "var frames = ;\nthis.gameTick = function () {};\n",
    "throws": "throw new Error('no level to load');\nthis.gameTick = function () {};\n",
    "missing-module": "var level = requireModule('src/no-such-module');\nlevel.start();\nthis.gameTick = function () {};\n",
}
NO_TICK = "main.js defined no gameTick: nothing will be drawn"

# bundle: "showcase", "hello", a name of MAINS or None (no Resources folder); remove: bundle files
# taken away first; unreadable: bundle files the program may not read; then: what ends the run once
# the first frame is drawn (a signal, X_SERVER_GONE or WINDOW_CLOSED, or a list of them); code: the
# exit code, or minus the signal that must end it; lines: what the log must hold ({data} is the
# writable folder, {resources} the bundle's folder), once: lines it must hold exactly once; absent:
# what it must not; errors: when given, the only kind of error line the log may hold; env:
# variables changed for the program (None: unset); locked: the folder the writable folder goes in
# may not be written; damage: bundle files replaced by a text, or edited by a (text, replacement) pair.
Case = collections.namedtuple("Case", "bundle args remove unreadable then code lines absent errors env once locked damage",
                              defaults=((), (), None, 0, (), (), None, {}, (), False, {}))

CASES = {
    # Typos: each unknown argument is named, then the usage; nothing is drawn.
    "unknown-option": Case("showcase", ["--frame", "30", "--fixed-step=yes", "-h"], code=2,
                           lines=["showcase: unknown option: --frame", "showcase: unknown option: 30",
                                  "showcase: unknown option: --fixed-step=yes", "showcase: unknown option: -h",
                                  SHOWCASE_USAGE],
                           absent=["showcase: first frame"]),
    # Asked for, the usage is an answer, not an error, whatever else is on the line.
    "help": Case("showcase", ["--frame", "--help"], code=0, lines=[SHOWCASE_USAGE],
                 absent=["showcase: first frame", "unknown option", NO_TICK]),
    "hello-help": Case("hello", ["--help"], code=0, lines=[HELLO_USAGE], absent=["hello: first tick", NO_TICK]),
    "bad-values": Case("showcase",
                       ["--frames", "abc", "--frames", "0", "--frames", "-5", "--frames", "1000001", "--frames", "1e3",
                        "--capture", "0:zero.png", "--capture", "3:shot.jpg", "--capture", "9999999999:big.png",
                        "--pose-time", "0", "--pose-time", "3600.5", "--pipeline", "sideways",
                        "--pipeline-at", "5:sideways", "--pipeline-at", "0:forward", "--fixed-step", "--frames"],
                       code=2,
                       lines=["showcase: bad frame count: abc", "showcase: bad frame count: 0",
                              "showcase: bad frame count: -5", "showcase: bad frame count: 1000001",
                              "showcase: bad frame count: 1e3", "showcase: bad capture: 0:zero.png",
                              "showcase: bad capture: 3:shot.jpg", "showcase: bad capture: 9999999999:big.png",
                              "showcase: bad pose time: 0", "showcase: bad pose time: 3600.5",
                              "showcase: bad pipeline: sideways", "showcase: bad pipeline switch: 5:sideways",
                              "showcase: bad pipeline switch: 0:forward", "showcase: --frames needs a value",
                              SHOWCASE_USAGE],
                       absent=["showcase: first frame"]),
    "hello-unknown-option": Case("hello", ["--frame", "30"], code=2,
                                 lines=['hello: unknown option: "--frame"', HELLO_USAGE],
                                 absent=["hello: first tick"]),
    "hello-bad-frames": Case("hello", ["--frames", "abc"], code=2,
                             lines=['hello: bad frame count: "abc"', HELLO_USAGE], absent=["hello: first tick"]),
    # Every texture feeds the frames: without one the showcase ends, naming it.
    "missing-texture": Case("showcase", ["--fixed-step", "--frames", "30"], remove=["textures/crate.png"], code=1,
                            lines=["showcase: cannot load textures/crate.png"], absent=["showcase: first frame"]),
    # Music that does not decode, a shader that does not compile: each failure is said once, with
    # its file or shader and why, and the showcase goes on without it.
    "damaged-music": Case("showcase", ["--fixed-step", "--frames", "30"], damage={"sounds/music.ogg": "OggS garbage"},
                          code=0, once=["AudioDecoder: cannot open {resources}sounds/music.ogg: "],
                          lines=["showcase: ready, music unavailable: sounds/music.ogg could not be played",
                                 "showcase: 30 frames, exiting"],
                          absent=["music playing", "ExtAudioFileOpenURL"]),
    "damaged-shader": Case("showcase", ["--fixed-step", "--frames", "30"],
                           damage={"src/painter.js": ("    o_color = c;", "    o_color = c +;")}, code=0,
                           once=["GLSL Parsing Failed: showcase sprite, fragment stage"],
                           lines=["showcase: 30 frames, exiting"], absent=["getAvailableBufferBindingIndex"]),
    # Start-up lines said once the device has shown the frame: the first one, then the first with the scene.
    "first-frames-presented": Case("showcase", ["--fixed-step", "--frames", "30"], code=0,
                                   once=["Engine: first frame presented", "Root: first scene frame presented"],
                                   lines=["showcase: 30 frames, exiting"]),
    # The pendulum is one figure of the 2D layer: the showcase goes on without it.
    "missing-dragonbones": Case("showcase", ["--fixed-step", "--frames", "30"],
                                remove=["skeletons/pendulum_ske.json"], code=0,
                                lines=["showcase: cannot read skeletons/pendulum_ske.json",
                                       "showcase: the DragonBones pendulum is left out", "showcase: 30 frames, exiting"],
                                absent=["TypeError", "Uncaught Exception"]),
    # A capture that cannot be written says where and why, and the run fails; one of the same frame
    # that can is still written, under its own name.
    "failed-capture": Case("showcase", ["--fixed-step", "--capture", "5:../../outside.png", "--capture", "6:/proc/a.png",
                                        "--capture", "20:sub/dir/a.png", "--capture", "20:fine.png"], code=1,
                           lines=["showcase: could not save ../../outside.png: outside the writable folder",
                                  "showcase: could not save /proc/a.png: outside the writable folder",
                                  "Image: cannot write {data}sub/dir/a.png: No such file or directory",
                                  "showcase: could not save {data}sub/dir/a.png",
                                  "showcase: captured frame to fine.png"]),
    # A writable folder that cannot be made (its parent may not be written): the capture says why.
    "capture-unwritable-home": Case("showcase", ["--fixed-step", "--capture", "5:shot.png"], locked=True, code=1,
                                    lines=["Image: cannot write {data}shot.png: Permission denied",
                                           "showcase: could not save {data}shot.png"],
                                    once=["Fail to create directory"], absent=["No such file or directory"]),
    # A run that would end before the frame it should capture is called wrong.
    "capture-past-last-frame": Case("showcase", ["--frames", "10", "--capture", "60:late.png", "--capture", "10:last.png"],
                                    code=2, lines=["showcase: capture past the last frame (10): 60:late.png",
                                                   SHOWCASE_USAGE],
                                    absent=["showcase: first frame", "10:last.png"]),
    # Without its entry script there is no game: one line says which file and why, at once.
    "missing-bundle": Case("hello", [], remove=["main.js"], code=1,
                           lines=["Cannot start the game: {resources}main.js: No such file or directory"],
                           absent=["web-adapter ready", "Uncaught Exception"], errors="Cannot start the game"),
    "no-bundle": Case(None, [], code=1, lines=["Cannot start the game: {resources}main.js: No such file or directory"],
                      errors="Cannot start the game"),
    "unreadable-bundle": Case("hello", [], unreadable=["main.js"], code=1,
                              lines=["Cannot start the game: {resources}main.js: Permission denied"],
                              absent=["web-adapter ready"], errors="Cannot start the game"),
    # A desktop session ending, Ctrl+C: the game is asked to close as by the window manager.
    "sigterm": Case("showcase", ["--fixed-step"], then=signal.SIGTERM, code=0, lines=["showcase: closing"]),
    "sigint": Case("showcase", ["--fixed-step"], then=signal.SIGINT, code=0, lines=["showcase: closing"]),
    # Its terminal closed.
    "sighup": Case("showcase", ["--fixed-step"], then=signal.SIGHUP, code=0, lines=["showcase: closing"]),
    # A second signal before the game was given its close is the same request (both wait for the
    # program together: sent one after the other, the second may come after the loop took the
    # first); so is the same signal again right after (one signal delivered to the program and to
    # its group, as `timeout` and a terminal do).
    "signals-before-the-close": Case("showcase", ["--fixed-step"],
                                     then=[AWAIT + "JS: web-adapter ready", (signal.SIGTERM, signal.SIGINT)], code=0,
                                     lines=["showcase: closing"]),
    "sigterm-twice": Case("showcase", ["--fixed-step"], then=[signal.SIGTERM, AWAIT + "showcase: closing", signal.SIGTERM],
                          code=0, lines=["showcase: closing"]),
    # A game that listens for no close is closed all the same.
    "no-close-listener-sigterm": Case("tick-only", [], then=signal.SIGTERM, code=0),
    "no-close-listener-window": Case("tick-only", [], then=WINDOW_CLOSED, code=0),
    # A close the game ignores: a signal after it is the user insisting, and ends the program.
    "close-ignored-then-signal": Case("ignores-close", [], then=[WINDOW_CLOSED, AWAIT + "ignores-close: close ignored",
                                                                 signal.SIGTERM],
                                      code=-signal.SIGTERM, once=["ignores-close: close ignored"]),
    # Starts that stop before the tick is set say so once, with what stopped them, and a close
    # then ends the run with a failure.
    "failed-start-empty": Case("empty", [], then=[AWAIT + NO_TICK, signal.SIGTERM], code=1, once=[NO_TICK],
                               absent=["stopped by"]),
    "failed-start-syntax-error": Case("syntax-error", [], then=[AWAIT + NO_TICK, signal.SIGTERM], code=1,
                                      once=[NO_TICK + "; stopped by SyntaxError: Unexpected token ';' (main.js:1:13)"]),
    "failed-start-throws": Case("throws", [], then=[AWAIT + NO_TICK, signal.SIGTERM], code=1,
                                once=[NO_TICK + "; stopped by Error: no level to load (main.js:1:0)"]),
    "failed-start-missing-module": Case("missing-module", [], then=[AWAIT + NO_TICK, WINDOW_CLOSED], code=1,
                                        once=[NO_TICK + "; stopped by "]),
    # Without a display and without a sound card: the engine's own lines say so, the libraries
    # behind it add none of theirs.
    "no-display-no-sound": Case("showcase", ["--fixed-step", "--frames", "30"], code=0,
                                env={"DISPLAY": None, "XDG_RUNTIME_DIR": None, "ALSOFT_DRIVERS": "alsa",
                                     "ALSA_CARD": "nosuchcard"},
                                lines=["The main window has no native surface: frames are not shown",
                                       "AudioEngine: no audio output device could be opened, sound is off",
                                       "showcase: 30 frames, exiting"],
                                absent=["XDG_RUNTIME_DIR", "ALSA lib", "AL lib", "Metal Feature Set"]),
    # The window's surface goes with the X server: the frames drawn meanwhile end quietly.
    "display-lost": Case("showcase", ["--fixed-step"], then=X_SERVER_GONE, code=1,
                         lines=["Window system lost: the X server went away"], errors="Window system lost"),
}


def fail(message, log=""):
    sys.stdout.write(log)
    sys.exit("FAILED: " + message)


def send_together(pid, signals):
    """Sends the signals to the program's main thread while the program is stopped: it handles all
    of them before it runs on, so none arrives after its loop took another. (Sent to the process,
    each could be taken by a thread that runs only after the loop did.)"""
    def stopped():
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "T"

    os.kill(pid, signal.SIGSTOP)
    deadline = time.monotonic() + DEADLINE_S
    while not stopped() and time.monotonic() < deadline:
        time.sleep(0.001)
    error = None if stopped() else "the program did not stop"
    libc = ctypes.CDLL(None, use_errno=True)
    for number in signals if not error else ():
        if libc.tgkill(pid, pid, int(number)) != 0:
            error = "tgkill: " + os.strerror(ctypes.get_errno())
            break
    os.kill(pid, signal.SIGCONT)
    if error:
        fail(error)


def run(case, program, env, server, x_request):
    lines = []
    first_frame = threading.Event()
    command = [program] + case.args
    if (case.unreadable or case.locked) and os.geteuid() == 0:
        # Root reads any file: the program runs without the rights that let it.
        command = ["setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search"] + command
    process = subprocess.Popen(command, cwd=os.path.dirname(program), env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace")

    def read():
        for line in process.stdout:
            lines.append(line)
            if any(marker in line for marker in STARTED):
                first_frame.set()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    steps = case.then if isinstance(case.then, list) else [case.then]
    # A list that starts by awaiting a line acts before the first frame.
    if case.then is not None and not (isinstance(steps[0], str) and steps[0].startswith(AWAIT)):
        if not first_frame.wait(DEADLINE_S):
            process.kill()
            process.wait()
            fail("the program drew no frame", "".join(lines))
    for step in steps if case.then is not None else ():
        if step == X_SERVER_GONE:
            server.terminate()
            server.wait(DEADLINE_S)
        elif step == WINDOW_CLOSED:
            subprocess.run([x_request, "close", "mireth417-desktop"], env=env, check=True, timeout=DEADLINE_S)
        elif isinstance(step, str) and step.startswith(AWAIT):
            deadline = time.monotonic() + DEADLINE_S
            while not any(step[len(AWAIT):] in line for line in list(lines)) and time.monotonic() < deadline:
                time.sleep(0.001)
        elif isinstance(step, tuple):
            send_together(process.pid, step)
        else:
            process.send_signal(step)
    try:
        code = process.wait(DEADLINE_S)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        reader.join(DEADLINE_S)
        fail("the program did not end", "".join(lines))
    reader.join(DEADLINE_S)
    return code, "".join(lines)


def main():
    name, program, showcase, hello, x_request = sys.argv[1:6]
    case = CASES.get(name) or fail("unknown case " + name)
    with tempfile.TemporaryDirectory(prefix="ox-launch-") as scratch:
        scratch = os.path.realpath(scratch)
        folder = os.path.join(scratch, "program")
        os.mkdir(folder)
        own = program_folder(program, showcase if case.bundle == "showcase" else hello if case.bundle else None, folder)
        resources = os.path.join(folder, "Resources") + "/"
        if case.bundle in MAINS:
            with open(resources + "main.js", "w") as main:
                main.write(MAINS[case.bundle])
        for path in case.remove:
            os.remove(resources + path)
        for path, change in case.damage.items():
            if isinstance(change, tuple):
                with open(resources + path) as original:
                    text = original.read()
                if change[0] not in text:
                    fail("nothing to damage in " + path + ": " + change[0])
                change = text.replace(change[0], change[1])
            os.remove(resources + path)  # a link to the build's file: never written through
            with open(resources + path, "w") as damaged:
                damaged.write(change)
        for path in case.unreadable:
            os.chmod(resources + path, 0)
        data = os.path.join(scratch, "data")
        if case.locked:
            os.mkdir(data, 0o555)
        server, display = xvfb.start("1280x800x24", DEADLINE_S)
        # OpenAL's silent device: a machine without sound would otherwise say so.
        env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=data, ALSOFT_DRIVERS="null")
        for variable, value in case.env.items():
            if value is None:
                env.pop(variable, None)
            else:
                env[variable] = value
        started = time.monotonic()
        try:
            code, log = run(case, own, env, server, x_request)
        finally:
            if server.poll() is None:
                server.terminate()
                server.wait(DEADLINE_S)
        elapsed = time.monotonic() - started
        writable = os.path.join(data, os.path.basename(program)) + "/"
        if code != case.code:
            fail(("the program ended by signal %d" % -code if code < 0 else "exit code %d" % code) +
                 (", expected signal %d" % -case.code if case.code < 0 else ", expected exit code %d" % case.code), log)
        for line in (line.format(data=writable, resources=resources) for line in case.lines):
            if line not in log:
                fail("missing log line: " + line, log)
        for line in (line.format(data=writable, resources=resources) for line in case.once):
            if log.count(line) != 1:
                fail("expected once, found %d times: %s" % (log.count(line), line), log)
        for line in case.absent:
            if line in log:
                fail("unexpected log line: " + line, log)
        for line in log.splitlines() if case.errors else ():
            # An error's site line ("[ERROR] file ...: line N") comes before its message.
            if "[ERROR]" in line and "[ERROR] file " not in line and case.errors not in line:
                fail("unexpected error line: " + line, log)
        if name == "failed-capture" and os.path.exists(os.path.join(scratch, "outside.png")):
            fail("a capture was written outside the writable folder", log)
        print("%s: exit code %d after %.1f s" % (name, code, elapsed))


if __name__ == "__main__":
    main()
