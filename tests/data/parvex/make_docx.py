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


def write(path, parts):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(name, data)


def main(folder):
    good = [('[Content_Types].xml', CT), ('_rels/.rels', RELS), ('word/document.xml', DOC),
            ('word/_rels/document.xml.rels', DOC_RELS), ('word/header1.xml', HEADER)]
    write(folder + '/fill.docx', good)
    # Hostile packages.
    write(folder + '/traversal.docx', good + [('../evil.txt', 'x')])
    write(folder + '/bomb.docx', good + [('word/media/zero.bin', '\0' * (64 << 20))])
    write(folder + '/no_types.docx', good[1:])
    write(folder + '/not_word.docx', [('[Content_Types].xml', CT.replace('wordprocessingml.document.main', 'presentationml.presentation.main'))] + good[1:])


if __name__ == '__main__':
    main(sys.argv[1])
