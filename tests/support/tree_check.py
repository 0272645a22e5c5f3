"""Runs a check over source trees (tools/*/check_*.py) on a small tree written for one case."""
import contextlib
import io
import os
import sys
import tempfile


def run_tree_check(check, files):
    """(exit status, printed lines) of check.main() over a fresh tree holding files (path: text)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as f:
                f.write(text)
        out = io.StringIO()
        sys.argv = [os.path.basename(check.__file__), root]
        with contextlib.redirect_stdout(out):
            status = check.main()
        return status, out.getvalue().splitlines()
