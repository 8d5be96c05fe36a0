#!/usr/bin/env python3
"""The documents name the tree as it is: every path of the repository that
README.md and docs/*.md quote (in code, in commands, in links) exists, every
program they quote from build/ is one the build makes, and the README's map
of the folders lists each top-level folder and no other. A file that moves
breaks this test, not a reader.

Usage: docs_paths_test.py SOURCE_DIR BUILD_DIR
"""
import glob
import os
import re
import sys

src, build = sys.argv[1], sys.argv[2]

# What a release or a build leaves at the top, and git's own.
NOT_SOURCES = re.compile(r"^(build.*|release|\.git|\.cache)$")
top_folders = sorted(name for name in os.listdir(src)
                     if os.path.isdir(os.path.join(src, name)) and not NOT_SOURCES.match(name))
documents = [os.path.join(src, "README.md")] + sorted(glob.glob(os.path.join(src, "docs", "*.md")))

failures = []


def quoted_words(text):
    """Words of inline code and of fenced blocks."""
    spans = re.findall(r"```.*?\n(.*?)```", text, re.S)
    spans += re.findall(r"`([^`]+)`", re.sub(r"```.*?```", "", text, flags=re.S))
    for span in spans:
        for word in re.split(r"[\s=\"']+", span):
            yield word.strip(",;:()[]")


def check_path(document, word, root, what):
    # A placeholder (<hash>, <run>) stands for any name: its folder must exist.
    path = re.split(r"[<{]", word)[0]
    if path != word:
        path = os.path.dirname(path)
    full = os.path.join(root, path)
    found = glob.glob(full) if "*" in path else os.path.exists(full)
    if not found:
        failures.append(f"{os.path.relpath(document, src)}: {word}: no such {what}")


for document in documents:
    text = open(document, encoding="utf-8").read()
    for word in quoted_words(text):
        first = word.split("/")[0]
        if "/" in word and first in top_folders:
            check_path(document, word, src, "path in the tree")
        elif word.startswith("build/") and not word.startswith("build/benchmarks/"):
            # The benchmarks build only where Google Benchmark is installed.
            check_path(document, word[len("build/"):], build, "file of the build")
    for target in re.findall(r"\]\(([^)#]+)\)", text):
        if not re.match(r"[a-z]+://", target):
            check_path(document, target, os.path.dirname(document), "document")

readme = open(documents[0], encoding="utf-8").read()
folder_map = readme.split("## The folders", 1)[1] if "## The folders" in readme else ""
mapped = re.findall(r"^\| `([^`]+)/` \|", folder_map, re.M)
if not mapped:
    failures.append("README.md: no map of the folders")
for name in mapped:
    if name not in top_folders:
        failures.append(f"README.md: the folder map lists {name}/, which is not in the tree")
for name in top_folders:
    if name not in mapped:
        failures.append(f"README.md: the folder map does not list {name}/")

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print(f"documents: {len(documents)} read, their paths and the folder map match the tree")
