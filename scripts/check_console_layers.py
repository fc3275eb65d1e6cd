#!/usr/bin/env python3
"""Fails when a sub-folder of src/console includes a group above it (docs/ARCHITECTURE.md)."""
import pathlib
import re
import sys

BELOW = {
    "settings": set(),
    "engine": {"settings"},
    "scheduler": {"settings"},
    "viewer": {"engine", "settings"},
    "dialogs": {"engine", "settings"},
    "webpresentation": {"dialogs", "settings"},
    "setupwizard": {"dialogs", "engine", "settings"},
    "options": {"setupwizard", "webpresentation", "dialogs", "engine", "settings"},
}
BELOW["mainwindow"] = set(BELOW) | {"viewer", "scheduler"}

INCLUDE = re.compile(r'#include "console/(?:([a-z]+)/)?[^"/]+"')


def main() -> int:
    console = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src/console")
    faults = []
    for group, may_use in BELOW.items():
        for path in sorted((console / group).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1) or "the program"
                if target not in may_use | {group, "lang"}:
                    faults.append(f"{path}:{number}: {group} includes {target}")
    print("\n".join(faults) or "every console group includes only the groups below it")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
