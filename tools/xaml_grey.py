#!/usr/bin/env python3
"""Greys a normal vector icon into its disabled twin: every #RRGGBB or #AARRGGBB colour
becomes a light grey of the same lightness order (dark lines turn mid grey, white stays
nearly white), opacity kept. Usage: xaml_grey.py <normal.xaml> <disabled.xaml>."""
import re
import sys

COLOUR = re.compile(r'#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6})\b')


def grey_colour(match):
    digits = match.group(1)
    alpha, rgb = (digits[:2], digits[2:]) if len(digits) == 8 else ("", digits)
    r, g, b = (int(rgb[i:i + 2], 16) for i in (0, 2, 4))
    lum = (299 * r + 587 * g + 114 * b) // 1000
    v = 150 + lum * 95 // 255
    return "#" + alpha.upper() + f"{v:02X}{v:02X}{v:02X}"


def grey_xaml(text):
    return COLOUR.sub(grey_colour, text)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        text = f.read().decode("ascii")
    with open(sys.argv[2], "wb") as f:
        f.write(grey_xaml(text).encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
