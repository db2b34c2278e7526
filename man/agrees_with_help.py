"""resdump(1) and resdump --help name the same subcommands and, for each, the same options.

usage: agrees_with_help.py RESDUMP MAN_SOURCE
"""
import re
import subprocess
import sys


def help_text(resdump, *args):
    return subprocess.run([resdump, *args, "--help"], capture_output=True, text=True,
                          check=True).stdout


def main():
    resdump, source = sys.argv[1:3]
    page = open(source, encoding="utf-8").read()
    top = help_text(resdump)
    subcommands = re.findall(r"^  (\w+)\s", top.split("Subcommands:")[1], re.M)
    # Each subcommand's entry in the page: its synopsis line, up to the next entry.
    entries = dict(re.findall(r"^\*(\w+)\* _INPUT_\.\.\.(.*)$", page, re.M))
    common = page.split("# OPTIONS FOR EVERY SUBCOMMAND")[1].split("\n# ")[0]
    problems = []
    if sorted(subcommands) != sorted(entries):
        problems.append(f"subcommands: --help {sorted(subcommands)}, man {sorted(entries)}")
    for sub in subcommands:
        helped = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", help_text(resdump, sub)))
        helped -= {"--help"}
        described = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", entries.get(sub, "")))
        described |= {o for o in re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", common)
                      if o in helped}
        if "-o" in entries.get(sub, ""):
            described.add("--output")
        if helped != described:
            problems.append(f"{sub}: only in --help {sorted(helped - described)}, "
                            f"only in the page {sorted(described - helped)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
