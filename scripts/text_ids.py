#!/usr/bin/env python3
"""Writes the header of named text identifiers from the English language file (run by CMake at build time).

usage: scripts/text_ids.py ENGLISH_LNG OUTPUT_HEADER

Each line "NNNN=text" of the file (NNNN the identifier in hex) becomes one value of the enum pxh::TTextId,
so that code asks for LocalizedText(txtClose) instead of LocalizedText(57). How a name is made from a text:
  - only the text before the first "|" counts (the rest are hint lines); "#$D" (a line break) and "_" (a
    blank) separate words, format markers (%s, %d ...) and apostrophes are dropped;
  - the ASCII letters and digits that remain are split into words, of which the first eight are kept, each
    with its first letter in upper case (the rest as written: "URL copied" gives txtURLCopied);
  - the name is "txt" and those words; a text with no word is named by its identifier alone (txt_0042);
  - when several texts give the same name, the one with the lowest identifier keeps it and every other one
    gets "_" and its identifier in the file's four hex digits (txtFileUploading, txtFileUploading_0057),
    so a text added later never renames one that code already uses.
The value is written in hex as in the file, so the number stays beside the name.
"""
import re
import sys

MAX_WORDS = 8


def name_words(text):
    text = text.split('|', 1)[0].replace('#$D', ' ').replace('_', ' ')
    text = re.sub(r'%[-+ #0-9.]*[a-zA-Z]', ' ', text).replace("'", '')
    words = re.findall(r'[A-Za-z0-9]+', text)[:MAX_WORDS]
    return ''.join(w[0].upper() + w[1:] for w in words)


def read_names(source):
    """[(identifier, name, text)] of the language file, by identifier."""
    texts = []
    with open(source, encoding='utf-8-sig') as f:
        for line in f:
            m = re.match(r'^([0-9A-Fa-f]{4})=(.*?)\r?$', line.rstrip('\n'))
            if m:
                texts.append((int(m.group(1), 16), m.group(2)))
    texts.sort()
    taken = set()
    named = []
    for ident, text in texts:
        words = name_words(text)
        name = f'txt{words}' if words else f'txt_{ident:04X}'
        if name in taken:
            name = f'{name}_{ident:04X}'
        taken.add(name)
        named.append((ident, name, text))
    return named


def write(source, output):
    lines = []
    for ident, name, text in read_names(source):
        shown = text.rstrip('\\')  # a trailing backslash would continue the comment
        if len(shown) > 70:
            shown = shown[:67] + '...'
        lines.append(f'    {name} = 0x{ident:04X}, // {shown}')
    header = [
        '// The texts of the language files by name: generated from English.lng by scripts/text_ids.py.',
        '#pragma once',
        '',
        'namespace pxh {',
        '',
        '// Unscoped, so that a name stands wherever an identifier is asked for (LocalizedText(txtClose)).',
        'enum TTextId : int {',
        *lines,
        '};',
        '',
        '} // namespace pxh',
        '',
    ]
    text = '\n'.join(header)
    try:
        if open(output, encoding='utf-8').read() == text:
            return  # unchanged: nothing that includes it needs rebuilding
    except OSError:
        pass
    with open(output, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    write(sys.argv[1], sys.argv[2])
