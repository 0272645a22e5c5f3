"""Which log-then-return pairs the check refuses: only a whole if-block one OX_FAIL_IF says."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from script_module import load_script  # noqa: E402

log_returns = load_script('log-returns', 'log_returns')


def pairs_of(text):
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, 'A.cpp')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        return log_returns.scan(path)[1]


class CheckLogReturnsTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (name, source, expected [(line, plain)])
            ('a whole if-block is plain', 'if (!p) {\n    OX_LOGE("no %s", "p");\n    return false;\n}\n',
             [(2, True)]),
            ('a warning block with a condition over lines is plain',
             'if (a &&\n    f(b, c)) {\n    OX_LOGW("x");\n    return;\n}\n', [(3, True)]),
            ('an else-if branch is not', 'if (a) {\n} else if (b) {\n    OX_LOGE("x");\n    return 1;\n}\n',
             [(3, False)]),
            ('a block followed by an else is not', 'if (a) {\n    OX_LOGE("x");\n    return 1;\n} else {\n}\n',
             [(2, False)]),
            ('a block that undoes something first is not',
             'if (a) {\n    undo();\n    OX_LOGE("x");\n    return 1;\n}\n', [(3, False)]),
            ('a block with two lines is not', 'if (a) {\n    OX_LOGE("x");\n    OX_LOGE("y");\n    return 1;\n}\n',
             [(3, False)]),
            ('the tail of a helper is not', 'bool refuse() {\n    OX_LOGE("x");\n    return false;\n}\n',
             [(2, False)]),
            ('a log without a return is no pair', 'if (a) {\n    OX_LOGE("x");\n}\nreturn 1;\n', []),
            ('a string or comment holding the words is no pair',
             '// OX_LOGE("x"); return 1;\nconst char *t = "OX_LOGE(y); return 2;";\n', []),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(pairs_of(text), expected)


if __name__ == '__main__':
    unittest.main()
