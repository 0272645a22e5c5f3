"""Loads a script of scripts/ (a Python file without the .py ending) as a module, for its tests."""
import importlib.machinery
import importlib.util
import os

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts')


def load_script(file_name, module_name):
    loader = importlib.machinery.SourceFileLoader(module_name, os.path.join(SCRIPTS, file_name))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(module_name, loader))
    loader.exec_module(module)
    return module
