#!/usr/bin/python3
"""Writes the workbook fixtures of tests/data/reader with real spreadsheet writers.

openpyxl.xlsx   openpyxl: header row, shared strings, a text "1,5", a thousands-point text,
                a date, a hole, a second sheet that must not be read
pandas.xlsx     pandas.DataFrame.to_excel (openpyxl engine), header and index columns
one_column.xlsx a single numeric column (a worksheet may give one column)
names.xlsx      a column of sample names beside the numbers: no row is all numbers
legacy.xls      xlwt (BIFF8): the same kinds of cells as openpyxl.xlsx
relative.xlsx   written by hand the way LibreOffice and Excel lay a package out: relative
                relationship targets, a chart sheet before the first worksheet, inline and
                rich-text strings, cells without references, styled empty cells, a custom
                date format, namespace prefixes on the worksheet elements

Run: /usr/bin/python3 tools/refgen/make_workbooks.py [OUT_DIR]
"""
import datetime
import os
import sys
import zipfile

import openpyxl
import pandas as pd
import xlwt

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "tests", "data", "reader")
os.makedirs(out, exist_ok=True)


def p(name):
    return os.path.join(out, name)


# ---- openpyxl ------------------------------------------------------------------------------
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Dados"
ws.append(["Tempo (s)", "Sinal (V)", "Ref"])        # header: text, dropped
ws.append([0.0, 1.25, 10])
ws.append([0.1, 0.1 + 0.2, 11])                      # 0.30000000000000004 must survive
ws.append(["1,5", 2.5e-7, 12])                        # text with a decimal comma -> 1.5
ws.append(["2.750,5", 3.0, 13])                       # thousands point + comma: dropped
ws.append([datetime.date(2024, 3, 1), 4.0, 14])       # a date: dropped
ws.append([0.4, None, 15])                            # a hole: dropped
ws.append([])                                         # empty row
ws.append([-1e300, 123456789.123456789, 16])
ws.append([True, 1.0, 17])                            # a boolean: dropped
other = wb.create_sheet("Outra")
other.append([99.0, 98.0, 97.0])
wb.save(p("openpyxl.xlsx"))

# ---- pandas --------------------------------------------------------------------------------
df = pd.DataFrame({"x": [1.0, 2.0, 3.0, 4.0], "y": [0.5, -0.25, 1e-12, 7.0]})
df.to_excel(p("pandas.xlsx"), index=True)           # index column 0..3, header row dropped

wb = openpyxl.Workbook()
ws = wb.active
for v in [3.5, 1.5, 2.5]:
    ws.append([v])
wb.save(p("one_column.xlsx"))

wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Amostra", "Conc."])
for name, c in [("A1", 0.1), ("B2", 0.2), ("C3", 0.3)]:
    ws.append([name, c])
wb.save(p("names.xlsx"))

# ---- xlwt (.xls) ---------------------------------------------------------------------------
book = xlwt.Workbook()
sh = book.add_sheet("Dados")
date_style = xlwt.easyxf(num_format_str="DD/MM/YYYY")
rows = [
    ["Tempo", "Sinal"],
    [0.0, 1.25],
    [0.1, 0.30000000000000004],
    ["1,5", 2.5e-7],
    ["2.750,5", 3.0],
    [None, 4.0],
    [42, -7.5],
]
for r, row in enumerate(rows):
    for c, v in enumerate(row):
        if v is not None:
            sh.write(r, c, v)
sh.write(len(rows), 0, datetime.date(2024, 3, 1), date_style)
sh.write(len(rows), 1, 9.0)
sh2 = book.add_sheet("Outra")
sh2.write(0, 0, 99.0)
sh2.write(0, 1, 98.0)
book.save(p("legacy.xls"))

# ---- hand-made package with relative targets ------------------------------------------------
CT = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/worksheets/sheet9.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/chartsheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets>
<sheet name="Gráfico" sheetId="3" rel:id="rId7"/>
<sheet name="Medidas" sheetId="1" rel:id="rId2"/>
<sheet name="Outra" sheetId="2" rel:id="rId3"/>
</sheets>
</workbook>"""
WB_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet9.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="./worksheets/../worksheets/sheet2.xml"/>
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>"""
SST = """<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>Comprimento</t></si>
<si><r><rPr><b/></rPr><t>0</t></r><r><t>,75</t></r><rPh sb="0" eb="1"><t>9</t></rPh></si>
<si><t xml:space="preserve"> 12,5 </t></si>
</sst>"""
STYLES = """<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="0.000"/><numFmt numFmtId="165" formatCode="dd/mm/yyyy\\ hh:mm"/></numFmts>
<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="14"/></cellXfs>
</styleSheet>"""
# Columns A and C hold the data; B is styled but empty everywhere (not a used column).
SHEET = """<?xml version="1.0" encoding="UTF-8"?>
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<x:dimension ref="A1:C9"/>
<x:sheetData>
<x:row r="1" spans="1:3"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="B1" s="1"/><x:c r="C1" t="inlineStr"><x:is><x:t>Intensidade</x:t></x:is></x:c></x:row>
<x:row r="2"><x:c r="A2" s="1"><x:v>400.5</x:v></x:c><x:c r="C2"><x:v>1.5E-3</x:v></x:c></x:row>
<x:row r="4"><x:c r="A4" t="s"><x:v>1</x:v></x:c><x:c r="C4" t="inlineStr"><x:is><x:r><x:t>2</x:t></x:r><x:r><x:t>,25</x:t></x:r></x:is></x:c></x:row>
<x:row><x:c><x:v>401</x:v></x:c><x:c s="1"/><x:c t="s"><x:v>2</x:v></x:c></x:row>
<x:row r="7"><x:c r="A7" s="2"><x:v>45000.5</x:v></x:c><x:c r="C7"><x:v>3</x:v></x:c></x:row>
<x:row r="8"><x:c r="A8" s="3"><x:v>45001</x:v></x:c><x:c r="C8"><x:v>4</x:v></x:c></x:row>
<x:row r="9"><x:c r="A9" t="str"><x:f>A2*2</x:f><x:v>801</x:v></x:c><x:c r="C9" t="e"><x:v>#DIV/0!</x:v></x:c></x:row>
<x:row r="10"><x:c r="A10" t="str"><x:f>A2*2</x:f><x:v>801</x:v></x:c><x:c r="C10" t="n"><x:f>C2*2</x:f><x:v>0.003</x:v></x:c></x:row>
</x:sheetData>
</x:worksheet>"""
OTHER = """<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1"><v>99</v></c><c r="B1"><v>98</v></c></row></sheetData></worksheet>"""
CHART = """<?xml version="1.0" encoding="UTF-8"?>
<chartsheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>"""
with zipfile.ZipFile(p("relative.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", CT)
    z.writestr("_rels/.rels", ROOT_RELS)
    z.writestr("xl/workbook.xml", WORKBOOK)
    z.writestr("xl/_rels/workbook.xml.rels", WB_RELS)
    z.writestr("xl/sharedStrings.xml", SST)
    z.writestr("xl/styles.xml", STYLES)
    z.writestr("xl/worksheets/sheet2.xml", SHEET)
    z.writestr("xl/worksheets/sheet9.xml", OTHER)
    z.writestr("xl/chartsheets/sheet1.xml", CHART)

# A zip that is no workbook, and a truncated .xls.
with zipfile.ZipFile(p("not_a_workbook.xlsx"), "w") as z:
    z.writestr("readme.txt", "1 2\n3 4\n")
with open(p("legacy.xls"), "rb") as f:
    head = f.read()
with open(p("truncated.xls"), "wb") as f:
    f.write(head[:len(head) // 3])
print("written to", os.path.abspath(out))
