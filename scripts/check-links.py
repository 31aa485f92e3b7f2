#!/usr/bin/env python3
"""Checks the relative links of every Markdown file of the checkout: each
must name a file or folder that exists and, after a `#`, a heading of that
page (as GitHub makes anchors of headings).

Usage: check-links.py   prints each broken link as FILE:LINE: LINK: why,
                        exits 1 when there is one
"""
import os
import re
import sys

from problem_report import report

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
CODE_SPAN = re.compile(r"`[^`\n]*`")


def markdown_files():
    for folder, folders, files in os.walk(ROOT):
        folders[:] = sorted(f for f in folders if not f.startswith((".", "build")))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def prose_lines(text, blank_code_spans=True):
    """(line number, line) of the lines outside code blocks."""
    fenced = False
    for number, line in enumerate(text.split("\n"), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced or line.startswith("    ") or line.startswith("\t"):
            continue
        yield number, CODE_SPAN.sub("", line) if blank_code_spans else line


def anchors(path, cache={}):
    """The anchors GitHub gives the headings of a Markdown page."""
    if path not in cache:
        seen = {}
        found = set()
        with open(path, encoding="utf-8") as f:
            for _, line in prose_lines(f.read(), blank_code_spans=False):
                match = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
                if not match:
                    continue
                slug = re.sub(r"[^\w\- ]", "", match.group(1).replace("`", "").lower()).replace(" ", "-")
                count = seen.get(slug, 0)
                seen[slug] = count + 1
                found.add(slug if count == 0 else f"{slug}-{count}")
        cache[path] = found
    return cache[path]


def check():
    problems = []
    for path in markdown_files():
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for number, line in prose_lines(text):
            for match in LINK.finditer(line):
                target = match.group(1)
                if re.match(r"[a-z][a-z0-9+.-]*:", target, re.I):
                    continue  # http:, https:, mailto:
                where = f"{os.path.relpath(path, ROOT)}:{number}: {target}"
                file_part, _, anchor = target.partition("#")
                linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
                if not os.path.exists(linked):
                    problems.append(f"{where}: no such file or folder")
                elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                    problems.append(f"{where}: {os.path.relpath(linked, ROOT)} has no heading with that anchor")
    return problems


def main(argv):
    if len(argv) > 1:
        print(__doc__.strip(), file=sys.stderr if argv[1] not in ("-h", "--help") else sys.stdout)
        return 0 if argv[1] in ("-h", "--help") else 64
    return report(check(), "broken link(s)")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
