#!/usr/bin/env python3
"""Which layer may include which: the arrows of the code base point down only.

    check_includes.py SRC_DIR      checks the tree, lists every include that runs the wrong way
    check_includes.py --self-test  proves each rule catches a wrong include in a scratch tree
"""
import os
import re
import sys
import tempfile

# A layer is the first folder under src/ (application/runtime is a layer of its own: the
# worker runtime the services stand on). Each layer names the layers it may include.
ALLOWED = {
    "domain": {"domain"},
    "infrastructure": {"domain", "infrastructure"},
    "application/runtime": {"domain", "application/runtime"},
    "application": {"domain", "infrastructure", "application", "application/runtime"},
    "workers": {"domain", "infrastructure", "application", "application/runtime", "workers"},
    "presentation": {"domain", "infrastructure", "application", "application/runtime", "workers", "presentation"},
    "cli": {"domain", "infrastructure", "application", "application/runtime", "workers", "cli"},
    "app": {"domain", "infrastructure", "application", "application/runtime", "workers", "presentation", "app"},
}
# The composition root is handed to every page and command: the one header of app/ that the
# layers below it may name.
COMPOSITION_ROOT = "app/container.h"
# Only the window's layers show anything. app/ holds the container (used by the command
# line) beside the window's start-up, so widgets are allowed only in its GUI files.
WIDGET_LAYERS = {"presentation"}
WIDGET_FILES_IN_APP = {"app/app.cpp", "app/app.h", "app/main.cpp", "app/resource_files.cpp", "app/resource_files.h"}
WIDGET_HEADER = re.compile(
    r"^(QtWidgets/.*|QAbstract(Button|ItemView|ScrollArea|Slider|Spin(Box)?)|QAction|QApplication|"
    r"QBoxLayout|QButtonGroup|QCheckBox|QComboBox|QDialog.*|QFileDialog|QFormLayout|QFrame|QGridLayout|"
    r"QGroupBox|QHBoxLayout|QHeaderView|QInputDialog|QLabel|QLayout|QLineEdit|QListView|QListWidget|QMainWindow|"
    r"QMenu|QMessageBox|QProgressBar|QPushButton|QRadioButton|QScrollArea|QScrollBar|QSlider|QSpinBox|"
    r"QSplitter|QStackedWidget|QStyle.*|QSystemTrayIcon|QTabWidget|QTableView|QTableWidget|QTextEdit|"
    r"QToolButton|QTreeView|QTreeWidget|QVBoxLayout|QWidget)$"
)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative):
    parts = relative.split("/")
    if parts[0] == "application" and len(parts) > 2 and parts[1] == "runtime":
        return "application/runtime"
    return parts[0]


def violations(src_dir):
    found = []
    for folder, _, files in os.walk(src_dir):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src_dir).replace(os.sep, "/")
            layer = layer_of(relative)
            if layer not in ALLOWED:
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, target = match.groups()
                    where = f"{relative}:{number}: "
                    if kind == '"' and "/" in target:
                        target_layer = layer_of(target)
                        if target == COMPOSITION_ROOT and layer in ("presentation", "cli"):
                            continue
                        if target_layer in ALLOWED and target_layer not in ALLOWED[layer]:
                            found.append(where + f"{layer} may not include {target}")
                    elif kind == "<" and WIDGET_HEADER.match(target):
                        if layer not in WIDGET_LAYERS and relative not in WIDGET_FILES_IN_APP:
                            found.append(where + f"{layer} may not include the widget header <{target}>")
    return found


def self_test():
    # Each case is one file with one wrong include; the check must name it.
    cases = [
        ("domain/a.h", '#include "infrastructure/b.h"'),
        ("infrastructure/a.cpp", '#include "application/services/s.h"'),
        ("infrastructure/a.cpp", '#include "presentation/p.h"'),
        ("application/services/s.cpp", '#include "workers/w.h"'),
        ("application/runtime/r.cpp", '#include "application/services/s.h"'),
        ("workers/w.cpp", '#include "cli/command.h"'),
        ("cli/c.cpp", '#include "presentation/p.h"'),
        ("presentation/p.cpp", '#include "app/app.h"'),
        ("application/services/s.cpp", '#include "app/container.h"'),
        ("application/services/s.cpp", "#include <QMessageBox>"),
        ("workers/w.cpp", "#include <QtWidgets/QWidget>"),
        ("app/container.cpp", "#include <QWidget>"),
    ]
    failures = 0
    for relative, line in cases:
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path))
            with open(path, "w", encoding="utf-8") as out:
                out.write(line + "\n")
            if len(violations(root)) != 1:
                print(f"not caught: {line} in {relative}")
                failures += 1
    # And the allowed arrows pass.
    with tempfile.TemporaryDirectory() as root:
        for relative, line in [("presentation/p.cpp", '#include "workers/w.h"\n#include <QWidget>'),
                               ("application/services/s.cpp", '#include "application/runtime/base_worker.h"'),
                               ("infrastructure/d.cpp", '#include "domain/ports/i_task_repository.h"'),
                               ("app/app.cpp", "#include <QApplication>")]:
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(line + "\n")
        allowed = violations(root)
        for line in allowed:
            print(f"wrongly refused: {line}")
            failures += 1
    print(f"{len(cases) + 4 - failures} passed, {failures} failed")
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    found = violations(argv[1])
    for line in found:
        print(line)
    print(f"{len(found)} include(s) run the wrong way" if found else "every include runs down")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
