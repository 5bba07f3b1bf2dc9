#!/usr/bin/env python3
"""Replaces the bare numbers of text calls by the names of base/text_ids.h (scripts/text_ids.py).

usage: scripts/name_texts.py [--check] [PATH...]       (default paths: src tests)

Rewrites, in the C++ files under the paths, the numbers that code hands to the localizer to the generated
names (LocalizedText(268) -> LocalizedText(txtSettings)): the first argument of LocalizedText / LocalizedFormat,
"constexpr int ...Text... = 2008;", the numbers handed to a local lambda that asks for the text
(fill(337, ...)), and those of a table of (control, number) pairs that a range-for hands to LocalizedText. The
files it changes include "base/text_ids.h" and are clang-formatted. Only identifiers that English.lng holds are
named; any other number is left as it is and listed. With --check nothing is written: it lists the bare-number
text calls left in the paths and exits 1 if there is one (the check of src/ in the tests).
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import text_ids  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NUMBER = r'(0[xX][0-9A-Fa-f]+|\d+)'
PATTERNS = [
    re.compile(r'(\b(?:LocalizedText|LocalizedFormat)\(\s*)' + NUMBER + r'(?=\s*[,)])'),
    re.compile(r'(\bconstexpr\s+int\s+\w*Text\w*\s*=\s*)' + NUMBER + r'(?=\s*;)'),
]


def names():
    """Identifier -> name, made exactly as the generated header makes them."""
    source = os.path.join(root, 'resources', 'Lngs', 'English.lng')
    return {ident: name for ident, name, _ in text_ids.read_names(source)}


INCLUDE = '#include "base/text_ids.h"'
QUOTED = re.compile(r'^#include "([^"]+)"', re.M)


def with_include(text, stem):
    """text with the generated header included, in order among its first block of quoted includes."""
    if INCLUDE in text:
        return text
    lines = text.split('\n')
    quoted = [i for i, line in enumerate(lines) if QUOTED.match(line)]
    # The file's own header comes first in a .cpp; the others are sorted.
    if quoted and QUOTED.match(lines[quoted[0]]).group(1).endswith(f'{stem}.h'):
        quoted = quoted[1:]
    block = []
    for i in quoted:
        if block and i != block[-1] + 1:
            break
        block.append(i)
    if block:
        at = next((i for i in block if QUOTED.match(lines[i]).group(1) > 'base/text_ids.h'), block[-1] + 1)
        lines.insert(at, INCLUDE)
    else:
        # No quoted block to join: a block of its own after the first line or after the main header.
        after = quoted[0] if quoted else next(
            (i for i, line in enumerate(lines) if line.startswith('#pragma once')), 0)
        lines[after + 1:after + 1] = ['', INCLUDE] if lines[after + 1].strip() else [INCLUDE]
    return '\n'.join(lines)


TEXT_CALL = r'\bLocalized(?:Text|Format)\(\s*{}\s*[,)]'
LAMBDA = re.compile(r'\b(?:const\s+)?auto\s+(\w+)\s*=\s*\[[^\]]*\]\s*\(([^)]*)\)')
PAIR_TABLE = re.compile(r'std::pair<[^;{]*?,\s*int>\s+(\w+)\[\]\s*=\s*\{')
RANGE_FOR = re.compile(r'for\s*\(\s*const\s+auto&\s*\[\s*\w+\s*,\s*(\w+)\s*\]\s*:\s*(\w+)\s*\)')


def arguments(text, open_at):
    """[(start, end)] of the top-level arguments of the call whose "(" is at open_at, and the index after ")"."""
    depth, start, spans, i = 0, open_at + 1, [], open_at
    while i < len(text):
        c = text[i]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
            if depth == 0:
                spans.append((start, i))
                return spans, i + 1
        elif c == ',' and depth == 1:
            spans.append((start, i))
            start = i + 1
        elif c == '"':
            i = text.index('"', i + 1)
            while text[i - 1] == '\\':
                i = text.index('"', i + 1)
        i += 1
    return spans, len(text)


def indirect_numbers(text):
    """[(start, end)] of numbers that reach a text call through a local lambda (fill(337, ...)) or a table of
    (control, identifier) pairs walked by a range-for (the menu's buttons and labels)."""
    found = []
    for lam in LAMBDA.finditer(text):
        params = [p.strip().split()[-1] if p.strip() else '' for p in lam.group(2).split(',')]
        body = text[lam.end():lam.end() + 400]
        for index, param in enumerate(params):
            if param and re.search(TEXT_CALL.format(re.escape(param)), body):
                for call in re.finditer(r'\b' + re.escape(lam.group(1)) + r'\(', text):
                    spans, _ = arguments(text, call.end() - 1)
                    if index < len(spans):
                        found.append(spans[index])
    for loop in RANGE_FOR.finditer(text):
        ident, table = loop.groups()
        if not re.search(TEXT_CALL.format(re.escape(ident)), text[loop.end():loop.end() + 300]):
            continue
        for decl in PAIR_TABLE.finditer(text):
            if decl.group(1) != table:
                continue
            spans, _ = arguments(text, decl.end() - 1)  # the braces count as the brackets of a call
            for span in spans:
                pair = re.fullmatch(r'\s*\{\s*[^,{}]+,\s*(0[xX][0-9A-Fa-f]+|\d+)\s*\}\s*', text[span[0]:span[1]])
                if pair:
                    found.append((span[0] + pair.start(1), span[0] + pair.end(1)))
    numbers = []
    for start, end in found:
        m = re.fullmatch(r'(\s*)(0[xX][0-9A-Fa-f]+|\d+)\s*', text[start:end])
        if m:
            numbers.append((start + len(m.group(1)), start + len(m.group(1)) + len(m.group(2))))
    return sorted(set(numbers))


def main(argv):
    check = '--check' in argv
    paths = [a for a in argv if a != '--check'] or ['src', 'tests']
    known = names()
    left, changed = [], []
    for top in paths:
        top = os.path.join(root, top)
        for folder, _, files in os.walk(top):
            for file in sorted(files):
                # The localizer's own tests ask for the texts of language files they write themselves.
                if not file.endswith(('.cpp', '.h')) or file.startswith('localizer'):
                    continue
                path = os.path.join(folder, file)
                data = open(path, encoding='utf-8').read()
                new = data
                for pattern in PATTERNS:
                    def name(m):
                        ident = int(m.group(2), 0)
                        if ident not in known or check:
                            line = new.count('\n', 0, m.start()) + 1
                            left.append(f'{os.path.relpath(path, root)}:{line}: {m.group(0).strip()}')
                            return m.group(0)
                        return m.group(1) + known[ident]
                    new = pattern.sub(name, new)
                for start, end in reversed(indirect_numbers(new)):
                    ident = int(new[start:end], 0)
                    if ident not in known or check:
                        line = new.count('\n', 0, start) + 1
                        left.append(f'{os.path.relpath(path, root)}:{line}: text {new[start:end]} through a table or lambda')
                    else:
                        new = new[:start] + known[ident] + new[end:]
                if new != data:
                    new = with_include(new, os.path.splitext(file)[0])
                    changed.append(path)
                    with open(path, 'w', encoding='utf-8') as f:
                        f.write(new)
    for line in sorted(left):
        print(line)
    if check:
        print(f'name_texts: {len(left)} text calls by bare number')
        return 1 if left else 0
    # The names are longer than the numbers: the lines that grew are wrapped as the repository formats them.
    if changed and shutil.which('clang-format'):
        subprocess.run(['clang-format', '-i', *changed], check=True)
    print(f'name_texts: named the texts in {len(changed)} files; {len(left)} numbers are in no language file')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
