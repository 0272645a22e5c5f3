#!/usr/bin/env python3
"""What a newcomer meets with scripts/run, the README's first command.

usage: run_script_test.py CASE SOURCE_DIR BUILD_DIR [PROGRAM HELLO_DIR]

builds-the-guide: the build scripts/run asks for (with either sample) makes what the guide
  (docs/first-bundle.md) copies and reads in build/docs. scripts/run is run from a copy of the
  tree with a stand-in bootstrap and a stand-in cmake that records the build's targets; ninja then
  lists the commands those targets run in the real build folder.
ctrl-c, hang-up: Ctrl+C (SIGINT to the whole process group), or its terminal closing (SIGHUP to it),
  on the program started by scripts/with-display, as scripts/run starts it without a display: the
  program closes on a display that is still there, and ends with 0.
terminate-script: SIGTERM to scripts/with-display's process alone (as a process manager stops
  scripts/run): passed on to the program, which closes the same way and ends with 0.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_folder import program_folder  # noqa: E402

DEADLINE_S = 60  # a guard against a run that never ends, not a timing check

# What the guide uses from the build folder, at least: its bundle's folder and the reference. Every
# other folder the build writes in build/docs (the topic pages' bundles) is asked for as well.
GUIDE_FOLDERS = {"docs/first-bundle", "docs/api"}

FAKE_CMAKE = """#!/bin/sh
# Records the targets of "cmake --build DIR --target T... -j N", then fails so that the run stops
# before it touches the build folder.
if [ "$1" = --build ]; then
  shift 2
  [ "$1" = --target ] && shift
  while [ $# -gt 0 ] && [ "$1" != -j ]; do echo "$1" >> "$OX_TEST_TARGETS"; shift; done
fi
exit 3
"""


def fail(message, log=""):
    sys.stdout.write(log)
    sys.exit("FAILED: " + message)


def folders_made(build, targets):
    """The folders of build/docs that some step of the targets' build writes into ("docs/NAME")."""
    done = subprocess.run(["ninja", "-C", build, "-t", "commands"] + targets, capture_output=True, text=True,
                          timeout=DEADLINE_S)
    if done.returncode != 0:
        fail("ninja -t commands failed", done.stdout + done.stderr)
    docs = re.escape(os.path.join(build, "docs") + "/")
    return {"docs/" + name for name in re.findall(docs + r"([A-Za-z0-9_.-]+)", done.stdout)}


def builds_the_guide(source, build):
    every = folders_made(build, ["all"])
    if not GUIDE_FOLDERS <= every:
        fail(f"the build does not write {sorted(GUIDE_FOLDERS - every)} where this test looks: how they are made changed")
    for sample in ("showcase", "hello"):
        with tempfile.TemporaryDirectory(prefix="ox-run-") as tree:
            os.makedirs(os.path.join(tree, "scripts"))
            os.makedirs(os.path.join(tree, "tools"))
            shutil.copy2(os.path.join(source, "scripts", "run"), os.path.join(tree, "scripts", "run"))
            with open(os.path.join(tree, "scripts", "bootstrap"), "w") as stub:
                stub.write("#!/bin/sh\nexit 0\n")
            os.chmod(os.path.join(tree, "scripts", "bootstrap"), 0o755)
            with open(os.path.join(tree, "tools", "cmake"), "w") as stub:
                stub.write(FAKE_CMAKE)
            os.chmod(os.path.join(tree, "tools", "cmake"), 0o755)
            recorded = os.path.join(tree, "targets")
            env = dict(os.environ, OX_BUILD_DIR=build, OX_TEST_TARGETS=recorded,
                       PATH=os.path.join(tree, "tools") + os.pathsep + os.environ["PATH"])
            done = subprocess.run([os.path.join(tree, "scripts", "run"), "--sample", sample], env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=DEADLINE_S)
            if not os.path.exists(recorded):
                fail(f"scripts/run --sample {sample} built nothing", done.stdout + done.stderr)
            targets = open(recorded).read().split()
            missing = every - folders_made(build, targets)
            if missing:
                fail(f"scripts/run --sample {sample} builds {targets}, which do not make {sorted(missing)}")


def signal_run(source, program, hello, number, to_group=True):
    with tempfile.TemporaryDirectory(prefix="ox-run-") as scratch:
        folder = os.path.join(scratch, "program")
        os.mkdir(folder)
        own = program_folder(program, hello, folder)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "data"), ALSOFT_DRIVERS="null")
        env.pop("DISPLAY", None)
        # A process group of its own, as a terminal gives the command it runs.
        process = subprocess.Popen([os.path.join(source, "scripts", "with-display"), own], cwd=folder, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, errors="replace", start_new_session=True)
        lines = []
        started = threading.Event()

        def read():
            for line in process.stdout:
                lines.append(line)
                if "hello: first tick" in line:
                    started.set()

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        if not started.wait(DEADLINE_S):
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            fail("the program drew no frame", "".join(lines))
        if to_group:
            os.killpg(process.pid, number)
        else:
            os.kill(process.pid, number)
        try:
            code = process.wait(DEADLINE_S)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            fail("the run did not end", "".join(lines))
        reader.join(DEADLINE_S)
        log = "".join(lines)
        if code != 0:
            fail(f"exit code {code} after signal {number} to the {'group' if to_group else 'script'}, expected 0", log)
        for line in ("hello: window closed",):
            if line not in log:
                fail("missing log line: " + line, log)
        if "Window system lost" in log:
            fail("the display went away while the program closed", log)


def main():
    case, source, build = sys.argv[1:4]
    if case == "builds-the-guide":
        builds_the_guide(source, build)
    elif case in ("ctrl-c", "hang-up"):
        signal_run(source, os.path.abspath(sys.argv[4]), sys.argv[5],
                   signal.SIGINT if case == "ctrl-c" else signal.SIGHUP)
    elif case == "terminate-script":
        signal_run(source, os.path.abspath(sys.argv[4]), sys.argv[5], signal.SIGTERM, to_group=False)
    else:
        fail("unknown case " + case)


if __name__ == "__main__":
    main()
