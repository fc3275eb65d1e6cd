#!/usr/bin/env python3
"""Embeds a text file in a program: writes <name>.h declaring `lkp::<symbol>` (a
std::string_view of the file's bytes, unchanged) and <name>.cpp defining it."""
import argparse
import os


def cpp_literal(data):
    """A C++ string literal of the bytes; octal escapes always take three digits."""
    out = []
    for byte in data:
        ch = chr(byte)
        if ch in '\\"':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F and ch != "?":
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True, help="folder of the generated files")
    parser.add_argument("--include-dir", required=True, help="folder the .cpp includes from")
    parser.add_argument("--name", required=True, help="file name of the generated pair")
    parser.add_argument("--symbol", required=True)
    parser.add_argument("input")
    args = parser.parse_args()
    with open(args.input, "rb") as f:
        data = f.read()
    source = os.path.basename(args.input)
    os.makedirs(args.out, exist_ok=True)
    header = (
        "#pragma once\n"
        f"// Generated from {source}; do not edit.\n\n"
        "#include <string_view>\n\n"
        "namespace lkp {\n\n"
        f"extern const std::string_view {args.symbol};\n\n"
        "}  // namespace lkp\n"
    )
    pieces = [cpp_literal(line) for line in data.splitlines(keepends=True)] or ['""']
    cpp = (
        f"// Generated from {source}; do not edit.\n"
        f'#include "{args.include_dir}/{args.name}.h"\n\n'
        "namespace lkp {\n\n"
        f"constinit const std::string_view {args.symbol}(\n    "
        + "\n    ".join(pieces)
        + f",\n    {len(data)});\n\n"
        "}  // namespace lkp\n"
    )
    for file_name, text in ((args.name + ".h", header), (args.name + ".cpp", cpp)):
        path = os.path.join(args.out, file_name)
        # An unchanged file keeps its time, so its dependants are not rebuilt.
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except FileNotFoundError:
            pass
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
