#!/usr/bin/env python3
"""Turns the summary that xml_bench prints after its measurements into the Markdown tables of README.md.

Usage: xml_bench [--rounds=N] | tee run.txt; bench/xml/readme_tables.py run.txt
"""
import re
import sys


def sections(lines):
    """The summary's sections, by heading, as lists of split rows (header rows dropped)."""
    found = {}
    current = None
    for line in lines:
        heading = re.match(r"^== (\w+)", line)
        if heading:
            current = found.setdefault(heading.group(1), [])
            continue
        if current is None or not line.strip() or line.startswith("size"):
            continue
        current.append(line.split())
    return found


def number(text):
    return text if text == "-" else f"{float(text):,.0f}" if float(text) >= 100 else text


def main():
    lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
    rounds = next((m.group(1) for m in (re.match(r"^Medians of (\d+) rounds", l) for l in lines) if m), "?")
    s = sections(lines)
    print(f"Medians of {rounds} rounds; spread = (fastest - slowest) / median of the rounds; ratios are the "
          "medians of the ratios within each round.\n")
    print("| size | parser | M char/s | spread | library / peer | allocations | tree bytes per char |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for size, who, rate, spread, ratio, allocations, bytes_ in s.get("parse", []):
        name = "**library**" if who == "tessarine" else who
        allocations = allocations if allocations == "-" else f"{int(allocations):,}"
        print(f"| {size} | {name} | {number(rate)} | {spread} | {'' if ratio == '-' else ratio} | "
              f"{'' if allocations == '-' else allocations} | {'' if bytes_ == '-' else bytes_} |")
    print()
    print("| size | release of a parsed tree | M char/s | spread | release time / parse time |")
    print("|---|---|---:|---:|---:|")
    for size, who, rate, spread, share in s.get("release", []):
        print(f"| {size} | **library** | {number(rate)} | {spread} | {share} |")
    print()
    print("| size | writer | M char/s | spread | library / peer |")
    print("|---|---|---:|---:|---:|")
    for size, who, rate, spread, ratio in s.get("toText", []):
        name = "**library** `toText`" if who == "tessarine" else who
        print(f"| {size} | {name} | {number(rate)} | {spread} | {'' if ratio == '-' else ratio} |")
    print()
    print("| size | target | value | goal | |")
    print("|---|---|---:|---:|---|")
    for row in s.get("targets", []):
        size, rest = row[0], " ".join(row[1:])
        m = re.match(r"(.*?)\s+([\d.]+) \(target (<=|>=) ([\d.]+)\) (\w+)", rest)
        if m:
            what, value, op, goal, verdict = m.groups()
            print(f"| {size} | {what} | {value} | {'≤' if op == '<=' else '≥'} {goal} | {verdict.lower()} |")


if __name__ == "__main__":
    main()
