#!/usr/bin/env python3
"""The program's launcher: it loads the Vulkan drivers before the engine library and its libraries
(V8 first among them), so that the drivers bind their symbols against the launcher's few libraries;
and without the engine library beside it, it ends with exit code 1 and one line naming the file and
the reason. Neither run has a bundle (no Resources folder): the engine, once loaded, ends at once.

usage: program_launch.py PROGRAM
"""
import glob
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_folder import program_folder  # noqa: E402

DEADLINE_S = 60  # a guard against a run that never ends, not a timing check
SKIP = 77  # the test's SKIP_RETURN_CODE


def fail(message, log=""):
    sys.stdout.write(log)
    sys.exit("FAILED: " + message)


def loaded_in_order(trace):
    """The libraries the loader mapped, in order, with who asked for each: the lines of
    LD_DEBUG=files that read "file=NAME [0];  needed by OBJECT" or "dynamically loaded by OBJECT"."""
    order = []
    for line in trace.splitlines():
        line = line.split(":", 1)[-1].strip()
        if not line.startswith("file=") or ";" not in line:
            continue
        name, why = line[len("file="):].split(";", 1)
        order.append((os.path.basename(name.split(" [")[0]), why.strip()))
    return order


def drivers_before_engine(program, folder):
    own = program_folder(program, None, folder)
    trace_prefix = os.path.join(folder, "ld-trace")
    env = dict(os.environ, LD_DEBUG="files", LD_DEBUG_OUTPUT=trace_prefix)
    done = subprocess.run([own], cwd=folder, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=DEADLINE_S)
    log = done.stdout + done.stderr
    if done.returncode != 1:
        fail(f"exit code {done.returncode} without a bundle, expected 1", log)
    traces = glob.glob(trace_prefix + ".*")
    if len(traces) != 1:
        fail(f"expected the loader's trace of one process, found {traces}", log)
    order = loaded_in_order(open(traces[0]).read())
    names = [name for name, _ in order]
    drivers = [i for i, (_, why) in enumerate(order) if why.startswith("dynamically loaded by") and "libvulkan" in why]
    if not drivers:
        print("no Vulkan driver is installed: nothing to load first")
        sys.exit(SKIP)
    v8 = next((i for i, name in enumerate(names) if name.startswith("libnode.so")), None)
    if v8 is None:
        fail("V8 (libnode) was never loaded", "\n".join(names) + "\n")
    if drivers[0] > v8:
        fail(f"V8 was loaded before the first Vulkan driver ({names[drivers[0]]}): the drivers then bind "
             "through every engine library", "\n".join(names) + "\n")


def without_engine_library(program, folder):
    own = os.path.join(folder, os.path.basename(program))
    os.link(program, own)
    done = subprocess.run([own], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=DEADLINE_S)
    log = done.stdout + done.stderr
    if done.returncode != 1:
        fail(f"exit code {done.returncode} without the engine library, expected 1", log)
    lines = [line for line in log.splitlines() if line]
    expected = "Cannot load the engine library: " + os.path.join(folder, "libmireth417-desktop.so") + ": "
    if len(lines) != 1 or not lines[0].startswith(expected) or "No such file" not in lines[0]:
        fail("expected one line naming the missing library and the reason", log)


def main():
    program = os.path.abspath(sys.argv[1])
    for case in (drivers_before_engine, without_engine_library):
        with tempfile.TemporaryDirectory(prefix="ox-launch-") as folder:
            case(program, folder)


if __name__ == "__main__":
    main()
