"""Independent model of the script utility's decimal-degree conversion.

Reads lines "value kind" from stdin and writes, per line, the text the conversion
returns. Seconds are rounded to one decimal before they are written and carried into
minutes and degrees.
"""
import sys


def g17(v):
    return "%.17g" % v


def numeric(text):
    t = text.replace(".", "", 1).replace("-", "", 1).strip(",")
    return all(c in "0123456789" for c in t)


def convert(text, kind):
    if not numeric(text):
        return "   "
    point = text.find(".")
    degree_text = text if point < 0 else text[:point]
    degrees = int(degree_text)
    fraction = 0.0 if point < 0 else float(text[point:])
    m = fraction * 60
    minutes = int(m)
    last = g17(m)
    seconds = 0
    tenth = ""
    if "." in last:
        s = float(last[last.find("."):]) * 60
        last = g17(s)
        whole, _, tenths = ("%.1f" % s).partition(".")
        seconds, tenths = int(whole), int(tenths)
        if "." in last:
            tenth = ".%d" % tenths
        if seconds >= 60:
            seconds -= 60
            minutes += 1
    carried = minutes >= 60
    if carried:
        minutes -= 60
        degrees += -1 if (degrees < 0 or text.startswith("-")) else 1
    negative = float(text) < 0
    magnitude = abs(degrees)
    if kind == 1:
        d, direction = ("-%02d" if negative else "%02d") % magnitude, "S" if negative else "N"
    elif kind == 2:
        d, direction = ("-%03d" if negative else "%03d") % magnitude, "W" if negative else "E"
    else:
        d, direction = str(degrees) if carried else degree_text, ""
    return "%s %02d %02d%s %s" % (d, minutes, seconds, tenth, direction)


for line in sys.stdin:
    value, kind = line.split()
    print(convert(value, int(kind)))
