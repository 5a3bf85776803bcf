#!/usr/bin/env python3
"""Writes fuzz/scene_opening.dict: every key and class name the scene classes read, so that the
whole-opening fuzz target builds scene lines from real names. Run from the repository root after
adding keys; the dictionary is committed."""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
FOLDERS = ["foundation", "alignment", "models", "roads", "terrain", "intersections", "traffic",
           "scenery", "project"]
LITERAL = re.compile(r'"([A-Za-z_][A-Za-z0-9_.]*)"')
CLASS = re.compile(r"ZV_DEFINE_(?:ABSTRACT_)?CLASS\((\w+)")


def main():
    keys, classes = set(), set()
    for folder in FOLDERS:
        for path in sorted((ROOT / folder).rglob("*.cpp")):
            text = path.read_text(encoding="utf-8", errors="replace")
            classes.update(CLASS.findall(text))
            if "ImportField" not in text and "ImportTopLevelField" not in text:
                continue
            keys.update(k for k in LITERAL.findall(text) if len(k) > 1)
    lines = ['# Scene keys and class names; written by fuzz/make_dictionary.py']
    for k in sorted(keys - classes):
        lines.append('"%s = "' % k)
    for c in sorted(classes):
        lines.append('"= %s\\x0a"' % c)
        lines.append('"end %s\\x0a"' % c)
    for token in ["product = \\\"KavroRoad\\\"\\x0a", "version = \\\"2.00.43\\\"\\x0a", "NAN", "+INF",
                  "-INF", "1e30", "-1e30", "2147483647", "-2147483648", "< ", ", ", " >", "[1]", "[2]"]:
        lines.append('"%s"' % token)
    (ROOT / "fuzz" / "scene_opening.dict").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
