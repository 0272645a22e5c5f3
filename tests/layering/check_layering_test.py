"""Cases the layering check must tell apart, each on a small tree of its own."""
import os
import sys
import unittest

here = os.path.dirname(__file__)
sys.path[:0] = [os.path.join(here, '..', '..', 'tools', 'layering'), os.path.join(here, '..', 'support')]
import check_layering  # noqa: E402
from tree_check import run_tree_check  # noqa: E402

# Six tiers; "low/a" and "low/b" share the lowest one, "mid/inner" lies inside mid/ below it, and the
# folder low/ has "low/c" at the top. Enough areas for the map to count as read.
README = '''# tree

## Layout

Areas, lowest first:

    low/a/ low/b/          the bottom
    layers/                the stand-ins
    mid/inner/             inside the middle, below it
    mid/                   the middle
    top/ x1/ x2/ x3/ x4/ x5/ x6/ x7/   the top
    low/c/                 a folder's second area, above the others

`layers/` holds the platform stand-ins: `x` (one), `y`
(another) and `z` (the last).

## Next
'''


def run_check(files):
    """(exit status, printed lines) of the check over a tree holding README plus the files."""
    return run_tree_check(check_layering, {'README.md': README, **files})


class CheckLayeringTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (name, files, expected status, a line the report must hold)
            ('downward and same-tier includes pass',
             {'src/mid/M.h': '#include "low/a/A.h"\n', 'src/low/a/A.h': '#include "low/b/B.h"\n',
              'src/low/b/B.h': '#include "low/a/A.h"\n#include <vector>\n'}, 0, 'every include and link runs downward'),
            ('an area only using another of its line fails',
             {'src/low/a/A.h': '#include "low/b/B.h"\n', 'src/low/b/B.h': ''}, 1,
             'README.md: low/a uses low/b of its own line, which does not use it back: give low/a a line above low/b'),
            ('a link to another area of its line counts as a use of it',
             {'src/low/a/CMakeLists.txt': 'ox_add_library(ox_a SOURCES A.cpp DEPS ox_b)\n',
              'src/low/b/CMakeLists.txt': 'ox_add_library(ox_b SOURCES B.cpp)\n'}, 1,
             'README.md: low/a uses low/b of its own line'),
            ('an upward include fails with its file and line',
             {'src/low/a/A.cpp': '// one\n\n#include "top/T.h"\n', 'src/top/T.h': ''}, 1,
             'src/low/a/A.cpp:3: low/a includes "top/T.h" of top, a higher area'),
            ('an indented include counts too',
             {'src/mid/M.cpp': '#if X\n  #  include "top/T.h"\n#endif\n', 'src/top/T.h': ''}, 1,
             'src/mid/M.cpp:2: mid includes "top/T.h" of top'),
            ('an area inside another\'s folder is an area of its own, below the outer one',
             {'src/mid/inner/I.cpp': '#include "mid/M.h"\n', 'src/mid/M.h': '#include "mid/inner/I.h"\n',
              'src/mid/inner/I.h': ''}, 1, 'src/mid/inner/I.cpp:1: mid/inner includes "mid/M.h" of mid, a higher area'),
            ('a relative include resolves from the including folder',
             {'src/low/a/A.cpp': '#include "../../mid/M.h"\n', 'src/mid/M.h': ''}, 1,
             'low/a includes "../../mid/M.h" of mid'),
            ('a file outside every area fails',
             {'src/stray/S.cpp': ''}, 1, 'src/stray/S.cpp: lies in no area of the README map'),
            ('a header the build generates counts for the area its path names',
             {'src/low/a/A.cpp': '#include "top/generated_auto.h"\n'}, 1,
             'low/a includes "top/generated_auto.h" of top'),
            ('an include of a header outside src/ is not an area use',
             {'src/low/a/A.cpp': '#include "gtest/gtest.h"\n'}, 0, 'every include and link runs downward'),
            ('a layer includes lower areas, other layers and its own headers by their include roots',
             {'layers/x/X.cpp': '#include "low/a/A.h"\n#include "layers/y/Y.h"\n#include "x/X.h"\n',
              'layers/x/X.h': '', 'layers/y/Y.h': '', 'src/low/a/A.h': '',
              'src/mid/M.cpp': '#include "layers/x/X.h"\n#include "x/X.h"\n'}, 0,
             'every include and link runs downward'),
            ('a layer including a higher area of src/ fails',
             {'layers/x/X.h': '\n#include "mid/M.h"\n', 'src/mid/M.h': ''}, 1,
             'layers/x/X.h:2: layers includes "mid/M.h" of mid, a higher area'),
            ('a layer linking a higher library fails',
             {'layers/x/CMakeLists.txt': 'ox_add_library(ox_layer_x SOURCES X.cpp DEPS ox_m)\n',
              'src/mid/CMakeLists.txt': 'ox_add_library(ox_m SOURCES M.cpp)\n'}, 1,
             'layers/x/CMakeLists.txt: ox_layer_x (layers) links ox_m (mid), a higher area'),
            ('an upward link fails',
             {'src/low/a/CMakeLists.txt': 'ox_add_library(ox_a SOURCES A.cpp DEPS ox_m)\n',
              'src/mid/CMakeLists.txt': 'ox_add_library(ox_m SOURCES M.cpp)\n'}, 1,
             'src/low/a/CMakeLists.txt: ox_a (low/a) links ox_m (mid), a higher area'),
            ('a link added from another folder counts for the library it names',
             {'src/low/a/CMakeLists.txt': 'ox_add_library(ox_a SOURCES A.cpp)\n',
              'src/mid/CMakeLists.txt': 'ox_add_library(ox_m SOURCES M.cpp)\ntarget_link_libraries(ox_a PUBLIC ox_m)\n'}, 1,
             'src/mid/CMakeLists.txt: ox_a (low/a) links ox_m (mid), a higher area'),
            ('a folder of layers/ the README does not name fails',
             {'layers/w/W.h': '', 'layers/x/X.h': ''}, 1,
             "layers/w: README.md's paragraph on `layers/` does not name it"),
            ('two top-level folders using each other through areas of several lines fail',
             {'src/low/c/C.cpp': '#include "mid/M.h"\n', 'src/mid/M.cpp': '#include "low/a/A.h"\n',
              'src/low/a/A.h': ''}, 1,
             'src/low uses src/mid (src/low/c/C.cpp:1 includes "mid/M.h"), and src/mid uses src/low back'),
            ('a circle through a third folder names every use in it',
             {'src/low/c/C.cpp': '#include "top/T.h"\n', 'src/top/T.cpp': '#include "mid/M.h"\n',
              'src/mid/M.cpp': '#include "low/a/A.h"\n', 'src/low/a/A.h': '', 'src/top/T.h': '', 'src/mid/M.h': ''}, 1,
             'src/top uses src/mid (src/top/T.cpp:1 includes "mid/M.h"), and src/mid uses src/top back'),
            ('a link in a comment is no link',
             {'src/low/a/CMakeLists.txt': 'ox_add_library(ox_a SOURCES A.cpp)\n',
              'src/mid/CMakeLists.txt': 'ox_add_library(ox_m SOURCES M.cpp) # target_link_libraries(ox_a ox_m)\n'}, 0,
             'every include and link runs downward'),
        ]
        for name, files, status, line in cases:
            with self.subTest(name):
                got_status, lines = run_check(files)
                self.assertEqual(got_status, status, lines)
                self.assertTrue(any(line in l for l in lines), lines)

    def test_a_readme_without_its_map_fails(self):
        global README
        saved = README
        README = '# tree\n\n## Layout\n\nNo list.\n'
        try:
            status, lines = run_check({'src/low/a/A.h': ''})
        finally:
            README = saved
        self.assertEqual(status, 1)
        self.assertIn('map is missing or unreadable', lines[0])


if __name__ == '__main__':
    unittest.main()
