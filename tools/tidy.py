#!/usr/bin/env python3
"""clang-tidy with the checks of .clang-tidy over each file of src, tests, tools and bench that the
clang build compiles (its compile_commands.json), on every core. A file whose preprocessed text, under
the same command, checks and clang-tidy, passed before is not looked at again:
~/.cache/kovrel/tidy-passed (under XDG_CACHE_HOME when it is set) keeps one mark for each text that
passed, so a run after a small change looks at the files that change touches. The clone's and the
build's folders are taken out of the text and the command first, so that a fresh clone anywhere finds
the marks. Prints each warning and error once, and exits with 1 when there is any.
Usage: tools/tidy.py BUILD_DIR [JOBS]"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

build = os.path.abspath(sys.argv[1])
jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
marks = os.path.join(cache, "kovrel", "tidy-passed")
os.makedirs(marks, exist_ok=True)
mine = re.compile(re.escape(root) + r"/(src|tests|tools|bench)/")

with open(os.path.join(root, ".clang-tidy"), "rb") as checks:
    settings = checks.read()
settings += subprocess.run(["clang-tidy", "--version"], capture_output=True, check=True).stdout
# A folder's own .clang-tidy would change the checks for the files below it.
for top in ("src", "tests", "tools", "bench"):
    for folder, subfolders, names in os.walk(os.path.join(root, top)):
        subfolders[:] = sorted(name for name in subfolders if name != "node_modules")
        if ".clang-tidy" in names:
            with open(os.path.join(folder, ".clang-tidy"), "rb") as more:
                settings += b"\0" + os.path.relpath(folder, root).encode() + b"\0" + more.read()
# The folders as they appear in the commands and the text, longest first, and what stands for them.
folders = sorted({(build.encode(), b"\0build\0"), (root.encode(), b"\0root\0")}, key=lambda f: -len(f[0]))
# The one thing a folder's name can change: clang-tidy looks at the headers whose whole path its header
# filter matches, and a folder such as ~/src/kovrel would match it for every header inside.
header_filter = re.search(rb"^HeaderFilterRegex: *'(.*)'", settings, re.M)
if header_filter is None:
    sys.exit("tools/tidy.py: no HeaderFilterRegex in .clang-tidy")
for folder, name in folders:
    matches = re.search(header_filter[1], folder + b"/") is not None
    settings += b"%s matches the header filter: %d\0" % (name, matches)


def without_folders(text):
    """The text with the build and source folders' names taken out."""
    for folder, name in folders:
        text = text.replace(folder, name)
    return text


def preprocessed(entry):
    """The file's text as the compiler sees it, its headers included: what clang-tidy reads."""
    words = shlex.split(entry["command"])
    at = words.index("-o")
    del words[at : at + 2]
    words[1:1] = ["-E"]
    result = subprocess.run(words, cwd=entry["directory"], capture_output=True)
    return result.stdout if result.returncode == 0 else None


def mark_of(entry):
    """The mark of the file's text, and its length."""
    text = preprocessed(entry)
    if text is None:
        return None, 0  # clang-tidy will say why it does not compile
    command = without_folders(entry["command"].encode())
    return hashlib.sha256(settings + command + b"\0" + without_folders(text)).hexdigest(), len(text)


def tidy(entry):
    result = subprocess.run(["clang-tidy", "-p", build, "--quiet", entry["file"]], capture_output=True, text=True)
    found = [line for line in (result.stdout + result.stderr).splitlines() if re.search(r"(warning|error):", line)]
    return found, result.returncode


# A file built into more than one target (the game layer of the test build whose one rule differs, the
# load tool's frames) is read once.
with open(os.path.join(build, "compile_commands.json")) as database:
    entries = list({e["file"]: e for e in reversed(json.load(database)) if mine.match(e["file"])}.values())

with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    keys = list(pool.map(mark_of, entries))
    waiting = [(entry, key, size) for entry, (key, size) in zip(entries, keys)
               if key is None or not os.path.exists(os.path.join(marks, key))]
    # The longest texts first, so that the run does not end waiting for one of them alone.
    waiting.sort(key=lambda item: -item[2])
    waiting = [(entry, key) for entry, key, _ in waiting]
    results = list(pool.map(lambda pair: tidy(pair[0]), waiting))

faults = set()
for (entry, key), (found, status) in zip(waiting, results):
    faults.update(found)
    if status != 0 and not found:
        faults.add(f"{entry['file']}: clang-tidy ended with status {status}")
    if not found and status == 0 and key is not None:
        open(os.path.join(marks, key), "w").close()

print(f"clang-tidy: {len(waiting)} of {len(entries)} files looked at", file=sys.stderr)
for line in sorted(faults):
    print(re.sub(r"\x1b\[[0-9;]*m", "", line))
sys.exit(1 if faults else 0)
