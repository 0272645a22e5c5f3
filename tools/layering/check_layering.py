#!/usr/bin/env python3
"""Checks that the areas of src/ depend only on their own tier or lower ones.

The order is the one README.md's "Layout" section lists, lowest tier first, one tier a line:
    base/ math/ plugins/        utilities, ...
Areas on one line may use each other; an area may use every area of a lower line. A file
belongs to the area whose folder is the longest prefix of its path. Two kinds of use are
checked: `#include "..."` lines of src/ and the libraries an area's CMakeLists.txt links.
Prints every upward use and exits 1 when there is one.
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

    def area_of(self, path):
        """The area of a path relative to src/, or None."""
        for area in self.order:
            if path == area or path.startswith(area + '/'):
                return area
        return None


def source_files(src):
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(('.h', '.hpp', '.cpp', '.cc', '.inl')):
                yield os.path.join(root, name)


def resolve(include, including_file, src, areas):
    """The included file's path relative to src/, or None when it lies outside src/."""
    for base in (os.path.dirname(including_file), src):
        candidate = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(candidate):
            relative = os.path.relpath(candidate, src)
            return None if relative.startswith('..') else relative
    if include in GENERATED_ELSEWHERE:
        return GENERATED_ELSEWHERE[include]
    return include if areas.area_of(include) else None


def check_includes(src, areas):
    faults = []
    for path in source_files(src):
        relative = os.path.relpath(path, src)
        area = areas.area_of(relative)
        if area is None:
            faults.append(f'src/{relative}: lies in no area of the README map')
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            target = resolve(match.group(1), path, src, areas)
            if target is None:
                continue
            target_area = areas.area_of(target)
            if target_area is None:
                faults.append(f'src/{relative}: includes "{match.group(1)}", which lies in no area')
            elif areas.tier[target_area] > areas.tier[area]:
                line = text.count('\n', 0, match.start()) + 1
                faults.append(f'src/{relative}:{line}: {area} includes "{match.group(1)}" of {target_area}, '
                              'a higher area')
    return faults


def check_links(src, areas):
    """Every ox_* library an area links must belong to its tier or a lower one."""
    lists = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        if 'CMakeLists.txt' in files:
            path = os.path.join(root, 'CMakeLists.txt')
            with open(path, encoding='utf-8') as f:
                lists.append((os.path.relpath(root, src), re.sub(r'#[^\n]*', '', f.read())))
    library_area = {}
    for folder, text in lists:
        for name in LIBRARY.findall(text):
            library_area[name] = areas.area_of(folder)
    faults = []
    for folder, text in lists:
        for _, body in LINKS.findall(text):
            words = body.split()
            user = library_area.get(words[0]) if words else None
            if user is None:
                continue
            for word in words[1:]:
                used = library_area.get(word)
                if used is not None and areas.tier[used] > areas.tier[user]:
                    faults.append(f'src/{folder}/CMakeLists.txt: {words[0]} ({user}) links {word} ({used}), '
                                  'a higher area')
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('root', help='the project folder (holds README.md and src/)')
    args = parser.parse_args()
    with open(os.path.join(args.root, 'README.md'), encoding='utf-8') as f:
        tiers = read_tiers(f.read())
    if len(tiers) < MIN_AREAS:
        print(f'README.md: the Layout section lists {len(tiers)} areas; its map is missing or unreadable')
        return 1
    areas = Map(tiers)
    src = os.path.join(args.root, 'src')
    faults = check_includes(src, areas) + check_links(src, areas)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} uses run upward against the order of README.md\'s Layout section')
        return 1
    print(f'{len(tiers)} areas in {len(set(t for t, _ in tiers))} tiers: every include and link runs downward')
    return 0


if __name__ == '__main__':
    sys.exit(main())
