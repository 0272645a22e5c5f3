#!/usr/bin/env python3
"""Checks that the areas of src/ and layers/ depend only on their own tier or lower ones.

The order is the one README.md's "Layout" section lists, lowest tier first, one tier a line:
    base/ plugins/        utilities, ...
An area may use every area of a lower line. Areas share a line only when neither uses the other
or each uses the other: one that only uses another of its line belongs on a line above it. Areas
are folders of src/ ("base/"), and layers/ with its own folders ("layers/"). A file belongs to the
area whose folder is the longest prefix of its path. Two kinds of use are checked: `#include
"..."` lines, resolved as the compiler does (from the including folder, then src/, the project
folder and layers/), and the libraries an area's CMakeLists.txt links. The README's paragraph on
layers/ must also name every folder of layers/. The top-level folders (src/scene, src/renderer,
layers/, ...) must not use each other in a circle, directly or through others: a folder whose
areas lie on several lines may not hold an area below another folder and one above it. Prints
every fault and exits 1 when there is one.
"""
import argparse
import itertools
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
LIBRARY = re.compile(r'\b(?:ox_add_library|add_library)\s*\(\s*(ox_[A-Za-z0-9_]+)')
LINKS = re.compile(r'\b(ox_add_library|target_link_libraries)\s*\(([^)]*)\)', re.S)
# Headers the build generates (tools/bindgen) lie in the build tree under the path they are
# included by, which names their area; the light-probe and assets modules' are made by other areas.
GENERATED_ELSEWHERE = {'bindings/auto/jsb_gi_auto.h': 'bindings/auto-gi/jsb_gi_auto.h',
                       'bindings/auto/jsb_assets_auto.h': 'bindings/auto-assets/jsb_assets_auto.h'}
# Fewer areas than this means the README lost its map, not that the tree became simpler.
MIN_AREAS = 10


def read_tiers(readme_text):
    """[(tier index, area)] from the indented block of the Layout section."""
    section = re.search(r'^## Layout\n(.*?)(?=^## )', readme_text, re.M | re.S)
    if not section:
        return []
    areas = []
    tier = 0
    for line in section.group(1).splitlines():
        if not line.startswith('    ') or not line.strip():
            continue
        folders = list(itertools.takewhile(lambda word: word.endswith('/'), line.split()))
        if not folders:
            continue
        for folder in folders:
            areas.append((tier, folder.rstrip('/')))
        tier += 1
    return areas


class Map:
    def __init__(self, areas):
        self.tier = {area: t for t, area in areas}
        # Longest folder first, so "core/assets" wins over "core".
        self.order = sorted(self.tier, key=len, reverse=True)
        # (user, used) pairs of different areas on one line, by include or link.
        self.same_line_uses = set()
        # (user folder, used folder) -> the first use seen between two top-level folders.
        self.folder_uses = {}

    def note_use(self, user, used, where=''):
        """Whether the use runs upward; a use within a line is remembered for check_one_way, and
        one between top-level folders for check_folder_circles."""
        if user != used and self.tier[used] == self.tier[user]:
            self.same_line_uses.add((user, used))
        folders = (top_folder(user), top_folder(used))
        if folders[0] != folders[1]:
            self.folder_uses.setdefault(folders, where)
        return self.tier[used] > self.tier[user]

    def area_of(self, path):
        """The area of a map path (see ROOTS), or None."""
        for area in self.order:
            if path == area or path.startswith(area + '/'):
                return area
        return None


# The folders whose files belong to areas, and the prefix their paths carry in the map: a file of
# src/ is named from inside src/ ("base/Log.h"), one of layers/ with the folder ("layers/spine/Bone.h").
ROOTS = (('src', ''), ('layers', 'layers/'))


def top_folder(area):
    """The top-level folder an area lies in, as the report names it ("src/scene", "layers")."""
    return 'layers' if area.startswith('layers') else 'src/' + area.split('/')[0]


def area_path(path, root):
    """The path a file of the tree has in the map, or None when it lies in no root."""
    relative = os.path.relpath(path, root)
    for folder, prefix in ROOTS:
        if relative.startswith(folder + os.sep):
            return prefix + os.path.relpath(relative, folder).replace(os.sep, '/')
    return None


def shown(path):
    """A map path as the report names it: from the project folder."""
    return path if path.startswith('layers/') else 'src/' + path


def source_files(root):
    for folder, _ in ROOTS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(('.h', '.hpp', '.cpp', '.cc', '.inl')):
                    yield os.path.join(base, name)


def resolve(include, including_file, root, areas):
    """The included file's map path, or None when it lies outside src/ and layers/."""
    for base in (os.path.dirname(including_file), os.path.join(root, 'src'), root, os.path.join(root, 'layers')):
        candidate = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(candidate):
            return area_path(candidate, root)
    if include in GENERATED_ELSEWHERE:
        return GENERATED_ELSEWHERE[include]
    return include if areas.area_of(include) else None


def check_includes(root, areas):
    faults = []
    for path in source_files(root):
        relative = area_path(path, root)
        area = areas.area_of(relative)
        if area is None:
            faults.append(f'{shown(relative)}: lies in no area of the README map')
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            target = resolve(match.group(1), path, root, areas)
            if target is None:
                continue
            target_area = areas.area_of(target)
            if target_area is None:
                faults.append(f'{shown(relative)}: includes "{match.group(1)}", which lies in no area')
            else:
                line = text.count('\n', 0, match.start()) + 1
                if not areas.note_use(area, target_area, f'{shown(relative)}:{line} includes "{match.group(1)}"'):
                    continue
                faults.append(f'{shown(relative)}:{line}: {area} includes "{match.group(1)}" of {target_area}, '
                              'a higher area')
    return faults


def check_links(root, areas):
    """Every ox_* library an area links must belong to its tier or a lower one."""
    lists = []
    for folder, _ in ROOTS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            if 'CMakeLists.txt' in files:
                path = os.path.join(base, 'CMakeLists.txt')
                with open(path, encoding='utf-8') as f:
                    lists.append((area_path(path, root), re.sub(r'#[^\n]*', '', f.read())))
    library_area = {}
    for file, text in lists:
        for name in LIBRARY.findall(text):
            library_area[name] = areas.area_of(os.path.dirname(file))
    faults = []
    for file, text in lists:
        for _, body in LINKS.findall(text):
            words = body.split()
            user = library_area.get(words[0]) if words else None
            if user is None:
                continue
            for word in words[1:]:
                used = library_area.get(word)
                if used is not None and areas.note_use(user, used, f'{shown(file)}: {words[0]} links {word}'):
                    faults.append(f'{shown(file)}: {words[0]} ({user}) links {word} ({used}), a higher area')
    return faults


def check_one_way(areas):
    """Areas share a line only when neither uses the other or each uses the other: an area that
    only uses another of its line belongs on a line of its own above it."""
    return [f'README.md: {user} uses {used} of its own line, which does not use it back: give {user} a line '
            f'above {used}' for user, used in sorted(areas.same_line_uses) if (used, user) not in areas.same_line_uses]


def check_folder_circles(areas):
    """Top-level folders that use each other, directly or through others: every use between two
    folders of one circle, with the first file that makes it."""
    graph = {}
    for user, used in areas.folder_uses:
        graph.setdefault(user, set()).add(used)

    def reaches(start, goal):
        seen, todo = {start}, [start]
        while todo:
            for nxt in graph.get(todo.pop(), ()):
                if nxt == goal:
                    return True
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append(nxt)
        return False

    return [f'{user} uses {used} ({where}), and {used} uses {user} back, directly or through others'
            for (user, used), where in sorted(areas.folder_uses.items()) if reaches(used, user)]


# The README paragraph that names the folders of layers/, each as `name` (what it stands on).
LAYERS_PARAGRAPH = re.compile(r'^`layers/` holds the platform stand-ins:(.*?)(?:\n\n|\Z)', re.M | re.S)
NAMED_LAYER = re.compile(r'`([A-Za-z0-9_-]+)`\s+\(')


def check_layer_list(root, readme_text):
    """Every folder of layers/ must be named in the README's paragraph on the stand-ins."""
    base = os.path.join(root, 'layers')
    folders = sorted(d for d in os.listdir(base) if os.path.isdir(os.path.join(base, d))) if os.path.isdir(base) else []
    paragraph = LAYERS_PARAGRAPH.search(readme_text)
    named = set(NAMED_LAYER.findall(paragraph.group(1))) if paragraph else set()
    return [f'layers/{folder}: README.md\'s paragraph on `layers/` does not name it' for folder in folders
            if folder not in named]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('root', help='the project folder (holds README.md, src/ and layers/)')
    args = parser.parse_args()
    with open(os.path.join(args.root, 'README.md'), encoding='utf-8') as f:
        readme = f.read()
    tiers = read_tiers(readme)
    if len(tiers) < MIN_AREAS:
        print(f'README.md: the Layout section lists {len(tiers)} areas; its map is missing or unreadable')
        return 1
    areas = Map(tiers)
    faults = check_includes(args.root, areas) + check_links(args.root, areas)
    faults += check_one_way(areas)
    circles = check_folder_circles(areas)
    unnamed = check_layer_list(args.root, readme)
    for fault in faults + circles + unnamed:
        print(fault)
    if faults:
        print(f'{len(faults)} uses run upward or within a line against the order of README.md\'s Layout section')
    if faults or circles or unnamed:
        return 1
    print(f'{len(tiers)} areas in {len(set(t for t, _ in tiers))} tiers: every include and link runs downward')
    return 0


if __name__ == '__main__':
    sys.exit(main())
