#!/usr/bin/env python3
"""Generates the text table unit of each window from its language file.

A language file <form>.lgi holds the sections [kvlCzech] and [kvlEnglish], each with the same
keys in the same order ("<form>.<component>" = text, UTF-8). Entry numbers follow that order
from 1. A table that other windows read too (the default driver's) names them in an optional
[forms] section, one form name a line; their keys may then appear as well. A name there without
a dot below it stands for itself, for a key that has none. Each file becomes <form>_lgd.h/.cpp with the table `lkp::lang_tables::<form>` (key,
text and constant functions); the index <target>_lang_tables.h/.cpp lists a target's tables.
"""
import argparse
import os
import sys

SECTIONS = ("kvlCzech", "kvlEnglish")
EMPTY_MARK = "{empty}"
FORMS = "forms"


class LangFileError(Exception):
    pass


def parse(path):
    """Returns {section: [(key, text, line)]}; texts are taken verbatim after the first '='."""
    sections = {}
    current = None
    with open(path, encoding="utf-8-sig") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith(";"):
                continue
            if line.startswith("["):
                current = line.strip()[1:-1]
                if current in sections:
                    raise LangFileError(f"{path}:{number}: section [{current}] given twice")
                sections[current] = []
                continue
            if current == FORMS:
                sections[current].append((line.strip(), "", number))
                continue
            if current is None or "=" not in line:
                raise LangFileError(f"{path}:{number}: expected a section or key=text")
            key, text = line.split("=", 1)
            sections[current].append((key.strip(), text, number))
    return sections


def check(path, form, sections):
    owners = [form] + [name for name, _, _ in sections.pop(FORMS, [])]
    if sorted(sections) != sorted(SECTIONS):
        raise LangFileError(f"{path}: needs exactly the sections {', '.join(SECTIONS)}")
    czech, english = (sections[s] for s in SECTIONS)
    if [k for k, _, _ in czech] != [k for k, _, _ in english]:
        raise LangFileError(f"{path}: both sections must list the same keys in the same order")
    seen = set()
    for section in SECTIONS:
        for key, text, line in sections[section]:
            if key not in owners[1:] and not any(
                key.startswith(o + ".") and key != o + "." for o in owners
            ):
                raise LangFileError(f"{path}:{line}: key {key!r} does not start with {form!r}.")
            if not text:
                raise LangFileError(
                    f"{path}:{line}: empty text for {key} (write {EMPTY_MARK} if meant)"
                )
            if section == SECTIONS[0]:
                if key.lower() in seen:
                    raise LangFileError(f"{path}:{line}: key {key} given twice")
                seen.add(key.lower())
    if not czech:
        raise LangFileError(f"{path}: no entries")
    unmark = lambda text: "" if text == EMPTY_MARK else text
    return [k for k, _, _ in czech], [[unmark(t) for _, t, _ in sections[s]] for s in SECTIONS]


def literal(text):
    # Octal escapes stop after three digits, so a following character can never join them.
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\?':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F:
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def write_if_changed(path, content):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def table_unit(form, include_dir, keys, texts):
    header = f"""// Generated from {form}.lgi; edit the language file instead.
#pragma once

#include "base/kv_lang_table.h"

namespace lkp::lang_tables {{

extern const TLangTable {form};

}}  // namespace lkp::lang_tables
"""
    n = len(keys)
    rows = lambda items: "\n".join(f"    {literal(t)}," for t in items)
    source = f"""// Generated from {form}.lgi; edit the language file instead.
#include "{include_dir}/{form}_lgd.h"

namespace lkp::lang_tables {{
namespace {{

constexpr int kCount = {n};

const char* const kKeys[kCount + 1] = {{
    "",
{rows(keys)}
}};

const char* const kTexts[2][kCount + 1] = {{
  {{
    "",
{rows(texts[0])}
  }},
  {{
    "",
{rows(texts[1])}
  }},
}};

std::string Key(int number) {{
  return number >= 1 && number <= kCount ? kKeys[number] : "";
}}

std::string Text(uint8_t language, int number) {{
  return language <= 1 && number >= 1 && number <= kCount ? kTexts[language][number] : "";
}}

std::string Constant(const std::string& name) {{
  if (name == "KV_LANG_CONST_MIN") return "1";
  if (name == "KV_LANG_CONST_MAX") return "{n}";
  return "";
}}

}}  // namespace

const TLangTable {form}{{"{form}", &Key, &Text, &Constant}};

}}  // namespace lkp::lang_tables
"""
    return header, source


def index_unit(target, include_dir, forms):
    header = f"""// Generated: the text tables of {target}.
#pragma once

#include <span>

#include "base/kv_lang_table.h"

namespace lkp::lang_tables {{

std::span<const TLangTable* const> All_{target}();

}}  // namespace lkp::lang_tables
"""
    includes = "\n".join(f'#include "{include_dir}/{f}_lgd.h"' for f in forms)
    entries = "\n".join(f"    &{f}," for f in forms)
    source = f"""// Generated: the text tables of {target}.
#include "{include_dir}/{target}_lang_tables.h"

{includes}

namespace lkp::lang_tables {{

std::span<const TLangTable* const> All_{target}() {{
  static const TLangTable* const kTables[] = {{
{entries}
  }};
  return kTables;
}}

}}  // namespace lkp::lang_tables
"""
    return header, source


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--include-dir", required=True)
    parser.add_argument("--index", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    forms = []
    try:
        for path in args.files:
            form = os.path.basename(path)[: -len(".lgi")]
            keys, texts = check(path, form, parse(path))
            header, source = table_unit(form, args.include_dir, keys, texts)
            write_if_changed(os.path.join(args.out, f"{form}_lgd.h"), header)
            write_if_changed(os.path.join(args.out, f"{form}_lgd.cpp"), source)
            forms.append(form)
    except (LangFileError, UnicodeDecodeError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    header, source = index_unit(args.index, args.include_dir, forms)
    write_if_changed(os.path.join(args.out, f"{args.index}_lang_tables.h"), header)
    write_if_changed(os.path.join(args.out, f"{args.index}_lang_tables.cpp"), source)
    return 0


if __name__ == "__main__":
    sys.exit(main())
