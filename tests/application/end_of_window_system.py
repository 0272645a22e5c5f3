#!/usr/bin/env python3
"""Ends the running program the ways it does not choose itself and checks that it then ends with
its own exit code, not a signal: its X server goes away, its window is destroyed from outside, or
a library calls exit() from inside the event poll. Each case runs the program with the sample game
on an X server of its own (Xvfb).

usage: end_of_window_system.py CASE PROGRAM SAMPLE_DIR X_REQUEST_TOOL EXIT_LIBRARY
CASE: display-lost | window-destroyed | library-exit
"""
import os
import shutil
import subprocess
import sys
import threading

# The shared helper, imported without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xvfb  # noqa: E402

STARTED = "JS: hello: first tick at"
DEADLINE_S = 60  # for each step; the program's own waits are far shorter


def fail(message, log=""):
    sys.stdout.write(log)
    sys.exit("FAILED: " + message)


class Program:
    """The program with its output collected line by line."""

    def __init__(self, program, env):
        self.lines = []
        self.started = threading.Event()
        self.process = subprocess.Popen([program], cwd=os.path.dirname(program), env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line)
            if STARTED in line:
                self.started.set()

    def log(self):
        return "".join(self.lines)

    def wait(self):
        try:
            code = self.process.wait(DEADLINE_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            fail("the program did not end", self.log())
        self.reader.join(DEADLINE_S)
        return code


def main():
    case, program, sample, x_request, exit_library = sys.argv[1:6]
    # The program reads its game from the Resources folder beside it.
    shutil.copytree(sample, os.path.join(os.path.dirname(program), "Resources"), dirs_exist_ok=True)
    server, display = xvfb.start("800x600x24", DEADLINE_S)
    env = dict(os.environ, DISPLAY=display)
    expected_code, expected_line = 1, None
    if case == "library-exit":
        expected_code = 3
        # A sanitizer runtime would otherwise refuse a library loaded before it.
        env.update(LD_PRELOAD=exit_library, OX_TEST_EXIT_AT_POLL="60", OX_TEST_EXIT_CODE="3",
                   ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    elif case == "display-lost":
        expected_line = "Window system lost: the X server went away"
    elif case == "window-destroyed":
        expected_line = "Window system lost: a window of the program was destroyed from outside"
    else:
        fail("unknown case " + case)
    try:
        running = Program(program, env)
        if case != "library-exit":
            if not running.started.wait(DEADLINE_S):
                running.process.kill()
                fail("the program did not start", running.log())
            if case == "display-lost":
                server.terminate()
                server.wait(DEADLINE_S)
            else:
                subprocess.run([x_request, "destroy", "mireth417-desktop"], env=env, check=True, timeout=DEADLINE_S)
        code = running.wait()
    finally:
        if server.poll() is None:
            server.terminate()
            server.wait(DEADLINE_S)
    log = running.log()
    if code < 0:
        fail("the program ended by signal %d" % -code, log)
    if code != expected_code:
        fail("exit code %d, expected %d" % (code, expected_code), log)
    if STARTED not in log:
        fail("the program never ran a frame", log)
    if expected_line and expected_line not in log:
        fail("missing log line: " + expected_line, log)
    print("%s: exit code %d" % (case, code))


if __name__ == "__main__":
    main()
