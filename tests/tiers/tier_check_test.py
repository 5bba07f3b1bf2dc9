#!/usr/bin/env python3
"""The tier check against small trees: each case is one file with one include, and the faults it must give."""
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import tier_check  # noqa: E402

TIERS = ["base", "ops", "net", "capture,platform", "engine", "ui"]
NO_WIDGETS = frozenset({"base", "ops", "net", "engine"})
WIDGETS = frozenset({"QWidget", "QFileDialog"})

# (file, its include line, the start of the expected fault or None)
CASES = [
    ("net/web.h", '#include "base/logger.h"', None),
    ("net/web.h", '#include "engine/engine.h"', 'src/net/web.h:2: "engine/engine.h" points up'),
    ("ops/op.cpp", '#include "engine/engine.h"', "src/ops/op.cpp:2:"),
    ("capture/form.cpp", '#include "platform/tray.h"', 'src/capture/form.cpp:2: "platform/tray.h" points across'),
    ("capture/form.cpp", '#include "capture/layout.h"', None),
    ("capture/form.cpp", '#include "layout.h"', None),
    ("ui/form.cpp", '#include "engine/engine.h"', None),
    ("main.cpp", '#include "ui/form.h"', None),
    ("net/web.cpp", '#include "video/recorder.h"', 'src/net/web.cpp:2: "video/recorder.h" is in no tier'),
    ("extra/thing.cpp", '#include "base/logger.h"', "src/extra/thing.cpp:1: the folder is in no tier"),
    ("engine/flow.cpp", "#include <QFileDialog>", "src/engine/flow.cpp:2: <QFileDialog> is Qt Widgets"),
    ("net/web.cpp", "#include <QtWidgets/QWidget>", "src/net/web.cpp:2: <QtWidgets/QWidget> is Qt Widgets"),
    ("ui/form.cpp", "#include <QFileDialog>", None),
    ("net/web.cpp", "#include <QImage>", None),
]


class TierCheckTest(unittest.TestCase):
    def test_cases(self):
        for path, include, expected in CASES:
            with self.subTest(path=path, include=include), tempfile.TemporaryDirectory() as root:
                src = Path(root)
                for name in ("base/logger.h", "engine/engine.h", "platform/tray.h", "capture/layout.h",
                             "ui/form.h"):
                    (src / name).parent.mkdir(parents=True, exist_ok=True)
                    (src / name).write_text("#pragma once\n")
                (src / path).parent.mkdir(parents=True, exist_ok=True)
                (src / path).write_text(f"// A file.\n{include}\n")
                faults, _ = tier_check.check(src, TIERS, WIDGETS, NO_WIDGETS)
                if expected is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertEqual(len(faults), 1, faults)
                    self.assertTrue(faults[0].startswith(expected), faults[0])


if __name__ == "__main__":
    unittest.main()
