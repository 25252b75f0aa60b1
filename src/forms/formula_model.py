#!/usr/bin/python3
"""A small independent model of form formula evaluation.

Writes random formulas with the values they must give, one "formula<TAB>value" line
each. Numbers are read and written through the C library (ctypes): integers as
32-bit values that saturate on reading and wrap in arithmetic, reals with strtod
and "%f".

usage: formula_model.py SEED COUNT OUTFILE
"""
import ctypes
import random
import re
import sys

libc = ctypes.CDLL(None)
libc.strtod.restype = ctypes.c_double
libc.strtod.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
libc.snprintf.restype = ctypes.c_int

INT_MIN, INT_MAX = -2**31, 2**31 - 1

# Items of the fixed form the formulas read.
ITEMS = {
    "A": "12abc",
    "B": " 7",
    "C": "-3",
    "D": "2147483647",
    "E": "1.25",
    "F": "x y",
    "G": "-2147483648",
    "H": "",
    "K": "0.5e1",
}


def read_int(s):
    m = re.match(r"[ \t\n\v\f\r]*([+-]?)(\d+)", s)
    if not m:
        return 0
    v = int(m.group(2))
    if m.group(1) == "-":
        v = -v
    return max(INT_MIN, min(INT_MAX, v))


def read_real(s):
    b = bytearray()
    for ch in s:
        if ord(ch) > 0x7F or ord(ch) == 0:
            break
        b.append(ord(ch))
    return libc.strtod(bytes(b), None)


def fmt_real(x):
    buf = ctypes.create_string_buffer(1024)
    libc.snprintf(buf, 1024, b"%f", ctypes.c_double(x))
    return buf.value.decode()


def wrap(v):
    return ctypes.c_int32(v & 0xFFFFFFFF).value


def real_mode(vals):
    return any("." in v for v in vals)


def op_arith(name, vals):
    if name == "add" or name == "mul":
        if real_mode(vals):
            r = 0.0 if name == "add" else 1.0
            for v in vals:
                r = r + read_real(v) if name == "add" else r * read_real(v)
            return fmt_real(r)
        r = 0 if name == "add" else 1
        for v in vals:
            r = wrap(r + read_int(v)) if name == "add" else wrap(r * read_int(v))
        return str(r)
    if name == "sub":
        if real_mode(vals):
            return fmt_real(read_real(vals[0]) - read_real(vals[1]))
        return str(wrap(read_int(vals[0]) - read_int(vals[1])))
    if name == "div":
        if real_mode(vals):
            d = read_real(vals[1])
            return fmt_real(read_real(vals[0]) / d if d != 0.0 else 0.0)
        a, d = read_int(vals[0]), read_int(vals[1])
        if d == 0:
            return "0"
        if a == INT_MIN and d == -1:
            return str(INT_MIN)
        q = abs(a) // abs(d)
        return str(q if (a < 0) == (d < 0) else -q)
    raise ValueError(name)


def trim_set(vals):
    return vals[1] if len(vals) == 2 and vals[1] else " "


def apply(name, vals):
    if name in ("add", "sub", "mul", "div"):
        return op_arith(name, vals)
    if name == "copy":
        return vals[0]
    if name == "concat":
        return "".join(vals)
    if name in ("left", "right"):
        n = read_int(vals[1])
        if n < 1:
            return ""
        return vals[0][:n] if name == "left" else vals[0][max(0, len(vals[0]) - n):]
    if name == "mid":
        s = read_int(vals[1])
        if s < 1 or s > len(vals[0]):
            return ""
        if len(vals) == 2:
            return vals[0][s - 1:]
        n = read_int(vals[2])
        return "" if n < 1 else vals[0][s - 1:s - 1 + n]
    if name == "extract":
        if not vals[0] or not vals[1] or not vals[2] or not vals[1].isdigit() or not vals[1].isascii():
            return ""
        fields = vals[0].split(vals[2][0])
        k = read_int(vals[1])
        return fields[k] if k < len(fields) else ""
    if name == "len":
        return str(len(vals[0]))
    if name == "toupper":
        return vals[0].upper()
    if name == "tolower":
        return vals[0].lower()
    if name == "trimleft":
        return vals[0].lstrip(trim_set(vals))
    if name == "trimright":
        return vals[0].rstrip(trim_set(vals))
    if name == "trim":
        return vals[0].strip(trim_set(vals))
    if name == "compress":
        s = trim_set(vals)
        return "".join(c for c in vals[0] if c not in s)
    if name == "if":
        return vals[1] if vals[0] == "1" else vals[2]
    if name in ("=", "<>"):
        return "1" if (vals[0] == vals[1]) == (name == "=") else "0"
    if name in ("<", "<=", ">", ">="):
        if real_mode(vals):
            a, b = read_real(vals[0]), read_real(vals[1])
        else:
            a, b = read_int(vals[0]), read_int(vals[1])
        r = {"<": a < b, "<=": a <= b, ">": a > b, ">=": a >= b}[name]
        return "1" if r else "0"
    raise ValueError(name)


ARITY = {
    "add": (1, 4), "sub": (2, 2), "mul": (2, 3), "div": (2, 2), "copy": (1, 1),
    "concat": (1, 3), "left": (2, 2), "right": (2, 2), "mid": (2, 3), "extract": (3, 3),
    "len": (1, 1), "toupper": (1, 1), "tolower": (1, 1), "trimleft": (1, 2),
    "trimright": (1, 2), "trim": (1, 2), "compress": (1, 2),
}
STRING_CHARS = "abcxyzAB019 .-+;"


def leaf(rng, bare=False):
    """A literal or reference: (text, value)."""
    k = rng.randrange(4)
    if k == 0:
        t = rng.choice(["0", "1", "2", "7", "13", "99999999999", "1.5", ".5", "3.", "1.2.3", "65536",
                        "2147483647", "4294967296"])
        return t, t
    if k == 1:
        n = rng.randrange(0, 6)
        s = "".join(rng.choice(STRING_CHARS) for _ in range(n))
        if bare:
            s = s.strip(" ")
        return '"' + s + '"', s
    if k == 2:
        s = rng.choice(["-5", "-2147483648", "+12", " 3", "1;2;3", "a;b"])
        return '"' + s + '"', s
    name = rng.choice(sorted(ITEMS))
    return name, ITEMS[name]


def expr(rng, depth, conditions=True):
    if depth <= 0 or rng.random() < 0.3:
        return leaf(rng)
    if conditions and rng.random() < 0.15:
        cond_l, vl = leaf(rng, bare=True)
        cond_r, vr = leaf(rng, bare=True)
        op = rng.choice(["<>", "<=", ">=", "=", "<", ">"])
        a, va = expr(rng, depth - 1)
        b, vb = expr(rng, depth - 1)
        return ("if(%s%s%s,%s,%s)" % (cond_l, op, cond_r, a, b),
                va if apply(op, [vl, vr]) == "1" else vb)
    name = rng.choice(sorted(ARITY))
    lo, hi = ARITY[name]
    parts = [expr(rng, depth - 1, conditions) for _ in range(rng.randint(lo, hi))]
    return "%s(%s)" % (name, ",".join(p[0] for p in parts)), apply(name, [p[1] for p in parts])


def main():
    seed, count, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(seed)
    with open(out, "w", encoding="utf-8") as f:
        for _ in range(count):
            if rng.random() < 0.2:
                # a comparison: the left side a literal or reference, the right side
                # anything without an operator of its own
                a, va = leaf(rng, bare=True)
                b, vb = expr(rng, 2, conditions=False)
                if b.startswith('"'):
                    b, vb = leaf(rng, bare=True)
                op = rng.choice(["<>", "<=", ">=", "=", "<", ">"])
                text, value = a + op + b, apply(op, [va, vb])
            else:
                text, value = expr(rng, 3)
            f.write(text + "\t" + value + "\n")


if __name__ == "__main__":
    main()
