#!/usr/bin/env python3
"""Runs clang-tidy over sources in parallel, from a compile database.

A file found clean is remembered under a key made of everything its analysis
depends on: the tool's version, the extra arguments, every .clang-tidy from the
file's folder up, its compile command and its preprocessed text (which holds
the headers it includes). An unchanged file is not analysed again; any change
to it, to a header it includes or to the configuration analyses it anew.
Paths of the checkout are left out of the key, so that another clone of the
same commit finds the same results.

Prints every finding and exits 1 when there is one.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

FINDING = re.compile(r"(warning|error): ")
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def compile_args(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def without_pch(args):
    """The command without CMake's precompiled header (a build with VARNOCK_PCH):
    clang cannot read gcc's, and every file includes what it uses anyway."""
    out = []
    i = 0
    while i < len(args):
        arg = args[i]
        if arg == "-Winvalid-pch":
            i += 1
        elif arg == "-include" and args[i + 1:i + 2] and args[i + 1].endswith("cmake_pch.hxx"):
            i += 2
        elif (arg == "-Xclang" and args[i + 1:i + 2] in (["-include-pch"], ["-include"])
              and args[i + 3:i + 4] and "cmake_pch.hxx" in args[i + 3]):
            i += 4
        else:
            out.append(arg)
            i += 1
    return out


def preprocessed(entry):
    """The file as the compiler sees it, without line markers."""
    args = compile_args(entry)
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c":
            out.append(arg)
    result = subprocess.run(out + ["-E", "-P"], cwd=entry["directory"],
                            capture_output=True, check=False)
    # A file that does not preprocess is analysed every time; clang-tidy
    # reports why.
    return result.stdout if result.returncode == 0 else None


def configs(path, root):
    texts = []
    folder = path.parent
    while True:
        config = folder / ".clang-tidy"
        if config.is_file():
            texts.append(str(config.relative_to(root)).encode() + b"\0" + config.read_bytes())
        if folder == root or folder == folder.parent:
            return texts
        folder = folder.parent


def key_of(entry, path, root, build, common):
    text = preprocessed(entry)
    if text is None:
        return None
    digest = hashlib.sha256(common)
    for config in configs(path, root):
        digest.update(config)
    places = [(str(build).encode(), b"<build>"), (str(root).encode(), b"<root>")]
    command = " ".join(compile_args(entry)).encode()
    for place, mark in places:
        command = command.replace(place, mark)
        text = text.replace(place, mark)
    digest.update(command + b"\0" + text)
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-p", dest="build", required=True, help="build folder with compile_commands.json")
    parser.add_argument("-j", dest="jobs", type=int, default=os.cpu_count())
    parser.add_argument("--cache", default=os.path.join(
        os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "varnock-tidy"))
    parser.add_argument("--extra-arg", action="append", default=[])
    parser.add_argument("--log", help="file for the whole output of clang-tidy")
    parser.add_argument("files", nargs="+")
    opts = parser.parse_args()

    root = pathlib.Path(subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True,
                                       text=True, check=True).stdout.strip())
    build = pathlib.Path(opts.build).resolve()
    with open(build / "compile_commands.json", encoding="utf-8") as f:
        entries = json.load(f)
    for entry in entries:
        entry["arguments"] = without_pch(compile_args(entry))
        entry.pop("command", None)
    database = {os.path.realpath(e["file"]): e for e in entries}
    # clang-tidy reads the commands from a folder: the cleaned copy's.
    commands = tempfile.TemporaryDirectory(prefix="varnock-tidy-")
    with open(pathlib.Path(commands.name) / "compile_commands.json", "w", encoding="utf-8") as f:
        json.dump(entries, f)
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, check=True).stdout
    common = version + b"\0" + "\0".join(opts.extra_arg).encode() + b"\0"
    cache = pathlib.Path(opts.cache)
    cache.mkdir(parents=True, exist_ok=True)

    def analyse(name):
        path = (root / name).resolve()
        entry = database.get(str(path))
        if entry is None:
            return name, f"{name}: not in {build}/compile_commands.json (a unity build?)\n", False, False
        key = key_of(entry, path, root, build, common)
        if key and (cache / key).exists():
            return name, "", True, True
        command = ["clang-tidy", "-quiet", "-p", commands.name, str(path)]
        command += [f"--extra-arg={arg}" for arg in opts.extra_arg]
        result = subprocess.run(command, capture_output=True, text=True, check=False)
        output = COLOUR.sub("", result.stdout + result.stderr)
        clean = result.returncode == 0 and not FINDING.search(output)
        if clean and key:
            (cache / key).touch()
        return name, output, clean, False

    findings = []
    reused = 0
    log = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        for name, output, clean, cached in pool.map(analyse, opts.files):
            reused += cached
            log.append(f"== {name}\n{output}")
            if not clean:
                findings += [line for line in output.splitlines() if FINDING.search(line)] or [
                    f"{name}: clang-tidy failed:\n{output}"]
    if opts.log:
        pathlib.Path(opts.log).write_text("".join(log), encoding="utf-8")
    print(f"clang-tidy: {len(opts.files)} files, {reused} unchanged since a clean analysis")
    if findings:
        for line in sorted(set(findings))[:200]:
            print(line)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
