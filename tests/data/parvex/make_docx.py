#!/usr/bin/python3
"""Writes the Word fixtures of the generator's tests: python3 make_docx.py <folder>."""
import sys
import zipfile

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'

CT = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>
</Types>'''

RELS = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>'''

DOC_RELS = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>
</Relationships>'''


def para(*content):
    return '<w:p>' + ''.join(content) + '</w:p>'


def run(text):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % text


def mark(i, name, text):
    return '<w:bookmarkStart w:id="%d" w:name="%s"/>%s<w:bookmarkEnd w:id="%d"/>' % (i, name, run(text), i)


def cell(*content):
    return '<w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr>' + para(*content) + '</w:tc>'


DOC = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document %s><w:body>''' % W + \
    para(run('Case: '), mark(1, 'CaseNumber', 'CASE')) + \
    para(run('Officer: '), mark(2, 'txtOfficer', 'OFFICER'), mark(3, '_GoBack', '')) + \
    para(mark(4, 'Alpha', 'A')) + \
    '<w:tbl><w:tblPr><w:tblW w:w="4000" w:type="dxa"/><w:tblBorders>' \
    '<w:top w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/></w:tblBorders></w:tblPr>' \
    '<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>' \
    '<w:tr>' + cell(run('Name')) + cell(run('Role')) + '</w:tr>' \
    '<w:tr>' + cell('<w:bookmarkStart w:id="5" w:name="tblPeople" w:colFirst="0" w:colLast="1"/>', run('n')) + \
    cell(run('r'), '<w:bookmarkEnd w:id="5"/>') + '</w:tr></w:tbl>' + \
    para(run('Empty table:')) + \
    '<w:tbl><w:tblGrid><w:gridCol w:w="2000"/></w:tblGrid><w:tr>' + \
    cell('<w:bookmarkStart w:id="7" w:name="tblNone" w:colFirst="0" w:colLast="0"/>', run('x'), '<w:bookmarkEnd w:id="7"/>') + \
    '</w:tr></w:tbl>' + \
    para(mark(8, 'PhotoXml', 'keep')) + para(mark(9, 'txtEmpty', 'e')) + para(mark(11, 'AddU', '')) + \
    para(mark(6, 'PhotoDesc', 'Photo 1')) + \
    '<w:sectPr><w:headerReference w:type="default" r:id="rId7"/></w:sectPr></w:body></w:document>'

HEADER = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:hdr %s>''' % W + para(mark(10, 'IncidentSecurityClassHeader', 'txtClass')) + '</w:hdr>'


REQUEST = ('<Ostrim><ImageList><Image><ImageFilepathIn>Image_ImageFilepathIn</ImageFilepathIn>'
           '<ImageFilepathOut>Image_ImageFilepathOut</ImageFilepathOut><TargetWidth>Image_TargetWidth</TargetWidth>'
           '<TargetHeight>Image_TargetHeight</TargetHeight><ScaleStrategy>Resize</ScaleStrategy>'
           '<Frame><Location>Top</Location><BkgndColor>Frame_BkgndColor</BkgndColor><SizePct>TopFrame_SizePct</SizePct>'
           '<Text>Frame_Text</Text></Frame></Image></ImageList></Ostrim>')

WPS = 'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' \
      'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
      'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" ' \
      'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" ' \
      'xmlns:v="urn:schemas-microsoft-com:vml" mc:Ignorable="wps"'


def escape(t):
    return t.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


# A floating text box named Photo, 72 pt from the margin, 288 x 216 pt, with a VML fallback.
SHAPE = '<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing>' \
    '<wp:anchor distT="0" distB="0" distL="0" distR="0" simplePos="0" relativeHeight="251659264" behindDoc="0" ' \
    'locked="0" layoutInCell="1" allowOverlap="1"><wp:simplePos x="0" y="0"/>' \
    '<wp:positionH relativeFrom="margin"><wp:posOffset>914400</wp:posOffset></wp:positionH>' \
    '<wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>' \
    '<wp:extent cx="3657600" cy="2743200"/><wp:effectExtent l="0" t="0" r="0" b="0"/><wp:wrapNone/>' \
    '<wp:docPr id="1" name="Photo"/><wp:cNvGraphicFramePr/>' \
    '<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">' \
    '<wps:wsp><wps:cNvSpPr txBox="1"/><wps:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="3657600" cy="2743200"/>' \
    '</a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></wps:spPr><wps:txbx><w:txbxContent>' + \
    para(run(escape(REQUEST))) + '</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic>' \
    '</wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect style="width:288pt;height:216pt">' \
    '<v:textbox><w:txbxContent>' + para(run('fallback')) + '</w:txbxContent></v:textbox></v:rect></w:pict>' \
    '</mc:Fallback></mc:AlternateContent></w:r>'

PHOTO_DOC = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s %s><w:body>' % (W, WPS) + \
    '<w:p><w:pPr><w:pStyle w:val="PhotoHeading"/></w:pPr>' + mark(1, 'PhotoTitle', 'Title') + '</w:p>' + \
    para(mark(2, 'Photo', ''), SHAPE) + \
    '<w:p><w:pPr><w:spacing w:before="4800"/></w:pPr>' + mark(3, 'PhotoNarrative', 'Narrative') + '</w:p>' + \
    '<w:sectPr/></w:body></w:document>'

STYLES = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles %s>' \
    '<w:style w:type="paragraph" w:styleId="PhotoHeading"><w:name w:val="Photo Heading"/>' \
    '<w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style></w:styles>' % W

def shape(name, left, top, width, height, text):
    return SHAPE.replace('name="Photo"', 'name="%s"' % name).replace(
        '<wp:posOffset>914400</wp:posOffset>', '<wp:posOffset>%d</wp:posOffset>' % (left * 12700)).replace(
        '<wp:posOffset>0</wp:posOffset>', '<wp:posOffset>%d</wp:posOffset>' % (top * 12700)).replace(
        '3657600', str(width * 12700)).replace('2743200', str(height * 12700)).replace(escape(REQUEST), escape(text))


DRAWING_DOC = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s %s><w:body>' % (W, WPS) + \
    para(mark(1, 'SinglePage', ''), run('Diagram page')) + \
    para(mark(2, 'dgmMain', ''), shape('dgmMain', 72, 36, 400, 400, REQUEST.replace('Resize', 'Crop'))) + \
    '<w:sectPr/></w:body></w:document>'

PHOTO_RELS = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>'''


def write(path, parts):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(name, data)


def main(folder):
    good = [('[Content_Types].xml', CT), ('_rels/.rels', RELS), ('word/document.xml', DOC),
            ('word/_rels/document.xml.rels', DOC_RELS), ('word/header1.xml', HEADER)]
    write(folder + '/fill.docx', good)
    write(folder + '/photo.docx', [
        ('[Content_Types].xml', CT.replace('<Override PartName="/word/header1.xml"', '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/><Override PartName="/word/unused.xml"')),
        ('_rels/.rels', RELS), ('word/document.xml', PHOTO_DOC), ('word/_rels/document.xml.rels', PHOTO_RELS),
        ('word/styles.xml', STYLES)])
    write(folder + '/drawing.docx', [
        ('[Content_Types].xml', CT), ('_rels/.rels', RELS), ('word/document.xml', DRAWING_DOC)])
    # Hostile packages.
    write(folder + '/traversal.docx', good + [('../evil.txt', 'x')])
    write(folder + '/bomb.docx', good + [('word/media/zero.bin', '\0' * (64 << 20))])
    write(folder + '/no_types.docx', good[1:])
    write(folder + '/not_word.docx', [('[Content_Types].xml', CT.replace('wordprocessingml.document.main', 'presentationml.presentation.main'))] + good[1:])


if __name__ == '__main__':
    main(sys.argv[1])
