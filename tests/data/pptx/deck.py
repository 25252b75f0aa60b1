#!/usr/bin/python3
"""Small PresentationML decks for tests, written with zipfile, and a structural check.

  deck.py make <out> <json desc>     writes a deck (desc: see make())
  deck.py check <deck>               prints slides and shapes, and 'error ...' lines
"""
import json
import re
import sys
import zipfile
import posixpath
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

NS = {
    'p': 'http://schemas.openxmlformats.org/presentationml/2006/main',
    'a': 'http://schemas.openxmlformats.org/drawingml/2006/main',
    'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
}
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
XMLNS = ('xmlns:a="%s" xmlns:r="%s" xmlns:p="%s"' % (NS['a'], NS['r'], NS['p']))
RT = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
CT = 'application/vnd.openxmlformats-officedocument.presentationml.'
EMU = 12700


def rels(items):
    out = DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    for rid, typ, target in items:
        out += '<Relationship Id="%s" Type="%s" Target="%s"/>' % (rid, RT + typ, target)
    return out + '</Relationships>'


def xfrm(box, tag='a:xfrm'):
    l, t, w, h = [int(round(v * EMU)) for v in box]
    return '<%s><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></%s>' % (tag, l, t, w, h, tag)


def paras(text, size=None, bold=False, font=None):
    rpr = '<a:rPr lang="en-US"%s%s>%s</a:rPr>' % (
        ' sz="%d"' % int(size * 100) if size else '', ' b="1"' if bold else '',
        '<a:latin typeface=%s/>' % quoteattr(font) if font else '')
    out = ''
    for p in (text or '').split('\n'):
        out += '<a:p>'
        if p:
            out += '<a:r>%s<a:t>%s</a:t></a:r>' % (rpr, escape(p))
        out += '<a:endParaRPr lang="en-US"%s/></a:p>' % (' sz="%d"' % int(size * 100) if size else '')
    return out


def shape_xml(s, sid, tag_rids):
    name = quoteattr(s['name'])
    nvpr = ''
    if 'ph' in s:
        nvpr += '<p:ph type="%s" idx="%s"/>' % (s['ph'].get('type', 'body'), s['ph'].get('idx', 1))
    if tag_rids:
        nvpr += '<p:custDataLst>' + ''.join('<p:tags r:id="%s"/>' % r for r in tag_rids) + '</p:custDataLst>'
    if 'rows' in s:
        cols = max(len(r) for r in s['rows'])
        widths = s.get('widths') or [s['box'][2] / cols] * cols
        grid = ''.join('<a:gridCol w="%d"/>' % int(w * EMU) for w in widths)
        body = ''
        for row in s['rows']:
            body += '<a:tr h="%d">' % int(s.get('rowHeight', 20) * EMU)
            for cell in row:
                body += ('<a:tc><a:txBody><a:bodyPr/><a:lstStyle/>%s</a:txBody><a:tcPr/></a:tc>'
                         % paras(cell, s.get('size', 12)))
            body += '</a:tr>'
        return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="%d" name=%s/><p:cNvGraphicFramePr>'
                '<a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr>%s</p:nvPr></p:nvGraphicFramePr>'
                '%s<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
                '<a:tbl><a:tblPr firstRow="1" bandRow="1"/><a:tblGrid>%s</a:tblGrid>%s</a:tbl></a:graphicData>'
                '</a:graphic></p:graphicFrame>' % (sid, name, nvpr, xfrm(s['box'], 'p:xfrm'), grid, body))
    sppr = xfrm(s['box']) + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>' if 'box' in s else ''
    fit = {'shape': '<a:spAutoFit/>', 'norm': '<a:normAutofit/>', None: ''}[s.get('autofit')]
    body = '<p:txBody><a:bodyPr wrap="square">%s</a:bodyPr><a:lstStyle/>%s</p:txBody>' % (
        fit, paras(s.get('text', ''), s.get('size'), s.get('bold'), s.get('font')))
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name=%s/><p:cNvSpPr%s/><p:nvPr>%s</p:nvPr></p:nvSpPr>'
            '<p:spPr>%s</p:spPr>%s</p:sp>' % (sid, name, ' txBox="1"' if 'ph' not in s else '', nvpr, sppr, body))


def tag_xml(tags):
    return DECL + '<p:tagLst %s>%s</p:tagLst>' % (XMLNS, ''.join(
        '<p:tag name=%s val=%s/>' % (quoteattr(k.upper()), quoteattr(str(v))) for k, v in tags.items()))


def make(out, desc):
    """desc: {"kind": "pptx|potx|pptm", "width": 720, "height": 540, "titleFont": "Cambria",
    "bodyFont": "Calibri", "slides": [{"name":..., "tags": {...}, "shapes": [{"name", "box": [l,t,w,h],
    "text", "size", "tags", "ph": {"type","idx"}, "rows": [[...]], "autofit": "shape|norm", "video": 1}]}],
    "layoutBody": [l,t,w,h]}"""
    kind = desc.get('kind', 'pptx')
    main = {'pptx': CT + 'presentation.main+xml', 'potx': CT + 'template.main+xml',
            'pptm': 'application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml'}[kind]
    files = {}
    overrides = {'/ppt/presentation.xml': main,
                 '/ppt/slideMasters/slideMaster1.xml': CT + 'slideMaster+xml',
                 '/ppt/slideLayouts/slideLayout1.xml': CT + 'slideLayout+xml',
                 '/ppt/theme/theme1.xml': 'application/vnd.openxmlformats-officedocument.theme+xml'}
    files['_rels/.rels'] = rels([('rId1', 'officeDocument', 'ppt/presentation.xml')])
    W, H = desc.get('width', 720), desc.get('height', 540)
    body = desc.get('layoutBody', [36, 120, 648, 380])
    theme = (DECL + '<a:theme %s name="T"><a:themeElements><a:clrScheme name="C">' % XMLNS +
             ''.join('<a:%s><a:srgbClr val="%s"/></a:%s>' % (n, v, n) for n, v in [
                 ('dk1', '000000'), ('lt1', 'FFFFFF'), ('dk2', '1F497D'), ('lt2', 'EEECE1'), ('accent1', '4F81BD'),
                 ('accent2', 'C0504D'), ('accent3', '9BBB59'), ('accent4', '8064A2'), ('accent5', '4BACC6'),
                 ('accent6', 'F79646'), ('hlink', '0000FF'), ('folHlink', '800080')]) +
             '</a:clrScheme><a:fontScheme name="F"><a:majorFont><a:latin typeface="%s"/><a:ea typeface=""/>'
             '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="%s"/><a:ea typeface=""/>'
             '<a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="M"><a:fillStyleLst>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/>'
             '</a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst><a:lnStyleLst>'
             '<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="25400">'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="38100"><a:solidFill>'
             '<a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle>'
             '<a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle>'
             '<a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill>'
             '<a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
             '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme>'
             '</a:themeElements></a:theme>' % (desc.get('titleFont', 'Cambria'), desc.get('bodyFont', 'Calibri')))
    files['ppt/theme/theme1.xml'] = theme
    lvl = ''.join('<a:lvl%dpPr marL="%d"><a:defRPr sz="%d"><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl%dpPr>'
                  % (i, (i - 1) * 342900, desc.get('bodySize', 20) * 100, i) for i in range(1, 4))
    master_tree = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title Placeholder 1"/><p:cNvSpPr/><p:nvPr>'
                   '<p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr>%s</p:spPr><p:txBody><a:bodyPr/>'
                   '<a:lstStyle/><a:p><a:endParaRPr lang="en-US"/></a:p></p:txBody></p:sp>'
                   '<p:sp><p:nvSpPr><p:cNvPr id="3" name="Text Placeholder 2"/><p:cNvSpPr/><p:nvPr>'
                   '<p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:spPr>%s</p:spPr><p:txBody><a:bodyPr/>'
                   '<a:lstStyle/><a:p><a:endParaRPr lang="en-US"/></a:p></p:txBody></p:sp>'
                   % (xfrm([36, 20, W - 72, 80]), xfrm(body)))
    files['ppt/slideMasters/slideMaster1.xml'] = (
        DECL + '<p:sldMaster %s><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/>'
        '<p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%s</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" '
        'tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" '
        'accent6="accent6" hlink="hlink" folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" '
        'r:id="rId1"/></p:sldLayoutIdLst><p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="%d">'
        '<a:latin typeface="+mj-lt"/></a:defRPr></a:lvl1pPr></p:titleStyle><p:bodyStyle>%s</p:bodyStyle>'
        '<p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr>'
        '</p:otherStyle></p:txStyles></p:sldMaster>' % (XMLNS, master_tree, desc.get('titleSize', 36) * 100, lvl))
    files['ppt/slideMasters/_rels/slideMaster1.xml.rels'] = rels([
        ('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'), ('rId2', 'theme', '../theme/theme1.xml')])
    files['ppt/slideLayouts/slideLayout1.xml'] = (
        DECL + '<p:sldLayout %s type="obj"><p:cSld name="Title and Content"><p:spTree><p:nvGrpSpPr>'
        '<p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
        '<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title 1"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr>'
        '</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang="en-US"/></a:p>'
        '</p:txBody></p:sp><p:sp><p:nvSpPr><p:cNvPr id="3" name="Content 2"/><p:cNvSpPr/><p:nvPr>'
        '<p:ph idx="1"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p>'
        '<a:endParaRPr lang="en-US"/></a:p></p:txBody></p:sp></p:spTree></p:cSld>'
        '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>' % XMLNS)
    files['ppt/slideLayouts/_rels/slideLayout1.xml.rels'] = rels([
        ('rId1', 'slideMaster', '../slideMasters/slideMaster1.xml')])
    pres_rels = [('rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'), ('rId2', 'theme', 'theme/theme1.xml')]
    sld_ids = ''
    tag_n = 0
    media = {}
    for i, slide in enumerate(desc.get('slides', []), 1):
        srels = [('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml')]
        tree = ''
        for k, s in enumerate(slide.get('shapes', []), 2):
            rids = []
            if s.get('tags'):
                tag_n += 1
                files['ppt/tags/tag%d.xml' % tag_n] = tag_xml(s['tags'])
                overrides['/ppt/tags/tag%d.xml' % tag_n] = CT + 'tags+xml'
                rid = 'rId%d' % (len(srels) + 1)
                srels.append((rid, 'tags', '../tags/tag%d.xml' % tag_n))
                rids.append(rid)
            tree += shape_xml(s, k, rids)
        cdl = ''
        if slide.get('tags'):
            tag_n += 1
            files['ppt/tags/tag%d.xml' % tag_n] = tag_xml(slide['tags'])
            overrides['/ppt/tags/tag%d.xml' % tag_n] = CT + 'tags+xml'
            rid = 'rId%d' % (len(srels) + 1)
            srels.append((rid, 'tags', '../tags/tag%d.xml' % tag_n))
            cdl = '<p:custDataLst><p:tags r:id="%s"/></p:custDataLst>' % rid
        files['ppt/slides/slide%d.xml' % i] = (
            DECL + '<p:sld %s><p:cSld%s><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/>'
            '<p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%s</p:spTree>%s</p:cSld><p:clrMapOvr><a:masterClrMapping/>'
            '</p:clrMapOvr></p:sld>' % (XMLNS, ' name=%s' % quoteattr(slide['name']) if slide.get('name') else '',
                                        tree, cdl))
        files['ppt/slides/_rels/slide%d.xml.rels' % i] = rels(srels)
        overrides['/ppt/slides/slide%d.xml' % i] = CT + 'slide+xml'
        rid = 'rId%d' % (len(pres_rels) + 1)
        pres_rels.append((rid, 'slide', 'slides/slide%d.xml' % i))
        sld_ids += '<p:sldId id="%d" r:id="%s"/>' % (255 + i, rid)
    if kind == 'pptm':
        files['ppt/vbaProject.bin'] = 'not really macros'
        pres_rels.append(('rIdVba', '../../../schemas.microsoft.com/office/2006/relationships/vbaProject'.replace(
            '../../../', ''), 'vbaProject.bin'))
    files['ppt/presentation.xml'] = (
        DECL + '<p:presentation %s><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
        '</p:sldMasterIdLst>%s<p:sldSz cx="%d" cy="%d"/><p:notesSz cx="6858000" cy="9144000"/>'
        '<p:defaultTextStyle><a:lvl1pPr><a:defRPr sz="1800"><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr>'
        '</p:defaultTextStyle></p:presentation>' % (
            XMLNS, '<p:sldIdLst>%s</p:sldIdLst>' % sld_ids if sld_ids else '', W * EMU, H * EMU))
    pr = rels(pres_rels)
    if kind == 'pptm':
        pr = pr.replace(RT + 'schemas.microsoft.com', 'http://schemas.microsoft.com')
    files['ppt/_rels/presentation.xml.rels'] = pr
    ct = (DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>' +
          ''.join('<Override PartName="%s" ContentType="%s"/>' % kv for kv in overrides.items()) + '</Types>')
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', ct)
        for name, data in files.items():
            z.writestr(name, data)


def q(tag):
    p, n = tag.split(':')
    return '{%s}%s' % (NS[p], n)


def check(path):
    errors = []
    z = zipfile.ZipFile(path)
    names = set(z.namelist())
    ctx = ET.fromstring(z.read('[Content_Types].xml'))
    defaults = {e.get('Extension').lower() for e in ctx if e.tag.endswith('Default')}
    overrides = {e.get('PartName').lstrip('/').lower() for e in ctx if e.tag.endswith('Override')}

    def rels_of(part):
        d, b = posixpath.split(part)
        rp = posixpath.join(d, '_rels', b + '.rels')
        out = {}
        if rp in names:
            for e in ET.fromstring(z.read(rp)):
                tgt = e.get('Target')
                if e.get('TargetMode') != 'External':
                    tgt = posixpath.normpath(posixpath.join(d, tgt)) if not tgt.startswith('/') else tgt[1:]
                out[e.get('Id')] = (e.get('Type').rsplit('/', 1)[-1], tgt, e.get('TargetMode') == 'External')
        return out

    reached = set()
    todo = ['']
    while todo:
        part = todo.pop()
        for rid, (typ, tgt, ext) in rels_of(part).items():
            if ext:
                continue
            if tgt not in names:
                errors.append('relationship %s of %s names missing %s' % (rid, part or '/', tgt))
            elif tgt not in reached:
                reached.add(tgt)
                todo.append(tgt)
    for n in names:
        if n.endswith('.rels') or n == '[Content_Types].xml':
            continue
        if n not in reached:
            errors.append('orphan part %s' % n)
        ext = n.rsplit('.', 1)[-1].lower()
        if n.lower() not in overrides and ext not in defaults:
            errors.append('no content type for %s' % n)
        if n.endswith('.xml'):
            root = ET.fromstring(z.read(n))
            rs = rels_of(n)
            for e in root.iter():
                for a in ('id', 'embed', 'link'):
                    v = e.get('{%s}%s' % (NS['r'], a))
                    if v and v not in rs:
                        errors.append('%s: r:%s %s has no relationship' % (n, a, v))
    pres = ET.fromstring(z.read('ppt/presentation.xml'))
    prels = rels_of('ppt/presentation.xml')
    slides = []
    ids = set()
    for sid in pres.iter(q('p:sldId')):
        i = int(sid.get('id'))
        if i in ids or i < 256:
            errors.append('slide id %d repeated or low' % i)
        ids.add(i)
        slides.append((i, prels[sid.get('{%s}id' % NS['r'])][1]))
    master_ids = [int(e.get('id')) for e in pres.iter(q('p:sldMasterId'))]
    for mrel in [prels[e.get('{%s}id' % NS['r'])][1] for e in pres.iter(q('p:sldMasterId'))]:
        master_ids += [int(e.get('id')) for e in ET.fromstring(z.read(mrel)).iter(q('p:sldLayoutId'))]
    if len(master_ids) != len(set(master_ids)):
        errors.append('master or layout ids repeated')
    part_index = {part: k for k, (_, part) in enumerate(slides, 1)}
    names_seen = set()
    for k, (sid, part) in enumerate(slides, 1):
        root = ET.fromstring(z.read(part))
        rs = rels_of(part)
        csld = root.find(q('p:cSld'))
        name = csld.get('name') or ''
        if name and name.lower() in names_seen:
            errors.append('slide name %s repeated' % name)
        names_seen.add(name.lower())
        tags = {}
        cdl = csld.find(q('p:custDataLst'))
        if cdl is not None:
            for t in cdl:
                for tag in ET.fromstring(z.read(rs[t.get('{%s}id' % NS['r'])][1])):
                    tags[tag.get('name')] = tag.get('val')
        print('slide %d id=%d name=%s tags=%s' % (k, sid, name, json.dumps(tags, sort_keys=True)))
        shape_ids = set()
        tree = csld.find(q('p:spTree'))
        for e in root.iter(q('p:cNvPr')):
            v = e.get('id')
            if v in shape_ids:
                errors.append('slide %d: shape id %s repeated' % (k, v))
            shape_ids.add(v)
        for child in tree:
            tagname = child.tag.split('}')[1]
            if tagname in ('nvGrpSpPr', 'grpSpPr'):
                continue
            nv = [c for c in child if c.tag.split('}')[1].startswith('nv')][0]
            c = nv.find(q('p:cNvPr'))
            link = ''
            h = c.find(q('a:hlinkClick'))
            if h is not None and h.get('action', '') == 'ppaction://hlinksldjump':
                typ, tgt, _ = rs[h.get('{%s}id' % NS['r'])]
                link = str(part_index.get(tgt, 'missing'))
                if tgt not in part_index:
                    errors.append('slide %d: link to a part that is no slide' % k)
            text = '\\n'.join(''.join(t.text or '' for t in p.iter(q('a:t'))) for p in child.iter(q('a:p'))
                             if child.find(q('p:txBody')) is not None) if tagname == 'sp' else ''
            if tagname == 'graphicFrame':
                rows = []
                for tr in child.iter(q('a:tr')):
                    rows.append('|'.join('/'.join(''.join(t.text or '' for t in p.iter(q('a:t')))
                                                  for p in tc.iter(q('a:p'))) for tc in tr.findall(q('a:tc'))))
                text = ' // '.join(rows)
            stags = {}
            nvpr = nv.find(q('p:nvPr'))
            if nvpr is not None and nvpr.find(q('p:custDataLst')) is not None:
                for t in nvpr.find(q('p:custDataLst')):
                    for tag in ET.fromstring(z.read(rs[t.get('{%s}id' % NS['r'])][1])):
                        stags[tag.get('name')] = tag.get('val')
            off = child.find('.//' + q('a:off'))
            ext = child.find('.//' + q('a:ext'))
            box = ''
            if off is not None and ext is not None:
                box = '%g,%g,%g,%g' % tuple(int(x) / 12700 for x in (off.get('x'), off.get('y'), ext.get('cx'),
                                                                        ext.get('cy')))
            kind = tagname + ('-video' if nvpr is not None and nvpr.find(q('a:videoFile')) is not None else '')
            print('shape %d %s id=%s name=%s link=%s box=%s tags=%s text=%s' % (
                k, kind, c.get('id'), c.get('name'), link, box, json.dumps(stags, sort_keys=True), text))
        timing = root.find(q('p:timing'))
        if timing is not None:
            for t in timing.iter(q('p:spTgt')):
                if t.get('spid') not in shape_ids:
                    errors.append('slide %d: timing aims at missing shape %s' % (k, t.get('spid')))
            print('timing %d targets=%s' % (k, ','.join(t.get('spid') for t in timing.iter(q('p:spTgt')))))
            # The main sequence's groups ("|" between them), each effect as its start and target.
            groups = []
            for main in timing.iter(q('p:cTn')):
                if main.get('nodeType') != 'mainSeq' or main.find(q('p:childTnLst')) is None:
                    continue
                for group in main.find(q('p:childTnLst')).findall(q('p:par')):
                    effects = []
                    for e in group.iter(q('p:cTn')):
                        if e.get('nodeType', '').endswith('Effect'):
                            target = e.find('.//' + q('p:spTgt'))
                            effects.append('%s:%s' % (e.get('nodeType')[:-6], target.get('spid') if target is not None else ''))
                    groups.append(','.join(effects))
            print('effects %d %s' % (k, '|'.join(groups)))
    print('parts %d media %d' % (len(names), len([n for n in names if n.startswith('ppt/media/')])))
    print('masters %d layouts %d themes %d' % tuple(len([n for n in names if n.startswith(p) and n.endswith('.xml')])
                                                     for p in ('ppt/slideMasters/slideMaster', 'ppt/slideLayouts/slideLayout',
                                                               'ppt/theme/theme')))
    print('maintype %s' % [e.get('ContentType') for e in ctx if e.get('PartName') == '/ppt/presentation.xml'][0])
    for e in errors:
        print('error ' + e)


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2], json.loads(sys.argv[3]) if not sys.argv[3].startswith('@') else
             json.load(open(sys.argv[3][1:])))
    else:
        check(sys.argv[2])
