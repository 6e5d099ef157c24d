#!/usr/bin/env python3
"""Writes the colour configuration the project ships: colour/config.ocio and
the filmic view's curve, colour/luts/filmic.spi1d.

    python3 colour/make_config.py          # write both files beside this script
    python3 colour/make_config.py --check  # exit 1 if the files differ from what it writes

The working space is scene-linear with sRGB (Rec. 709) primaries and a D65
white: the colours the shaders give are taken as that. One display, sRGB, has
three views:

- Standard: the sRGB transfer curve of IEC 61966-2-1 (linear up to 0.0031308,
  then 1.055 x^(1/2.4) - 0.055), values clamped to 0..1 first. What PNG files
  have always held.
- Filmic: for pictures with values above 1. Each channel goes through a tone
  curve, T(x) = x (1 + x / W^2) / (1 + x) with a white point W = 32, which keeps
  dark values nearly as they are (T(x) ~ x), brings 1 down to about 0.5 and
  reaches 1 only at W; then the sRGB curve. The curve is stored as a 1D table
  over log2(x) from -15 to 5 (4096 entries, linear interpolation), so the 20
  stops from 2^-15 to 32 get equal shares of it; below 2^-15 is black (entry 0
  is exactly 0), above 32 the top code.
- Raw: the values as they are, clamped to 0..1: for data such as normals.

Nothing is copied from elsewhere: both files are this script's output.
"""
import math
import os
import sys

WHITE_POINT = 32.0
LOG2_MIN, LOG2_MAX = -15.0, 5.0
LUT_SIZE = 4096

HERE = os.path.dirname(os.path.abspath(__file__))
CONFIG = os.path.join(HERE, "config.ocio")
LUT = os.path.join(HERE, "luts", "filmic.spi1d")


def srgb_encode(x):
    x = min(max(x, 0.0), 1.0)
    return 12.92 * x if x <= 0.0031308 else 1.055 * x ** (1 / 2.4) - 0.055


def tone(x):
    return x * (1 + x / (WHITE_POINT * WHITE_POINT)) / (1 + x)


def filmic_lut():
    lines = ["Version 1", "From 0.0 1.0", "Length %d" % LUT_SIZE, "Components 1", "{"]
    for k in range(LUT_SIZE):
        s = k / (LUT_SIZE - 1)
        value = 0.0 if k == 0 else srgb_encode(tone(2.0 ** (LOG2_MIN + (LOG2_MAX - LOG2_MIN) * s)))
        lines.append("    %.9f" % value)
    lines.append("}")
    return "\n".join(lines) + "\n"


CONFIG_TEXT = """\
# The Vek shader pack's colour configuration, written by colour/make_config.py
# (which documents the views); change that script, not this file.
ocio_profile_version: 2.1

environment:
  {}
search_path: luts
strictparsing: true
luma: [0.2126, 0.7152, 0.0722]

roles:
  default: Linear sRGB
  scene_linear: Linear sRGB
  reference: Linear sRGB
  rendering: Linear sRGB
  compositing_linear: Linear sRGB
  color_picking: sRGB
  data: Raw
  cie_xyz_d65_interchange: CIE XYZ D65

file_rules:
  - !<Rule> {name: Default, colorspace: default}

displays:
  sRGB:
    - !<View> {name: Standard, colorspace: sRGB}
    - !<View> {name: Filmic, colorspace: Filmic sRGB}
    - !<View> {name: Raw, colorspace: Raw}

active_displays: [sRGB]
active_views: [Standard, Filmic, Raw]

colorspaces:
  - !<ColorSpace>
    name: Linear sRGB
    family: Scene-linear
    description: Scene-linear with sRGB (Rec. 709) primaries and a D65 white; the working space.
    isdata: false

  - !<ColorSpace>
    name: CIE XYZ D65
    family: Scene-linear
    description: CIE XYZ with a D65 white, for exchange with other configurations.
    isdata: false
    from_scene_reference: !<MatrixTransform> {matrix: [0.4123907993, 0.3575843394, 0.1804807884, 0, 0.2126390059, 0.7151686788, 0.0721923154, 0, 0.0193308187, 0.1191947798, 0.9505321522, 0, 0, 0, 0, 1]}

  - !<ColorSpace>
    name: sRGB
    family: Display
    description: The sRGB transfer curve over the working space, clamped to 0..1.
    isdata: false
    from_scene_reference: !<GroupTransform>
      children:
        - !<RangeTransform> {min_in_value: 0, max_in_value: 1, min_out_value: 0, max_out_value: 1}
        - !<ExponentWithLinearTransform> {gamma: 2.4, offset: 0.055, direction: inverse}

  - !<ColorSpace>
    name: Filmic sRGB
    family: Display
    description: A tone curve for values above 1 (white point %(white)g), then the sRGB curve.
    isdata: false
    from_scene_reference: !<GroupTransform>
      children:
        - !<RangeTransform> {min_in_value: %(floor).15g, min_out_value: %(floor).15g}
        - !<LogTransform> {base: 2}
        - !<RangeTransform> {min_in_value: %(lo)g, max_in_value: %(hi)g, min_out_value: 0, max_out_value: 1}
        - !<FileTransform> {src: filmic.spi1d, interpolation: linear}

  - !<ColorSpace>
    name: Raw
    family: Data
    description: Values as they are, for data that is not colour.
    isdata: true
""" % {"white": WHITE_POINT, "floor": 2.0 ** LOG2_MIN, "lo": LOG2_MIN, "hi": LOG2_MAX}


def main():
    wanted = {CONFIG: CONFIG_TEXT, LUT: filmic_lut()}
    if sys.argv[1:] == ["--check"]:
        stale = []
        for path, text in wanted.items():
            try:
                with open(path, encoding="ascii") as f:
                    if f.read() != text:
                        stale.append(path)
            except OSError:
                stale.append(path)
        if stale:
            print("make_config: not what colour/make_config.py writes: " + ", ".join(stale), file=sys.stderr)
            return 1
        return 0
    if sys.argv[1:]:
        print("usage: make_config.py [--check]", file=sys.stderr)
        return 2
    for path, text in wanted.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="ascii", newline="\n") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
