#!/usr/bin/env python3
"""The table per file of `llvm-cov export`'s JSON, in Markdown, then every
function of the command handlers' and the VXI-11 procedures' files that no
input ran, by its first line.
    coverage-table.py COVERAGE_JSON SOURCE_ROOT/"""
import json
import re
import sys

data = json.load(open(sys.argv[1]))['data'][0]
root = sys.argv[2]

print('| file | lines | covered | functions | covered | regions | covered |')
print('|---|---|---|---|---|---|---|')
for f in sorted(data['files'], key=lambda f: f['filename']):
    name = f['filename'].replace(root, '')
    s = f['summary']
    def cell(kind):
        k = s[kind]
        return f"{k['count']} | {k['percent']:.0f} %"
    print(f"| `{name}` | {cell('lines')} | {cell('functions')} | {cell('regions')} |")

watched = re.compile(r'(scpi/\w+_commands\.cpp|server/vxi11/procedures\.cpp|server/line_runner\.cpp)$')
print()
print('Functions not reached:')
print()
missed = []
for fn in data['functions']:
    files = [x.replace(root, '') for x in fn['filenames']]
    if not files or not watched.search(files[0]) or fn['count'] != 0:
        continue
    line = min(r[0] for r in fn['regions'] if r[5] == 0) if fn['regions'] else 0
    missed.append((files[0], line, fn['name']))
for file, line, name in sorted(set(missed)):
    try:
        text = open(root + file).read().splitlines()[line - 1].strip()
    except (OSError, IndexError):
        text = name
    print(f'- `{file}:{line}` `{text}`')
if not missed:
    print('- none')
