"""The generated registrars (js_register_* and register_all_*) run once, while the script engine
starts: the program must hold them side by side with its other start-up code, not scattered
through the binding code they were generated beside, or start-up faults in a page of the program
for every stretch of binding code a registrar lies in. Checks the linked program: the registrars'
span is close to their own size, not the binding code's."""
import subprocess
import sys

# The span may hold the other start-up code the linker puts beside them (static initialisers,
# main) and alignment; the registrars spread through the binding code span forty times their size.
ALLOWED_SPAN_PER_BYTE = 3


def registrars(program):
    out = subprocess.run(['nm', '--defined-only', '-S', '-C', program], check=True, capture_output=True,
                         text=True).stdout
    found = []
    for line in out.splitlines():
        parts = line.split(None, 3)
        if len(parts) < 4 or parts[2] not in 'tT':
            continue
        name = parts[3]
        # A registrar takes the object it registers on; GCC's split-off cold parts of a function
        # are not where the function runs.
        registrar = name.startswith('js_register_') or name.startswith('register_all_')
        if not registrar or not name.endswith('(se::Object*)'):
            continue
        found.append((int(parts[0], 16), int(parts[1], 16), name))
    return found


def check(found):
    """None when the registrars lie together, else why not."""
    if len(found) < 2:
        return f'{len(found)} registrars found: is this the program?'
    found.sort()
    size = sum(s for _, s, _ in found)
    span = found[-1][0] + found[-1][1] - found[0][0]
    if span > ALLOWED_SPAN_PER_BYTE * size:
        # The registrar farthest from its neighbours names where one is missing its placement.
        gaps = [(found[i + 1][0] - (found[i][0] + found[i][1]), found[i + 1][2]) for i in range(len(found) - 1)]
        gap, name = max(gaps)
        return (f'{len(found)} registrars of {size} bytes span {span} bytes; the widest gap ({gap} bytes) '
                f'is before {name}')
    return None


if __name__ == '__main__':
    problem = check(registrars(sys.argv[1]))
    if problem:
        print(problem)
        sys.exit(1)
    print('registrars lie together')
