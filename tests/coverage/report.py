#!/usr/bin/env python3
"""The coverage leg's report: adds up the programs' counts, has gcovr read
them with the unit tests' own, prints the lines and branches of each file of
the run-time that the tests take, and fails when a branch that no test takes
is not listed, with its reason, in the list of branches left untaken.

usage: report.py GCOVR SOURCE_DIR BUILD_DIR RUNS_FOLDER LIST REPORT_FOLDER
                 --gcov GCOV --folders FOLDER,... [--aim PER_CENT]

Each platform's leg counts the files of its own folders that its build
makes, with the gcov of the compiler that built them; the list's entries for
other files are another platform's, and neither used nor stale here.

Branches that the compiler makes for exceptions, and those it can tell are
never taken, are not counted (gcovr's --exclude-throw-branches and
--exclude-unreachable-branches)."""
import argparse
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import merge_counts  # noqa: E402



def read_list(path):
    """The listed branches, as dicts with file, function, condition and why."""
    entries, entry, key = [], {}, None
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if line.startswith("#"):
                continue
            if not line.strip():
                if entry:
                    entries.append(entry)
                entry, key = {}, None
                continue
            match = re.match(r"(file|function|condition|taken|why): (.*)", line.rstrip("\n"))
            if match:
                key = match.group(1)
                entry[key] = match.group(2).strip()
                entry.setdefault("at", number)
            elif key == "why" and line.startswith("  "):
                entry["why"] += " " + line.strip()
            else:
                sys.exit("%s:%d: not an entry's line: %s" % (path, number, line.rstrip()))
    if entry:
        entries.append(entry)
    for entry in entries:
        missing = [k for k in ("file", "function", "condition", "why") if k not in entry]
        if missing:
            sys.exit("%s:%d: an entry without its %s" % (path, entry["at"], ", ".join(missing)))
    return entries


DEFINITION = re.compile(r"^[^\s#/].*?\b([A-Za-z_][A-Za-z0-9_]*)\(.*\{$")


def function_at(functions, text, line):
    """The function whose definition comes last before the line: of those that
    gcov names, or a definition at the start of a line after it, which is one
    that has no code of its own (inlined wherever it is called)."""
    best = None
    for function in functions:
        if function["lineno"] <= line and (best is None or function["lineno"] > best["lineno"]):
            best = function
    for number in range(line, best["lineno"] if best else 0, -1):
        match = DEFINITION.match(text[number - 1])
        if match:
            return match.group(1)
    return best["name"] if best else ""


def squeeze(text):
    return " ".join(text.split())


def main():
    parser = argparse.ArgumentParser()
    for name in ("gcovr", "source", "build", "runs", "listed_path", "out"):
        parser.add_argument(name)
    parser.add_argument("--gcov", required=True)
    parser.add_argument("--folders", required=True, type=lambda text: text.split(","))
    parser.add_argument("--aim", type=float, help="the share of branches taken aimed at")
    arguments = parser.parse_args()
    gcovr, source, build, runs, listed_path, out = (
        arguments.gcovr, arguments.source, arguments.build, arguments.runs,
        arguments.listed_path, arguments.out)
    folders = [folder.strip("/") for folder in arguments.folders]
    print(merge_counts.merge(runs))
    os.makedirs(out, exist_ok=True)
    data = os.path.join(out, "coverage.json")
    subprocess.run(
        [gcovr, "--root", source, build, "-j", "4", "--gcov-executable", arguments.gcov,
         "--filter", re.escape(os.path.join(source, "")) +
         "(%s)/" % "|".join(re.escape(folder) for folder in folders),
         "--exclude-throw-branches", "--exclude-unreachable-branches",
         "--json", data, "--html-details", os.path.join(out, "index.html"),
         "--txt", os.path.join(out, "branches.txt"), "--branches"],
        check=True)
    with open(data) as f:
        files = sorted(json.load(f)["files"], key=lambda f: f["file"])

    untaken = []  # (file, function, line number, line's text)
    rows = []
    totals = [0, 0, 0, 0]
    for entry in files:
        name = entry["file"]
        with open(os.path.join(source, name)) as f:
            text = f.read().split("\n")
        counts = [0, 0, 0, 0]  # lines taken, lines, branches taken, branches
        for line in entry["lines"]:
            if line.get("gcovr/noncode") or line.get("gcovr/excluded"):
                continue
            counts[0] += line["count"] > 0
            counts[1] += 1
            branches = [b for b in line["branches"] if not b.get("throw")]
            taken = sum(b["count"] > 0 for b in branches)
            counts[2] += taken
            counts[3] += len(branches)
            if taken < len(branches):
                number = line["line_number"]
                untaken.append((name, function_at(entry["functions"], text, number), number,
                                text[number - 1], len(branches) - taken))
        rows.append((name, counts))
        totals = [t + c for t, c in zip(totals, counts)]

    def share(taken, of):
        return "%5.1f %%" % (100.0 * taken / of) if of else "    --"

    width = max(len(name) for name, _ in rows + [("total", 0)])
    print("%-*s %16s %16s" % (width, "file", "lines taken", "branches taken"))
    for name, c in rows + [("total", totals)]:
        print("%-*s %7s %8s %7s %8s" % (width, name, "%d/%d" % (c[0], c[1]), share(c[0], c[1]),
                                        "%d/%d" % (c[2], c[3]), share(c[2], c[3])))
    print("(branches made for exceptions and those the compiler finds unreachable are not counted)")

    # An entry for a file of these folders that this build does not make (of
    # another processor's folder) is that processor's; one for a file that is
    # gone is stale everywhere.
    built = {entry["file"] for entry in files}
    listed = [e for e in read_list(listed_path)
              if any(e["file"].startswith(folder + "/") for folder in folders)
              and (e["file"] in built or not os.path.exists(os.path.join(source, e["file"])))]
    used = set()
    unlisted = []
    for name, function, number, line, count in untaken:
        matches = [i for i, e in enumerate(listed)
                   if e["file"] == name and e["function"] in function
                   and squeeze(e["condition"]) in squeeze(line)]
        if matches:
            used.update(matches)
        else:
            unlisted.append("%s: %s: %d of its branches untaken: %s" %
                            (name, function, count, line.strip()))
    # An entry taken "sometimes" is one that a run takes or not as the system
    # places things (the stack, at random): it is not stale for being taken.
    stale = ["%s:%d: %s, %s, \"%s\": listed, but no branch of it is left untaken" %
             (listed_path, e["at"], e["file"], e["function"], e["condition"])
             for i, e in enumerate(listed) if i not in used and e.get("taken") != "sometimes"]
    aim = " (the aim is %.0f %%)" % arguments.aim if arguments.aim is not None else ""
    if totals[3]:
        taken = "%.1f %% of the branches of %s taken%s" % (100.0 * totals[2] / totals[3],
                                                         ", ".join(folders), aim)
    else:
        taken = "The files of %s have no branches" % ", ".join(folders)
    print("%s; %d lines with a branch untaken, each listed with its reason in %s" %
          (taken, len(untaken) - len(unlisted), os.path.relpath(listed_path, source)))
    print("The report: %s" % os.path.join(out, "index.html"))
    for problem in unlisted:
        print("untaken and not listed: " + problem)
    for problem in stale:
        print(problem)
    return 1 if unlisted or stale else 0


if __name__ == "__main__":
    sys.exit(main())
