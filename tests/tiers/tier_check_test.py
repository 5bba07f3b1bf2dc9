#!/usr/bin/env python3
"""The tier check against small trees: one file with one include, or a tree of folders with their CMakeLists, and
the faults each must give."""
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


# The tree of LINK_CASES: each folder links what it uses, and none reaches up, across or to Qt Widgets where it
# must not. video is there to put a library between engine and the one that brings Widgets.
LINK_TIERS = ["base", "ops", "net", "capture,platform", "video", "engine", "ui"]


def lib(folder, links):
    """The CMakeLists of a folder whose library links links."""
    return f"pixhoard_library(pixhoard_{folder} {links})"


SOUND_TREE = {
    "base/CMakeLists.txt": lib("base", "PUBLIC Qt6::Core"),
    "base/logger.h": "",
    "ops/CMakeLists.txt": "# The operations.\n" + lib("ops", "PUBLIC pixhoard_base"),
    "ops/op.h": '#include "base/logger.h"',
    "net/CMakeLists.txt": lib("net", "PUBLIC pixhoard_ops\n  PRIVATE pixhoard_base CURL::libcurl"),
    "net/web.h": '#include "ops/op.h"',
    "net/web.cpp": '#include "net/web.h"\n#include "base/logger.h"',
    "capture/CMakeLists.txt": lib("capture", "PUBLIC pixhoard_base Qt6::Widgets"),
    "capture/form.h": "#include <QWidget>",
    "platform/CMakeLists.txt": (lib("platform", "PUBLIC pixhoard_net") + "\n"
                                "target_link_libraries(pixhoard_platform PRIVATE Qt6::Widgets)"),
    "platform/tray.h": '#include "net/web.h"',
    "video/CMakeLists.txt": lib("video", "PRIVATE pixhoard_net"),
    "video/recorder.cpp": '#include "net/web.h"\n#include "ops/op.h"',
    "engine/CMakeLists.txt": lib("engine", "PUBLIC pixhoard_net Qt6::Gui"),
    "engine/engine.h": '#include "net/web.h"\n#include "ops/op.h"\n#include "base/logger.h"',
    "ui/CMakeLists.txt": lib("ui", "PUBLIC pixhoard_engine PRIVATE pixhoard_capture pixhoard_platform"),
    "ui/form.cpp": '#include "engine/engine.h"\n#include "capture/form.h"\n#include "platform/tray.h"',
}

# (what the case shows, the files it adds to or replaces in the sound tree, the start of each expected fault)
LINK_CASES = [
    ("a sound tree", {}, []),
    ("an upward include", {"net/web.cpp": '#include "engine/engine.h"'},
     ['src/net/web.cpp:1: "engine/engine.h" points up from net to engine']),
    ("an upward link", {"net/CMakeLists.txt": lib("net", "PUBLIC pixhoard_ops pixhoard_engine")},
     ["src/net/CMakeLists.txt:1: links pixhoard_engine, up from net to engine"]),
    ("an upward link on a later line, in target_link_libraries",
     {"ops/CMakeLists.txt": (lib("ops", "PUBLIC pixhoard_base")
                             + "\ntarget_link_libraries(pixhoard_ops\n  PRIVATE pixhoard_video)")},
     ["src/ops/CMakeLists.txt:3: links pixhoard_video, up from ops to video"]),
    ("a sideways link", {"capture/CMakeLists.txt": lib("capture", "PUBLIC Qt6::Widgets pixhoard_platform")},
     ["src/capture/CMakeLists.txt:1: links pixhoard_platform, across from capture to platform"]),
    ("a link to a library of no tier", {"net/CMakeLists.txt": lib("net", "PUBLIC pixhoard_ops pixhoard_extra")},
     ["src/net/CMakeLists.txt:1: links pixhoard_extra, which is in no tier"]),
    ("a no-Widgets library that links Widgets",
     {"engine/CMakeLists.txt": lib("engine", "PUBLIC pixhoard_net PRIVATE Qt6::Widgets")},
     ["src/engine/CMakeLists.txt:1: links Qt6::Widgets, which is Qt Widgets, which engine must not use"]),
    ("a no-Widgets library that links a library that links Widgets privately",
     {"engine/CMakeLists.txt": lib("engine", "PUBLIC pixhoard_net PRIVATE pixhoard_platform")},
     ["src/engine/CMakeLists.txt:1: links pixhoard_platform, which brings Qt Widgets "
      "(through pixhoard_platform -> Qt6::Widgets), which engine must not use"]),
    ("a no-Widgets library that gets Widgets two libraries down",
     {"video/CMakeLists.txt": lib("video", "PRIVATE pixhoard_net pixhoard_capture"),
      "engine/CMakeLists.txt": lib("engine", "PUBLIC pixhoard_net pixhoard_video")},
     ["src/engine/CMakeLists.txt:1: links pixhoard_video, which brings Qt Widgets "
      "(through pixhoard_video -> pixhoard_capture -> Qt6::Widgets)"]),
    ("a no-Widgets library that includes a Widgets folder it does not link",
     {"engine/engine.cpp": '#include "capture/form.h"'},
     ['src/engine/engine.cpp:1: "capture/form.h" is from capture, which engine does not link']),
    ("an include of a folder that linked libraries hand on PUBLIC",
     {"ui/form.cpp": '#include "base/logger.h"\n#include "ops/op.h"'}, []),
    ("an include of a folder that a linked library links only PRIVATE",
     {"ops/CMakeLists.txt": lib("ops", "PRIVATE pixhoard_base"), "ops/op.h": "",
      "video/recorder.cpp": '#include "ops/op.h"\n#include "base/logger.h"'},
     ['src/engine/engine.h:3: "base/logger.h" is from base, which engine does not link',
      'src/video/recorder.cpp:2: "base/logger.h" is from base, which video does not link']),
    ("a link commented out does not count",
     {"ops/CMakeLists.txt": lib("ops", "PUBLIC pixhoard_base # pixhoard_ui\n")}, []),
    ("a link of another target does not count",
     {"ops/CMakeLists.txt": (lib("ops", "PUBLIC pixhoard_base")
                             + "\ntarget_link_libraries(ops_tool PRIVATE pixhoard_ui)")}, []),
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

    def test_link_cases(self):
        for what, changes, expected in LINK_CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                src = Path(root)
                for name, text in {**SOUND_TREE, **changes}.items():
                    (src / name).parent.mkdir(parents=True, exist_ok=True)
                    (src / name).write_text(text + "\n")
                faults, _ = tier_check.check(src, LINK_TIERS, WIDGETS, NO_WIDGETS)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, start in zip(faults, expected):
                    self.assertTrue(fault.startswith(start), fault)


if __name__ == "__main__":
    unittest.main()
