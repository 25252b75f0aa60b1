#!/usr/bin/python3
"""Writes the starter symbol library the program ships (apps/vistrel/install/System/Symbols).

Writes the catalogue's files (runtime metadata, collections, regions, sort weights), the
symbols' icons as 24-bit BMP files (Data/Icons/<file>.bmp, 56 x 32, drawn with Pillow)
and the packing list Data/Icons/symbols.txt from which the build's pack_symbol_library
makes the compound symbol data file (each symbol a small drawing with its icon). The
drawings are simple and the same on every run.
"""
import argparse
import os
from xml.sax.saxutils import quoteattr

from PIL import Image, ImageDraw

# (file, name, description, keywords, group, type, outline, width, height, colour);
# outline: rect, circle, octagon or unit (a body and its front); width and height in world units
# of the drawing.
SYMBOLS = [
    ('sedan', 'Sedan', 'Four-door passenger car', 'CAR AUTOMOBILE', 'Vehicles\\Cars', 'symbol', 'rect', 1500, 600, (40, 90, 200)),
    ('suv', 'SUV', 'Sport utility vehicle', 'CAR TRUCK', 'Vehicles\\Cars', 'symbol', 'rect', 1600, 650, (30, 120, 60)),
    ('van', 'Van', 'Passenger or cargo van', 'CAR VAN', 'Vehicles\\Cars', 'symbol', 'rect', 1700, 650, (200, 200, 200)),
    ('pickup_truck', 'Pickup Truck', 'Light truck with open bed', 'TRUCK', 'Vehicles\\Trucks', 'symbol', 'rect', 1800, 650, (160, 40, 40)),
    ('semi_truck', 'Semi Truck', 'Tractor with trailer', 'TRUCK TRAILER', 'Vehicles\\Trucks', 'symbol', 'rect', 5000, 850, (90, 90, 90)),
    ('bus', 'Bus', 'Passenger bus', 'BUS TRANSIT', 'Vehicles\\Trucks', 'symbol', 'rect', 4000, 850, (230, 180, 20)),
    ('motorcycle', 'Motorcycle', 'Two-wheeled motor vehicle', 'MOTORBIKE', 'Vehicles\\Two Wheels', 'symbol', 'rect', 700, 250, (20, 20, 20)),
    ('bicycle', 'Bicycle', 'Pedal cycle', 'BIKE CYCLE', 'Vehicles\\Two Wheels', 'symbol', 'rect', 600, 200, (0, 150, 150)),
    ('stop_sign', 'Stop Sign', 'Octagonal stop sign', 'SIGN STOP', 'Signs\\Regulatory', 'symbol', 'octagon', 250, 250, (200, 20, 20)),
    ('yield_sign', 'Yield Sign', 'Yield sign', 'SIGN YIELD', 'Signs\\Regulatory', 'symbol', 'octagon', 250, 250, (240, 240, 240)),
    ('do_not_enter', 'Do Not Enter', 'Do not enter sign', 'SIGN ENTRY', 'Signs\\Regulatory', 'symbol', 'circle', 250, 250, (200, 20, 20)),
    ('speed_limit', 'Speed Limit', 'Speed limit sign', 'SIGN SPEED', 'Signs\\Regulatory', 'symbol', 'rect', 250, 300, (250, 250, 250)),
    ('traffic_light', 'Traffic Light', 'Signal head', 'SIGNAL LIGHT', 'Signs\\Signals', 'symbol', 'rect', 100, 300, (30, 30, 30)),
    ('person_standing', 'Person Standing', 'A person on foot', 'PERSON PEDESTRIAN WITNESS', 'People', 'symbol', 'circle', 200, 200, (240, 180, 120)),
    ('person_lying', 'Person Lying', 'A person on the ground', 'PERSON VICTIM BODY', 'People', 'symbol', 'rect', 600, 200, (200, 120, 90)),
    ('evidence_marker', 'Evidence Marker', 'Numbered evidence marker', 'EVIDENCE MARKER NUMBER', 'Evidence', 'increment', 'circle', 100, 100, (250, 210, 0)),
    ('shell_casing', 'Shell Casing', 'Spent cartridge case', 'EVIDENCE CASING', 'Evidence', 'symbol', 'rect', 50, 20, (200, 150, 40)),
    ('weapon', 'Weapon', 'Firearm or other weapon', 'EVIDENCE WEAPON GUN KNIFE', 'Evidence', 'symbol', 'rect', 200, 80, (60, 60, 60)),
    ('blood_stain', 'Blood Stain', 'Stain on a surface', 'EVIDENCE BLOOD STAIN', 'Evidence', 'symbol', 'circle', 150, 150, (150, 0, 0)),
    ('footprint', 'Footprint', 'Shoe or foot impression', 'EVIDENCE FOOT SHOE', 'Evidence', 'symbol', 'rect', 100, 40, (120, 80, 40)),
    ('tire_mark', 'Tire Mark', 'Skid or yaw mark', 'EVIDENCE TIRE SKID', 'Evidence', 'symbol', 'rect', 1000, 60, (40, 40, 40)),
    ('debris', 'Debris', 'Scattered debris', 'EVIDENCE DEBRIS GLASS', 'Evidence', 'symbol', 'circle', 300, 300, (150, 150, 170)),
    ('north_arrow', 'North Arrow', 'Direction of north', 'NORTH ARROW COMPASS', 'Orientation', 'symbol', 'octagon', 300, 300, (0, 0, 0)),
    ('east_arrow', 'East Arrow', 'Direction of east', 'EAST ARROW COMPASS', 'Orientation', 'symbol', 'rect', 300, 150, (0, 0, 160)),
    ('west_arrow', 'West Arrow', 'Direction of west', 'WEST ARROW COMPASS', 'Orientation', 'symbol', 'rect', 300, 150, (160, 0, 0)),
    ('tree', 'Tree', 'Tree seen from above', 'TREE PLANT', 'Environment', 'symbol', 'circle', 800, 800, (30, 130, 30)),
    ('fire_hydrant', 'Fire Hydrant', 'Fire hydrant', 'HYDRANT WATER', 'Environment', 'symbol', 'circle', 100, 100, (220, 40, 40)),
    ('utility_pole', 'Utility Pole', 'Power or telephone pole', 'POLE UTILITY', 'Environment', 'symbol', 'circle', 60, 60, (110, 80, 50)),
    ('vehicle_unit', 'Vehicle Unit', 'A vehicle drawn as a unit: body and front', 'UNIT CAR VEHICLE', 'Vehicles\\Cars', 'symbol', 'unit', 1500, 600, (90, 60, 160)),
    ('truck_unit', 'Truck Unit', 'A truck drawn as a unit: body and cab', 'UNIT TRUCK VEHICLE', 'Vehicles\\Trucks', 'symbol', 'unit', 2400, 800, (160, 90, 30)),
]

# The class a symbol's drawing carries (what the program treats it as): file -> class.
# A unit is body and front, a symbol of its own with a ring of other units.
CLASSES = {
    'vehicle_unit': 'Unit',
    'truck_unit': 'Unit',
}

# Command symbols: dropped as a command word the diagram's shapes act on (a door or window
# goes into the wall it is dropped on; a dimension line is measured where it lands).
# (file, name, description, keywords, group, command word, outline, width, height, colour)
COMMANDS = [
    ('door_standard', 'Door', 'Hinged door in a wall', 'DOOR WALL', 'Structures', 'DOORSTDADD', 'rect', 900, 100, (150, 100, 50)),
    ('door_opening', 'Doorway', 'Opening in a wall', 'DOOR OPENING WALL', 'Structures', 'DOORWAYADD', 'rect', 900, 100, (210, 210, 210)),
    ('door_sliding', 'Sliding Door', 'Sliding door in a wall', 'DOOR SLIDING WALL', 'Structures', 'DOORSLIDINGADD', 'rect', 900, 100, (120, 160, 200)),
    ('window', 'Window', 'Window in a wall', 'WINDOW WALL', 'Structures', 'ADDWINDOW', 'rect', 900, 60, (120, 200, 230)),
    ('dimension_line', 'Dimension Line', 'Measured distance', 'DIMENSION MEASURE', 'Structures', '*dimline', 'rect', 900, 40, (0, 0, 0)),
]

# Shapes dropped across a street turn along it: (file, name, description, keywords, group,
# outline, axis length, width, colour).
STREET_SYMBOLS = [
    ('crosswalk', 'Crosswalk', 'Pedestrian crossing across a street', 'CROSSWALK PEDESTRIAN STREET', 'Streets',
     'crosswalk', 1200, 600, (255, 255, 255)),
]

# Rings a placed symbol flips through: file -> (order, previous, next); an order above 1
# keeps the symbol out of the tree (reached only by flipping).
RINGS = {
    'north_arrow': (1, 'west_arrow', 'east_arrow'),
    'east_arrow': (2, 'north_arrow', 'west_arrow'),
    'west_arrow': (3, 'east_arrow', 'north_arrow'),
    'vehicle_unit': (1, 'truck_unit', 'truck_unit'),
    'truck_unit': (2, 'vehicle_unit', 'vehicle_unit'),
}

# Stripe patterns, listed on the Streets tab: double-clicked, the pattern is painted onto
# the stretch of a street's stripe the user then drags along. (file, name, description,
# keywords, pattern word)
PATTERNS = [
    ('stripe_single_solid', 'Single Solid', 'Solid traffic stripe', 'STRIPE SOLID LINE', 'SINGLESOLID'),
    ('stripe_dash', 'Dash', 'Dashed traffic stripe', 'STRIPE DASH LINE', 'DASH'),
    ('stripe_double_solid', 'Double Solid', 'Two solid traffic stripes', 'STRIPE DOUBLE SOLID', 'DOUBLESOLID'),
    ('stripe_dash_solid', 'Dash and Solid', 'A dashed beside a solid traffic stripe', 'STRIPE DASH SOLID', 'DASHSOLID'),
    ('stripe_double_dash', 'Double Dash', 'Two dashed traffic stripes', 'STRIPE DOUBLE DASH', 'DOUBLEDASH'),
    ('stripe_hidden', 'Hidden', 'Hides a stretch of a traffic stripe', 'STRIPE HIDDEN ERASE', 'INVISIBLE'),
]

# Inline elements, listed on the Circuit tab: a line symbol dropped on a circuit's wire
# rides along it. (file, name, description, keywords, length, height, colour)
INLINES = [
    ('inline_resistor', 'Resistor', 'A resistor riding along a wire', 'RESISTOR INLINE ELEMENT', 1200, 300, (180, 60, 20)),
]

# Form layout tools, listed on the "Form Rows" tab (group Layout): a rule dropped on a
# form layout runs level or upright between the rules it meets; a row tag, a line symbol,
# dropped on an upright rule marks the row between the level rules around it.
# (file, name, description, keywords, command and argument, icon, length, height, colour)
LAYOUT_TOOLS = [
    ('layout_level_rule', 'Level Rule', 'A level rule across a form layout', 'RULE LINE LEVEL ROW', 'ADDLINE 0',
     'level', 900, 40, (0, 0, 0)),
    ('layout_upright_rule', 'Upright Rule', 'An upright rule of a form layout', 'RULE LINE UPRIGHT COLUMN', 'ADDLINE 90',
     'upright', 900, 40, (0, 0, 0)),
    ('layout_row_tag', 'Row Tag', 'Marks the row between the level rules around it', 'TAG ROW', 'ADDTAG',
     'inline', 600, 200, (60, 120, 200)),
]

# Field measurement tools, listed on the "Field Measurements" tab: a station line (its zero
# point lands on the drop point, or on a curb return's point close by) and a reference
# point (it joins the layer's triangulation network, or starts one).
# (file, name, description, keywords, outline, length, height, colour)
MEASURE_TOOLS = [
    ('station_line', 'Station Line', 'Baseline of measured stations', 'STATION LINE BASELINE MEASURE', 'station_line',
     5500, 500, (0, 0, 255)),
    ('reference_point', 'Reference Point', 'Fixed point of a triangulation network', 'REFERENCE POINT TRIANGULATION MEASURE',
     'reference_point', 200, 200, (0, 0, 255)),
]

SORT = [('Vehicles', 1, [('Cars', 0), ('Trucks', 1), ('Two Wheels', 2)]), ('Signs', 2, [('Regulatory', 0), ('Signals', 1)]),
        ('People', 3, []), ('Evidence', 4, []), ('Orientation', 5, []), ('Environment', 6, []),
        ('Structures', 7, []), ('Streets', 8, []), ('Stripes', 9, []), ('Elements', 10, []),
        ('Layout', 11, []), ('Measurements', 12, [])]


def draw_icon(kind, colour, path):
    img = Image.new('RGB', (56, 32), (255, 255, 255))
    d = ImageDraw.Draw(img)
    if kind == 'rect':
        d.rectangle([8, 9, 47, 22], fill=colour, outline=(0, 0, 0))
    elif kind == 'unit':
        d.rectangle([8, 9, 47, 22], fill=colour, outline=(0, 0, 0))
        d.rectangle([40, 11, 45, 20], fill=(255, 255, 255), outline=(0, 0, 0))
    elif kind == 'crosswalk':
        for x in range(10, 46, 6):
            d.rectangle([x, 6, x + 3, 25], fill=(60, 60, 60))
    elif kind.startswith('stripe:'):
        # Two rows of strokes, solid or dashed, as the pattern lays them beside each other.
        rows = {'SINGLESOLID': ['solid'], 'DASH': ['dash'], 'DOUBLESOLID': ['solid', 'solid'],
                'DASHSOLID': ['dash', 'solid'], 'DOUBLEDASH': ['dash', 'dash'], 'INVISIBLE': ['dot']}
        strokes = rows[kind.split(':', 1)[1]]
        for i, stroke in enumerate(strokes):
            y = 16 if len(strokes) == 1 else 12 + 8 * i
            if stroke == 'solid':
                d.rectangle([8, y - 1, 47, y + 1], fill=colour)
                continue
            length, step = (6, 10) if stroke == 'dash' else (1, 5)
            for x in range(8, 47, step):
                d.rectangle([x, y - 1, x + length, y + 1], fill=colour)
    elif kind == 'inline':
        d.rectangle([4, 15, 51, 16], fill=(0, 0, 0))
        d.rectangle([16, 10, 39, 21], fill=colour, outline=(0, 0, 0))
    elif kind in ('level', 'upright'):
        if kind == 'level':
            d.rectangle([6, 15, 49, 16], fill=colour)
        else:
            d.rectangle([27, 3, 28, 28], fill=colour)
    elif kind == 'station_line':
        d.rectangle([6, 15, 49, 16], fill=colour)
        d.ellipse([9, 12, 15, 19], outline=colour)
        d.polygon([(49, 15), (43, 12), (43, 19)], fill=colour)
    elif kind == 'reference_point':
        d.ellipse([21, 9, 34, 22], outline=colour)
        d.rectangle([27, 11, 28, 20], fill=colour)
        d.rectangle([23, 15, 32, 16], fill=colour)
    elif kind == 'circle':
        d.ellipse([18, 4, 37, 27], fill=colour, outline=(0, 0, 0))
    else:
        d.regular_polygon((28, 16, 12), 8, fill=colour, outline=(0, 0, 0))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, 'BMP')


def write(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--out', default=os.path.join(root, 'apps', 'vistrel', 'install', 'System', 'Symbols'))
    out = ap.parse_args().out

    meta = ['<?xml version="1.0" encoding="UTF-8"?>', '<SymbolMetadata version="8.1">', '  <SymbolList>']
    packing = []
    rows = [(file, name, desc, keywords, group, kind, outline, w, h, colour, 'SPaint', '', 'Symbols')
            for (file, name, desc, keywords, group, kind, outline, w, h, colour) in SYMBOLS]
    rows += [(file, name, desc, keywords, group, 'command', outline, w, h, colour, 'none', cmd, 'Symbols')
             for (file, name, desc, keywords, group, cmd, outline, w, h, colour) in COMMANDS]
    rows += [(file, name, desc, keywords, group, 'symbol', outline, w, h, colour, 'SPaint', '', 'Symbols')
             for (file, name, desc, keywords, group, outline, w, h, colour) in STREET_SYMBOLS]
    rows += [(file, name, desc, keywords, 'Stripes', 'command', 'rect', 900, 40, (230, 190, 0), 'none',
              'SETPATTERN ' + word, 'Streets') for (file, name, desc, keywords, word) in PATTERNS]
    rows += [(file, name, desc, keywords, 'Elements', 'command', 'inline', w, h, colour, 'none', 'ADDINLINE', 'Circuit')
             for (file, name, desc, keywords, w, h, colour) in INLINES]
    icons = {}
    for (file, name, desc, keywords, cmd, icon, w, h, colour) in LAYOUT_TOOLS:
        outline = 'inline' if icon == 'inline' else 'rect'
        rows.append((file, name, desc, keywords, 'Layout', 'command', outline, w, h, colour, 'none', cmd, 'Form Rows'))
        icons[file] = icon
    rows += [(file, name, desc, keywords, 'Measurements', 'symbol', outline, w, h, colour, 'none', '', 'Field Measurements')
             for (file, name, desc, keywords, outline, w, h, colour) in MEASURE_TOOLS]
    for (file, name, desc, keywords, group, kind, outline, w, h, colour, dc_mode, cmd, layer) in rows:
        meta += ['    <Symbol>', f'      <Type>{kind}</Type>', '      <Legacy>1</Legacy>',
                 f'      <Filename>{file}</Filename>']
        if file in RINGS:
            order, prev, nxt = RINGS[file]
            meta += [f'      <RingOrder>{order}</RingOrder>'] + (['      <RingOnly>1</RingOnly>'] if order > 1 else [])
            meta += [f'      <RingFilenamePrev>{prev}</RingFilenamePrev>', f'      <RingFilenameNext>{nxt}</RingFilenameNext>']
        meta += ['      <TextList>',
                 f'        <Text lang="en-US" loc_name={quoteattr(name)} loc_desc={quoteattr(desc)} loc_text="" />',
                 '      </TextList>', '      <KeywordList>']
        meta += [f'        <Keyword lang="en-US" loc_keyword={quoteattr(k)} />' for k in keywords.split()]
        meta += ['      </KeywordList>', '      <CollectionList>', '        <Collection>General</Collection>',
                 '      </CollectionList>', '      <InstanceList>',
                 f'        <Instance app="ALL" diagram="ALL" layer={quoteattr(layer)} tree={quoteattr(group)} />',
                 '      </InstanceList>', '    </Symbol>']
        icon = 'stripe:' + cmd.split()[1] if cmd.startswith('SETPATTERN ') else icons.get(file, outline)
        draw_icon(icon, colour, os.path.join(out, 'Data', 'Icons', file + '.bmp'))
        # Each symbol lists its class ("-": none); a command symbol its command word after it, and a
        # pattern symbol its pattern word after that.
        packing.append('\t'.join([file, outline, str(w), str(h), dc_mode, CLASSES.get(file, '-')] + cmd.split()))
    meta += ['  </SymbolList>', '</SymbolMetadata>']
    write(os.path.join(out, 'Metadata', 'Runtime', 'en-US', 'SymbolMetadataRuntime_en-US.xml'), meta)
    write(os.path.join(out, 'Data', 'Icons', 'symbols.txt'), packing)
    write(os.path.join(out, 'Config', 'SymbolCollectionsCanonical.xml'), [
        '<?xml version="1.0" encoding="UTF-8"?>', '<SymbolCollectionInfo>', '  <SymbolCollectionList>',
        '    <SymbolCollection id="General">', '      <LocTextList>',
        '        <LocText lang="en-US" loc_label="General" loc_desc="Vehicles, signs, people and evidence" />',
        '      </LocTextList>', '      <ProductList>',
        '        <Product hidden="0" enabled="1" active="1">ALL</Product>', '      </ProductList>',
        '    </SymbolCollection>', '  </SymbolCollectionList>', '</SymbolCollectionInfo>'])
    write(os.path.join(out, 'Config', 'SymbolRegionConfig.xml'), [
        '<?xml version="1.0" encoding="UTF-8"?>', '<SymbolRegionConfig buildver="8.1.0.100">', '  <SymbolRegionList>',
        '    <SymbolRegion id="All" active="1">', '      <LocTextList>',
        '        <LocText lang="en-US" loc_label="All regions" />', '      </LocTextList>', '    </SymbolRegion>',
        '  </SymbolRegionList>', '</SymbolRegionConfig>'])
    sort = ['<?xml version="1.0" encoding="UTF-8"?>', '<SymbolSort>', '  <Domain Name="Symbols" Weight="1">']
    for (name, weight, subs) in SORT:
        if subs:
            sort.append(f'    <Domain Name={quoteattr(name)} Weight="{weight}">')
            sort += [f'      <Domain Name={quoteattr(s)} Weight="{sw}" />' for (s, sw) in subs]
            sort.append('    </Domain>')
        else:
            sort.append(f'    <Domain Name={quoteattr(name)} Weight="{weight}" />')
    sort += ['  </Domain>', '</SymbolSort>']
    write(os.path.join(out, 'Config', 'en-US', 'SymbolSort_en-US.xml'), sort)


if __name__ == '__main__':
    main()
