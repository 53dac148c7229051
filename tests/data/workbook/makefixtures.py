#!/usr/bin/env python3
"""Writes forms.fods, the source of the workbook fixtures, then has LibreOffice
convert it to forms.xls and forms.xlsx (see README.md). Run once by hand;
the tests use the files it left, never LibreOffice."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="coWide" style:family="table-column"><style:table-column-properties style:column-width="5cm"/></style:style>
  <style:style style:name="coNormal" style:family="table-column"><style:table-column-properties style:column-width="2.258cm"/></style:style>
  <style:style style:name="coDate" style:family="table-column"><style:table-column-properties style:column-width="2.5cm"/></style:style>
  <style:style style:name="roNormal" style:family="table-row"><style:table-row-properties style:row-height="0.452cm"/></style:style>
  <style:style style:name="roTall" style:family="table-row"><style:table-row-properties style:row-height="1cm" style:use-optimal-row-height="false"/></style:style>
  <number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
  <number:date-style style:name="D1"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
  <style:style style:name="bold" style:family="table-cell"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="red" style:family="table-cell" style:data-style-name="N2">
   <style:table-cell-properties fo:background-color="#ffffff" style:cell-protect="none"/>
   <style:text-properties fo:color="#ff0000"/>
  </style:style>
  <style:style style:name="date" style:family="table-cell" style:data-style-name="D1"/>
  <style:style style:name="yellow" style:family="table-cell"><style:table-cell-properties fo:background-color="#ffff00"/><style:text-properties fo:color="#000000"/></style:style>
  <style:style style:name="white" style:family="table-cell"><style:table-cell-properties fo:background-color="#ffffff"/><style:text-properties fo:color="#ffffff"/></style:style>
  <style:style style:name="ta1" style:family="table"><style:table-properties table:display="true"/></style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
"""

TAIL = """ </office:spreadsheet></office:body>
</office:document>
"""


def text(value, style=None, extra=""):
    s = f' table:style-name="{style}"' if style else ""
    return f'<table:table-cell office:value-type="string"{s}{extra}><text:p>{value}</text:p></table:table-cell>'


def num(value, style=None, extra=""):
    s = f' table:style-name="{style}"' if style else ""
    return f'<table:table-cell office:value-type="float" office:value="{value}"{s}{extra}><text:p>{value}</text:p></table:table-cell>'


EMPTY = "<table:table-cell/>"
COVERED = "<table:covered-table-cell/>"


def row(cells, extra=""):
    return f"<table:table-row{extra}>" + "".join(cells) + "</table:table-row>\n"


def main():
    body = []
    # A form-like sheet: merges (one across a hidden column), a hidden row and
    # column, colours, an unlocked cell on a protected sheet, a date, a zero.
    body.append('<table:table table:name="Баланс, прим" table:style-name="ta1" table:protected="true">\n')
    body.append('<table:table-column table:style-name="coWide"/>')
    body.append('<table:table-column table:style-name="coNormal"/>')
    body.append('<table:table-column table:style-name="coNormal" table:visibility="collapse"/>')
    body.append('<table:table-column table:style-name="coNormal"/>')
    body.append('<table:table-column table:style-name="coDate"/>\n')
    body.append(row([text("Показатель", "bold", ' table:number-columns-spanned="3" table:number-rows-spanned="1"'),
                     COVERED, COVERED, text("Сумма"), text("Дата")], ' table:style-name="roTall"'))
    body.append(row([text("Выручка"), num("1234.5", "red"), text("скрыто"), num("0"),
                     '<table:table-cell office:value-type="date" office:date-value="2024-03-31" table:style-name="date"><text:p>31.03.2024</text:p></table:table-cell>']))
    body.append(row([text("скрытая строка"), num("5")], ' table:visibility="collapse"'))
    body.append(row([EMPTY]))
    body.append(row([text("Прочее"), num("42", "yellow", ' table:number-columns-spanned="3" table:number-rows-spanned="1"'),
                     COVERED, COVERED, text("  с пробелом")]))
    body.append(row(['<table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>',
                     num("-7.25"), EMPTY, text("white", "white")]))
    body.append("</table:table>\n")
    # Enough distinct Cyrillic strings that the shared strings run over
    # several records, split inside strings.
    body.append('<table:table table:name="Second" table:style-name="ta1">\n')
    for i in range(1, 701):
        body.append(row([text(f"Строка номер {i} — текст"), num(str(i))]))
    body.append("</table:table>\n")
    write_and_convert("forms", body)


def write_and_convert(name, body):
    """Writes name.fods of the tables in body, then name.xls and name.xlsx."""
    with open(os.path.join(HERE, name + ".fods"), "w", encoding="utf-8") as f:
        f.write(HEAD + "".join(body) + TAIL)
    for target in ("xls", "xlsx"):
        subprocess.run(["soffice", "--headless", "--convert-to", target, "--outdir", HERE,
                        os.path.join(HERE, name + ".fods")], check=True)


if __name__ == "__main__":
    sys.exit(main())
