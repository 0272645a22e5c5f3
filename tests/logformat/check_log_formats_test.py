"""Cases the log format check must tell apart, each on a small tree of its own."""
import os
import sys
import unittest

here = os.path.dirname(__file__)
sys.path[:0] = [os.path.join(here, '..', '..', 'tools', 'logformat'), os.path.join(here, '..', 'support')]
import check_log_formats  # noqa: E402
from tree_check import run_tree_check  # noqa: E402


def run_check(files):
    """(exit status, printed lines) of the check over a tree holding the files."""
    return run_tree_check(check_log_formats, files)


PASSES = 'no log format ends in a newline of its own'


class CheckLogFormatsTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (name, source text of src/a/A.cpp, expected status, a line the report must hold)
            ('a format without newline passes', 'OX_LOGE("bad %d", n);\n', 0, PASSES),
            ('a trailing newline fails with file and line', '\n\nOX_LOGW("slow %d\\n", n);\n', 1,
             'src/a/A.cpp:3: OX_LOGW format "slow %d\\n" ends in a newline'),
            ('a newline inside the text passes', 'OX_LOGI("two\\nlines");\n', 0, PASSES),
            ('the format counts at its own argument of each entry point',
             'Log::logMessage(0, LogLevel::INFO, "%s", "x\\n");\n'
             'OX_LOG_AT(level, "y");\nse::logWithTag(level, "E/", "z");\n', 0, PASSES),
            ('logMessage with a newline fails', 'ox::Log::logMessage(0, level, "%s\\n", text);\n', 1,
             'logMessage format "%s\\n"'),
            ('a format split over lines and literals counts as one',
             'OX_LOGE("first part, "\n        "second part\\n",\n        value);\n', 1,
             'src/a/A.cpp:1: OX_LOGE format "first part, second part\\n"'),
            ('a macro between literals is skipped', 'OX_LOGI("%" PRIu64 " bytes\\n", n);\n', 1,
             'format "% bytes\\n"'),
            ('nested calls and commas inside them do not shift the format',
             'OX_FAIL_IF(!f(a, b), g(c, d), "failed\\n");\n', 1, 'OX_FAIL_IF format "failed\\n"'),
            ('a format that is no literal passes', 'OX_LOGE(format, args);\n', 0, PASSES),
            ('a call in a comment passes', '// OX_LOGE("old\\n");\n/* OX_LOGE("older\\n"); */\n', 0, PASSES),
            ('a macro definition passes', '#define OX_LOGX(...) OX_LOGE(__VA_ARGS__)\n', 0, PASSES),
            ('a fixed text keeps its newline', 'SE_REPORT_DETAIL(name, "jsb: ERROR: File %s: Line: %d, Function: %s\\n");\n',
             0, PASSES),
            ('a fixed text of one file fails elsewhere', 'OX_LOGE("Error\\n");\n', 1, 'OX_LOGE format "Error\\n"'),
            ('a raw literal ending in a line break fails', 'OX_LOGI(R"(text\n)");\n', 1, 'format "text\\n"'),
        ]
        for name, text, status, line in cases:
            with self.subTest(name):
                got_status, lines = run_check({'src/a/A.cpp': text})
                self.assertEqual(got_status, status, lines)
                self.assertTrue(any(line in l for l in lines), lines)

    def test_the_file_a_fixed_text_belongs_to_keeps_it(self):
        status, lines = run_check({'src/network/SocketIOParse.cpp': 'OX_LOGE("Error\\n");\n'})
        self.assertEqual(status, 0, lines)


if __name__ == '__main__':
    unittest.main()
