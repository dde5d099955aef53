#!/usr/bin/env python3
"""Gives the top-level anonymous namespaces of test files a namespace named after the file.

Test files of a folder share translation units (cmake/FellmoorTestBuild.cmake), so a helper in
the anonymous namespace can clash with one of the same name in another file of its group. Only
files whose tests all sit inside their anonymous namespaces are changed (the opening line only,
so merges stay easy); a file with tests outside them is listed to be moved by hand.

    python3 scripts/name-test-namespaces.py tests/ui/curves/*Test.cpp
"""
import os
import re
import sys

OPEN = re.compile(r'^namespace(\s+[\w:]+)?\s*(\{)?\s*$')
CLOSE = re.compile(r'^\}\s*//\s*(anonymous\s+)?namespace\b')
TEST = re.compile(r'^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_|REGISTER_TYPED_TEST)')


def rename(path):
    name = os.path.basename(path).rsplit('.', 1)[0].lower()
    with open(path) as f:
        lines = f.read().split('\n')
    stack, opened, outside = [], [], 0
    for i, line in enumerate(lines):
        m = OPEN.match(line)
        if m and (m.group(2) or (i + 1 < len(lines) and lines[i + 1].strip() == '{')):
            top_anonymous = m.group(1) is None and not stack
            stack.append(top_anonymous)
            if top_anonymous:
                opened.append((i, m.group(2)))
        elif CLOSE.match(line) and stack:
            stack.pop()
        elif TEST.match(line) and not stack:
            outside += 1
    if not opened:
        return 'no anonymous namespace'
    if stack:
        return 'a namespace closes without its "} // namespace" comment: rename by hand'
    if outside:
        return f'{outside} tests outside the anonymous namespace: move by hand'
    for i, brace in opened:
        lines[i] = f'namespace {name}' + (' {' if brace else '')
    with open(path, 'w') as f:
        f.write('\n'.join(lines))
    return f'namespace {name}'


if __name__ == '__main__':
    for p in sys.argv[1:]:
        print(f'{p}: {rename(p)}')
