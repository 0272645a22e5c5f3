#!/usr/bin/env python3
"""Refuses log formats that end in a newline: the logger ends every line itself.

Scans the C++ sources of src/, layers/, bench/, fuzz/ and tests/ for calls of the logging entry
points (OX_LOGE and its siblings, OX_LOG_AT, Log::logMessage, se::logWithTag, the binding reports
and OX_FAIL_IF) and reads the format argument of each: when it is made of string literals and the
last one ends in "\\n", the call prints an empty line after its message. A few texts keep their
newline because peers match them as they are (ALLOWED). Prints every such call with its file and
line and exits 1 when there is one.
"""
import argparse
import os
import re
import sys

# Entry point -> index of its format argument.
FORMAT_ARGUMENT = {
    'OX_LOGD': 0, 'OX_LOGI': 0, 'OX_LOGW': 0, 'OX_LOGE': 0, 'OX_LOGF': 0,
    'OX_LOG_AT': 1, 'logMessage': 2, 'logWithTag': 2,
    'SE_REPORT_ERROR': 0, 'SE_REPORT_DETAIL': 1, 'SE_CONVERSION_REPORT': 0,
    'OX_FAIL_IF': 2,
    # Wrappers of single files.
    'logError': 0, 'runtimeLog': 0, 'CANVAS_ERROR': 1, 'JSB_CHECK': 2,
}
CALL = re.compile(r'\b(' + '|'.join(FORMAT_ARGUMENT) + r')\s*\(')
# Texts whose wording, the closing newline included, is fixed: the binding failure reports,
# the script engine's, hot update's and Socket.IO's messages, and the log lines of the object
# and window diagnostics keep the lines they always printed. A text maps to the one file it may
# stand in, or to None for any file.
ALLOWED = {
    '%20p%20u\\n': None,
    '%s\\n': 'src/script/jswrapper/v8/ScriptEngine.cpp',
    'AssetsManagerEx : Fail to download version file, step skipped\\n': None,
    'AssetsManagerEx : Fail to parse version file, step skipped\\n': None,
    'AssetsManagerEx : Manifests uninited.\\n': None,
    'AssetsManagerEx : No local manifest file found error.\\n': None,
    'AssetsManagerEx : No manifest file found, check update failed\\n': None,
    'AssetsManagerEx : No version file found, step skipped\\n': None,
    'AssetsManagerEx : Start update %lu failed assets.\\n': None,
    'AssetsManagerEx : can not create decompress destination file %s (errno: %d)\\n': None,
    'AssetsManagerEx : can not create directory %s\\n': None,
    'AssetsManagerEx : can not extract file %s\\n': None,
    'AssetsManagerEx : can not open downloaded zip file %s\\n': None,
    'AssetsManagerEx : can not read compressed file info\\n': None,
    'AssetsManagerEx : can not read file global info of %s\\n': None,
    'AssetsManagerEx : can not read next file for decompressing\\n': None,
    'AssetsManagerEx : can not read zip file %s, error code is %d\\n': None,
    'AssetsManagerEx : no root path specified for zip file %s\\n': None,
    'Connected to endpoint: %s \\n': None,
    'ERROR: __errorHandler has exception\\n': None,
    'Error\\n': 'src/network/SocketIOParse.cpp',
    'Event Received with data: %s \\n': None,
    'Fail to retrieve local file content: %s\\n': None,
    'File parse error %d at <%s>\\n': None,
    'Got Execution Termination Exception\\n': None,
    'Heartbeat received\\n': None,
    'JSON Message Received: %s \\n': None,
    'Message Ack\\n': None,
    'Message received: %s \\n': None,
    'Noop\\n': None,
    'Received Disconnect Signal for Endpoint: %s\\n': None,
    'SDL could not initialize! SDL_Error: %s\\n': None,
    'ScriptEngine::evalString catch exception:\\n': None,
    'ScriptEngine::evalString script %s, failed!\\n': None,
    'ScriptEngine::generateByteCode failed to create bytecode for %s\\n': None,
    'ScriptEngine::generateByteCode file already exists, it will be rewrite!\\n': None,
    'ScriptEngine::generateByteCode no directory component found in path %s\\n': None,
    'ScriptEngine::generateByteCode write %s\\n': None,
    'ScriptEngine::onGetStringFromFile %s not found, possible missing file.\\n': None,
    'ScriptEngine::runByteCodeFile cache rejected %s!\\n': None,
    'ScriptEngine::runByteCodeFile can not compile %s!\\n': None,
    'ScriptEngine::runByteCodeFile script %s, failed!\\n': None,
    'ScriptEngine::runByteCodeFile success %s!\\n': None,
    'ScriptEngine::runScript script %s, buffer is empty!\\n': None,
    'Starting to cleanup dragonbones object, count: %d\\n': None,
    'Window could not be created! SDL_Error: %s\\n': None,
    '[ERROR] Failed to invoke %s\\n': None,
    '[warn] failed to convert to oxstd::vector\\n': None,
    '[warn] failed to convert to void *\\n': None,
    '\\nUncaught Exception:\\n - location :  %s\\n - msg : %s\\n - detail : \\n      %s\\n': None,
    'doModuleRequire %s, buffer is empty!\\n': None,
    'jsb: ERROR: File %s: Line: %d, Function: %s\\n': None,
    'number of managed object %ul\\n': None,
    'vector %s convert error at %d\\n': None,
}
FOLDERS = ('src', 'layers', 'bench', 'fuzz', 'tests')
SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.inl')


def skip_literal(text, i):
    """Index behind the string or character literal starting at text[i] (a quote, or R for raw)."""
    if text[i] == 'R':
        close = ')' + text[i + 2:text.index('(', i + 2)] + '"'
        return text.index(close, i) + len(close)
    quote = text[i]
    i += 1
    while i < len(text) and text[i] != quote:
        i += 2 if text[i] == '\\' else 1
    return i + 1


def literal_at(text, i):
    """Whether a string literal (plain or raw) or a character literal starts at text[i]."""
    glued = i > 0 and (text[i - 1].isalnum() or text[i - 1] == '_')
    if text[i] == 'R':
        return text.startswith('R"', i) and not glued
    return text[i] == '"' or (text[i] == "'" and not glued)  # not a digit separator


def blank_comments(text):
    """The text with every comment replaced by spaces (line breaks kept, so lines still count)."""
    out, i, start = [], 0, 0
    while i < len(text):
        if text.startswith(('//', '/*'), i):
            closing = '\n' if text[i + 1] == '/' else '*/'
            end = text.find(closing, i + 2)
            end = len(text) if end < 0 else end + (2 if closing == '*/' else 0)
            out += [text[start:i], re.sub(r'[^\n]', ' ', text[i:end])]
            i = start = end
        elif literal_at(text, i):
            i = skip_literal(text, i)
        else:
            i += 1
    out.append(text[start:])
    return ''.join(out)


def arguments(text, start):
    """The top-level arguments of the call whose '(' is text[start - 1], as lists of tokens.

    A token is ('str', body, end) for a string literal, its escapes as written and the index behind
    it, or ('code', text) for anything else.
    """
    args, current, depth, i = [], [], 0, start
    code_start = i

    def flush_code(end):
        piece = text[code_start:end].strip()
        if piece:
            current.append(('code', piece))

    while i < len(text):
        c = text[i]
        if literal_at(text, i) and c != "'":
            flush_code(i)
            end = skip_literal(text, i)
            if c == 'R':
                # A raw literal's line breaks are newlines as "\n" writes them.
                body = text[text.index('(', i) + 1:text.rindex(')', i, end)].replace('\n', '\\n')
            else:
                body = text[i + 1:end - 1]
            current.append(('str', body, end))
            i = end
            code_start = i
            continue
        if literal_at(text, i):
            i = skip_literal(text, i)
            continue
        if c in '([{':
            depth += 1
        elif c in ')]}':
            if depth == 0:
                flush_code(i)
                args.append(current)
                return args
            depth -= 1
        elif c == ',' and depth == 0:
            flush_code(i)
            args.append(current)
            current = []
            code_start = i + 1
        i += 1
    return args


def format_text(tokens):
    """The format argument's text when it consists of string literals (and macros between them)."""
    strings = [token[1] for token in tokens if token[0] == 'str']
    if not strings or tokens[-1][0] != 'str':
        return None
    return ''.join(strings)


def is_definition(text, position):
    """Whether the call at position is the name a #define defines."""
    line_start = text.rfind('\n', 0, position) + 1
    return re.match(r'\s*#\s*define\s*$', text[line_start:position]) is not None


def allowed(fmt, shown):
    if fmt not in ALLOWED:
        return False
    return ALLOWED[fmt] is None or ALLOWED[fmt] == shown.replace(os.sep, '/')


def faults_in(path, shown):
    with open(path, encoding='utf-8', errors='replace') as f:
        text = blank_comments(f.read())
    faults = []
    for match in CALL.finditer(text):
        if is_definition(text, match.start()):
            continue
        args = arguments(text, match.end())
        index = FORMAT_ARGUMENT[match.group(1)]
        if len(args) <= index:
            continue
        fmt = format_text(args[index])
        if fmt is None or not fmt.endswith('\\n') or allowed(fmt, shown):
            continue
        line = text.count('\n', 0, match.start()) + 1
        faults.append(f'{shown}:{line}: {match.group(1)} format "{fmt}" ends in a newline; the logger adds one')
    return faults


def source_files(root):
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    path = os.path.join(base, name)
                    yield path, os.path.relpath(path, root)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('root', help='the project folder')
    args = parser.parse_args()
    faults = []
    for path, shown in source_files(args.root):
        faults += faults_in(path, shown)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} log formats end in a newline the logger adds again')
        return 1
    print('no log format ends in a newline of its own')
    return 0


if __name__ == '__main__':
    sys.exit(main())
