#!/usr/bin/env python3
"""Checks that every source folder of the product compiles as one translation unit, so the
unity groups of cmake/FellmoorUnityBuild.cmake stay safe whatever their count.

    python3 scripts/check-unity-folders.py [folder ...]

Configures a scratch build folder (build-unity-check) without unity builds, then runs the
compiler's front end over each folder's files included together (GCC, -fsyntax-only). It also
lists file-local names (anonymous namespace, static) that two files of a folder define: the
same signature fails to compile, but overloads with different parameters would compile and a
call could pick the group-mate's one, so each listed name should be looked at."""
import collections, glob, json, os, re, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
folders = sys.argv[1:] or ["common", "params", "engine", "persistence", "processor",
                           "ui/resources", "ui/widgets", "ui/editor", "ui/vortane", "ui/curves",
                           "ui/surround", "ui/presets", "automation", "standalone"]
build = os.path.join(root, "build-unity-check")
subprocess.run(["cmake", "-S", root, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", "-DFELLMOOR_UNITY_BUILD=OFF",
                "-DFELLMOOR_BUILD_TESTS=OFF",
                "-DFELLMOOR_BUILD_BENCHMARKS=OFF"], check=True, stdout=subprocess.DEVNULL)
commands = json.load(open(os.path.join(build, "compile_commands.json")))

def check(folder):
    files = sorted(glob.glob(f"{root}/{folder}/*.cpp"))
    entry = next((c for c in commands if os.path.dirname(c["file"]) == f"{root}/{folder}"), None)
    if not files or entry is None:
        return folder, None, ""
    args, skip = [], False
    for a in shlex.split(entry["command"]):
        if skip:
            skip = False
        elif a in ("-o", "-c"):
            skip = True
        else:
            args.append(a)
    unit = os.path.join(build, "unity-check-" + folder.replace("/", "_") + ".cpp")
    with open(unit, "w") as f:
        f.writelines(f'#include "{name}"\n' for name in files)
    result = subprocess.run(args + ["-fsyntax-only", unit], cwd=entry["directory"], capture_output=True, text=True)
    return folder, result.returncode, result.stderr

declaration = re.compile(r"^\s{0,4}(?:template\s*<[^>]*>\s*)?(?:static\s+|inline\s+|constexpr\s+|const\s+)*"
                         r"(?:struct|class|enum(?:\s+class)?|using|[\w:<>\*&, ]+?[\s\*&])\s*(\w+)\s*(\(|=|\{|\[|;|:|$)")

def shared_local_names(folder):
    names = collections.defaultdict(set)
    for path in sorted(glob.glob(f"{root}/{folder}/*.cpp")):
        depth, anonymous = 0, False
        for line in open(path, encoding="utf-8", errors="replace").read().split("\n"):
            if depth == 0 and re.match(r"^namespace\s*(\{|$)", line):
                anonymous = True
            top = (depth == 0 and line.startswith("static ")) or (anonymous and depth == 1 and not line.startswith("{"))
            # A using-declaration brings in one shared definition, which group-mates may repeat.
            top = top and not re.match(r"^\s*using\s+\w+::", line)
            match = declaration.match(line) if top else None
            if match and match.group(1) not in ("namespace", "return", "if", "for", "while", "switch", "else"):
                names[match.group(1)].add(os.path.basename(path))
            depth += line.count("{") - line.count("}")
            if anonymous and depth == 0 and "}" in line:
                anonymous = False
    return {n: sorted(f) for n, f in names.items() if len(f) > 1}

failed = False
with ThreadPoolExecutor(3) as pool:
    for folder, code, errors in pool.map(check, folders):
        if code is None:
            continue
        print(f"{folder}: {'compiles as one unit' if code == 0 else 'FAILS as one unit'}")
        if code != 0:
            failed = True
            print("\n".join(l for l in errors.split("\n") if "error" in l))
for folder in folders:
    for name, files in shared_local_names(folder).items():
        print(f"{folder}: file-local '{name}' in {', '.join(files)} (rename, or share one definition)")
sys.exit(1 if failed else 0)
