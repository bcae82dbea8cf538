#!/usr/bin/env python3
"""Builds the factory bank resources/SystemPresets.json from the recipes in this folder.

    python3 resources/presetgen/build.py

Each sound is a short recipe (bank_*.py) with a comment on its idea; change a
recipe and run this again. The output is deterministic: the same recipes give
the same file byte for byte. Ids are made from the preset names, except the
ones other parts of the instrument refer to, which are fixed in the recipes.
"""

import argparse
import json
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bank_core        # noqa: E402
import bank_more        # noqa: E402
import bank_pluck_texture  # noqa: E402
import levels           # noqa: E402
from parameters import snap  # noqa: E402

CATEGORY_COUNTS = [
    ("Start", 1), ("Empty", 1), ("Bass", 25), ("Pad", 16), ("Bell", 6), ("Brass", 3), ("Drone", 3),
    ("Keys", 4), ("Lead", 12), ("Organ", 5), ("Pluck", 13), ("Texture", 14),
]

REQUIRED = {
    "7d37f710": "(Start) - Deep and Brooding",
    "9e65f3ac": "(Empty) - Sine",
    "9779f157": "(Bass) - Spark",
    "a7d20e44": "(Bass) - Mercury",
    "d3f09838": "(Pad) - Dawn",
    "7244dd8c": "(Pad) - Geryon",
    "3b338258": "(Lead) - Grass Snake",
    "346dcf26": "(Organ) - Rome",
    "baa062ab": "(Pluck) - Crystal",
    "984e7d9e": "(Texture) - Particle Garden",
}


def all_presets():
    presets = (bank_core.start_and_empty() + bank_core.basses() + bank_core.pads() + bank_more.bells()
               + bank_more.brass() + bank_more.drones() + bank_more.keys() + bank_more.leads()
               + bank_more.organs() + bank_pluck_texture.plucks() + bank_pluck_texture.textures())

    order = [category for category, _ in CATEGORY_COUNTS]
    presets.sort(key=lambda p: (order.index(p.category), p.name.lower()))

    for p in presets:
        p.recipe_volume = p.values.get("masterVolume", 0.0)
        p.set(masterVolume=clamp_volume(p.recipe_volume + levels.TRIMS.get(p.full_name, 0.0)))
    return presets


def clamp_volume(db):
    return snap("masterVolume", max(-24.0, min(6.0, db)))


def calibrate(presets, measurements):
    """New trims from printed measurements ("LEVEL<tab>name<tab>loudness" lines) of the current bank."""
    measured = {}
    with open(measurements, encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 3 and fields[0] == "LEVEL":
                measured[fields[1]] = float(fields[2])

    trims = {}
    for p in presets:
        trim = levels.TRIMS.get(p.full_name, 0.0)
        if p.full_name in measured:
            total = clamp_volume(p.recipe_volume + trim + levels.TARGET_LUFS - measured[p.full_name])
            trim = round(total - p.recipe_volume, 1)
        trims[p.full_name] = trim

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels.py")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    head = text[:text.index("TRIMS = {")]
    body = "".join('    "%s": %.1f,\n' % (name, trims[name]) for name in sorted(trims))
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(head + "TRIMS = {\n" + body + "}\n")
    levels.TRIMS = trims
    print("%d trims measured, written to %s" % (len(measured), path))


def check(presets):
    problems = []
    for category, count in CATEGORY_COUNTS:
        found = sum(1 for p in presets if p.category == category)
        if found != count:
            problems.append("%s: %d presets, want %d" % (category, found, count))

    ids = [p.id for p in presets]
    names = [p.full_name for p in presets]
    for label, values in (("id", ids), ("name", names)):
        repeated = sorted({v for v in values if values.count(v) > 1})
        if repeated:
            problems.append("repeated %s: %s" % (label, ", ".join(repeated)))

    for pid, name in REQUIRED.items():
        if (pid, name) not in zip(ids, names):
            problems.append("missing %s %s" % (pid, name))

    if presets and presets[0].id != "7d37f710":
        problems.append("the start-up sound must come first")

    if problems:
        raise SystemExit("factory bank not built:\n  " + "\n  ".join(problems))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", help="where to write the bank (default: resources/SystemPresets.json)")
    parser.add_argument("--calibrate", metavar="MEASUREMENTS",
                        help="update levels.py from the bank render test's printed levels, then build")
    args = parser.parse_args()

    if args.calibrate:
        calibrate(all_presets(), args.calibrate)

    presets = all_presets()
    check(presets)
    document = {"presets": [p.to_json_object() for p in presets]}
    text = json.dumps(document, indent=2, ensure_ascii=True) + "\n"

    target = args.output or os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                         "SystemPresets.json")
    with open(target, "w", encoding="ascii", newline="\n") as out:
        out.write(text)
    print("%d presets, %d bytes -> %s" % (len(presets), len(text), target))


if __name__ == "__main__":
    main()
