#!/usr/bin/env python3
"""Writes an RTF document with one task and its solution around its whole text: a task marker
paragraph before the first paragraph of the body, a solution marker paragraph at its end.
   scripts/mark_one_task.py IN.rtf OUT.rtf"""
import re
import sys

data = open(sys.argv[1], 'rb').read()
depth = 0
first = None
i = 0
while i < len(data):
    c = data[i:i + 1]
    if c == b'\\':
        m = re.compile(rb'\\([a-zA-Z]+)(-?\d+)? ?').match(data, i)
        if not m:
            i += 2
            continue
        word = m.group(1)
        if word == b'bin' and m.group(2):
            i = m.end() + int(m.group(2))
            continue
        if depth == 1 and first is None and word in (b'pard', b'par', b'plain', b'sectd'):
            first = i
            break
        i = m.end()
        continue
    if c == b'{':
        depth += 1
    elif c == b'}':
        depth -= 1
    elif depth == 1 and first is None and c not in b'\r\n':
        first = i
        break
    i += 1
if first is None:
    first = len(b'{\\rtf1')
end = data.rstrip(b'\0\r\n\t ').rfind(b'}')
task = b'\\pard\\plain aufgabe=1\\par '
solution = b'\\pard\\plain l\\\'f6sung=1\\par L\\\'f6sung\\par '
out = data[:first] + task + data[first:end] + solution + data[end:]
open(sys.argv[2], 'wb').write(out)
