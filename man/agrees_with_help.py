"""resdump(1) and resdump --help name the same subcommands and, for each, the same options, each
taking the same value ("-o _FOLDER_" in the page where --help says "-o,--output FOLDER", none for
a flag).

usage: agrees_with_help.py RESDUMP MAN_SOURCE
"""
import re
import subprocess
import sys

# An option's value as the page writes it: a placeholder in italics, or choices in bold.
PAGE_VALUE = r"(?: (_[^_ ]+_|\*[^* ]+\*(?:\|\*[^* ]+\*)+))?"


def help_text(resdump, *args):
    return subprocess.run([resdump, *args, "--help"], capture_output=True, text=True,
                          check=True).stdout


def helped_options(text):
    """{"--output": "FOLDER", "--lf": None, ...} from a subcommand's --help: a name is followed
    by its value after one space, by its description after several."""
    options = {}
    for names, value in re.findall(r"^  ((?:-\w,)?--[a-z][a-z-]*)(?: (\S+))?", text, re.M):
        if value in ("REQUIRED", "Excludes:", "Needs:"):
            value = ""
        # A range check adds its own words: "N:UINT in [1 - 1024]".
        value = re.sub(r":U?INT$", "", value) or None
        options[names.split(",")[-1]] = value
    options.pop("--help", None)
    return options


def page_value(written):
    if not written:
        return None
    return written.replace("*", "").strip("_")


def described_options(synopsis):
    options = {}
    for name, value in re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-o)" + PAGE_VALUE, synopsis):
        options["--output" if name == "-o" else name] = page_value(value)
    return options


def main():
    resdump, source = sys.argv[1:3]
    page = open(source, encoding="utf-8").read()
    top = help_text(resdump)
    subcommands = re.findall(r"^  (\w+)\s", top.split("Subcommands:")[1], re.M)
    # Each subcommand's entry in the page: its synopsis line.
    entries = dict(re.findall(r"^\*(\w+)\* _INPUT_\.\.\.(.*)$", page, re.M))
    common_section = page.split("# OPTIONS FOR EVERY SUBCOMMAND")[1].split("\n# ")[0]
    common = {}
    for names, value in re.findall(r"^\*((?:-\w, )?--[a-z][a-z-]*)\*" + PAGE_VALUE,
                                   common_section, re.M):
        common[names.split(", ")[-1]] = page_value(value)
    common["--no-progress"] = None  # "*--progress*, *--no-progress*"
    problems = []
    if sorted(subcommands) != sorted(entries):
        problems.append(f"subcommands: --help {sorted(subcommands)}, man {sorted(entries)}")
    for sub in subcommands:
        helped = helped_options(help_text(resdump, sub))
        described = described_options(entries.get(sub, ""))
        for name, value in common.items():
            if name in helped and name not in described:
                described[name] = value
        if set(helped) != set(described):
            problems.append(f"{sub}: only in --help {sorted(set(helped) - set(described))}, "
                            f"only in the page {sorted(set(described) - set(helped))}")
        for name in sorted(set(helped) & set(described)):
            if helped[name] != described[name]:
                problems.append(f"{sub} {name}: --help takes {helped[name]}, "
                                f"the page {described[name]}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
