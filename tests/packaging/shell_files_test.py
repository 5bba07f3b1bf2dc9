#!/usr/bin/env python3
"""The files a package installs beside the programs: each shell completes every option the programs' --help
names, the manual pages render without warnings, and the desktop entry and metainfo pass their validators."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
COMPLETIONS = os.path.join(ROOT, 'resources', 'completions')
DESKTOP = os.path.join(ROOT, 'resources', 'desktop')
BIN = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'dev', 'bin')
MAN = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'dev', 'man')


def options(program):
    """The long options a program's --help lists."""
    text = subprocess.run([os.path.join(BIN, program), '--help'], capture_output=True, text=True,
                          env=dict(os.environ, QT_QPA_PLATFORM='offscreen')).stdout
    return set(re.findall(r'(?<![\w-])--[a-z][a-z-]+', text))


def bash_candidates(line):
    words = line.split(' ')
    # The function complete registered for the program, called as bash would call it.
    script = (f'source {COMPLETIONS}/pixhoard.bash\n'
              'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))\n'
              'fn=$(complete -p "$1" | sed "s/.* -F \\([^ ]*\\) .*/\\1/")\n'
              '"$fn" 2>/dev/null; printf "%s\\n" "${COMPREPLY[@]}"\n')
    out = subprocess.run(['bash', '-c', script, 'bash'] + words, capture_output=True, text=True).stdout
    return set(out.split())


def zsh_candidates(line):
    out = subprocess.run(['zsh', '-f', os.path.join(HERE, 'zsh_candidates.zsh'), COMPLETIONS, line],
                         capture_output=True, text=True, timeout=30).stdout.replace('\r', '')
    found = set()
    for block in re.findall(r'<<\n(.*?)\n>>', out, re.S):
        found.update(block.split('\n'))
    return found


def fish_candidates(line):
    program = line.split(' ')[0]
    out = subprocess.run(['fish', '--no-config', '-c', f'source {COMPLETIONS}/{program}.fish; complete -C"{line}"'],
                         capture_output=True, text=True, timeout=30).stdout
    return {row.split('\t')[0] for row in out.splitlines()}


SHELLS = {'bash': bash_candidates, 'zsh': zsh_candidates, 'fish': fish_candidates}


class Completions(unittest.TestCase):
    def test_every_option_and_value_completes_in_every_shell(self):
        cases = [
            ('pixhoard --', options('pixhoard') - {'--'}),
            ('pixhoard-service --', options('pixhoard-service')),
            ('pixhoard --format ', {'mp4', 'mov', 'gif', 'mkv', 'flv'}),
            ('pixhoard --record ', {'full'}),
            ('pixhoard --capture ', {'full', 'window', 'active', 'area'}),
        ]
        self.assertGreater(len(cases[0][1]), 5, 'the options were read from --help')
        for shell, candidates in SHELLS.items():
            if not shutil.which(shell):
                self.fail(f'{shell} is not installed (Debian package {shell})')
            for line, wanted in cases:
                with self.subTest(shell=shell, line=line):
                    got = candidates(line)
                    self.assertFalse(wanted - got, f'{shell} misses {sorted(wanted - got)} after "{line}"')


class ManualPages(unittest.TestCase):
    def test_pages_render_and_name_every_option(self):
        for program in ('pixhoard', 'pixhoard-service'):
            with self.subTest(program=program):
                page = os.path.join(MAN, f'{program}.1')
                result = subprocess.run(['man', '--warnings', '-l', page], capture_output=True, text=True,
                                        env=dict(os.environ, MANWIDTH='80', MAN_KEEP_FORMATTING='0'))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.strip(), '', 'warnings while rendering')
                text = re.sub(r'.\x08', '', result.stdout)
                missing = {o for o in options(program) - {'--'} if o not in text}
                self.assertFalse(missing, f'the page of {program} misses {sorted(missing)}')


class DesktopFiles(unittest.TestCase):
    def test_entry_and_metainfo_validate(self):
        entry = os.path.join(DESKTOP, 'org.pixhoard.Pixhoard.desktop')
        result = subprocess.run(['desktop-file-validate', entry], capture_output=True, text=True)
        self.assertNotIn('error', result.stdout + result.stderr)
        result = subprocess.run(['appstreamcli', 'validate', '--no-net',
                                 os.path.join(DESKTOP, 'org.pixhoard.Pixhoard.metainfo.xml')],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == '__main__':
    unittest.main()
