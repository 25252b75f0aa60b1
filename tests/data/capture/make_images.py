# Writes the image fixtures of the capture tests into the folder given.
import os
import struct
import sys

from PIL import Image

out = sys.argv[1]


def p(name):
    return os.path.join(out, name)


# Palette PNG with four colours.
pal = Image.new("P", (40, 30))
pal.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255] + [0] * (256 * 3 - 12))
for y in range(30):
    for x in range(40):
        pal.putpixel((x, y), (x // 10) % 4)
pal.save(p("palette.png"))

# 1-bit PNG: left half black, right half white.
mono = Image.new("1", (33, 9), 0)
for y in range(9):
    for x in range(17, 33):
        mono.putpixel((x, y), 1)
mono.save(p("mono.png"))

rgba = Image.new("RGBA", (20, 10), (10, 20, 30, 128))
rgba.save(p("rgba.png"))
la = Image.new("LA", (20, 10), (200, 50))
la.save(p("grey_alpha.png"))

# TIFFs of unequal resolutions.
Image.new("L", (1728, 1100), 255).save(p("fax.tif"), dpi=(204, 98))
Image.new("RGB", (64, 48), (9, 99, 199)).save(p("near_square.tif"), dpi=(200, 180))

gif = Image.new("P", (16, 16))
gif.putpalette([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0] + [0] * (256 * 3 - 12))
for y in range(16):
    for x in range(16):
        gif.putpixel((x, y), (x + y) % 4)
gif.save(p("four.gif"))

Image.new("RGB", (12, 8), (1, 2, 3)).save(p("rgb.tga"))
tga8 = gif.copy()
tga8.save(p("pal.tga"))
Image.new("RGB", (12, 8), (200, 100, 50)).save(p("rgb.pcx"))
gif.save(p("pal.pcx"))
Image.new("RGB", (64, 48), (30, 60, 90)).save(p("photo.jpg"), dpi=(300, 300), quality=90)
Image.new("L", (64, 48), 77).save(p("grey.jpg"))
gif.convert("RGB").save(p("rgb.bmp"))
gif.save(p("pal.bmp"))
Image.new("1", (20, 5), 1).save(p("mono.bmp"))
