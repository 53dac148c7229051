#!/usr/bin/env python3
"""Writes import.fods, the source of the workbooks that the import tests read:
sheets laid out like the demo's balance sheet and income statement, then has
LibreOffice convert it to import.xls and import.xlsx (see README.md). Run
once by hand; the tests use the files it left, never LibreOffice."""
import sys

from makefixtures import COVERED, EMPTY, num, row, text, write_and_convert


def table(name, columns, rows):
    return (f'<table:table table:name="{name}" table:style-name="ta1">\n' + "".join(columns) + "\n" +
            "".join(rows) + "</table:table>\n")


COL = '<table:table-column table:style-name="coNormal"/>'
HIDDEN_COL = '<table:table-column table:style-name="coNormal" table:visibility="collapse"/>'
HIDDEN_ROW = ' table:visibility="collapse"'


def main():
    body = []
    # Read with line numbers and the blank rule: codes in the first column,
    # captions indented with blanks, an empty amount before a filled one.
    body.append(table("BAL, актив", [COL] * 4, [
        row([text("  Актив", None, ' table:number-columns-spanned="3" table:number-rows-spanned="1"'), COVERED, COVERED]),
        row([text("010"), text("  Основные средства"), num("1500"), num("1400")]),
        row([text("020"), text("  Запасы"), num("0"), num("300")]),
        row([EMPTY]),
        row([text("040"), text("  Денежные средства"), EMPTY, num("50")]),
    ]))
    # Read by position with the colour rule: the values in red, a black
    # caption merged over the row, a hidden column of remarks, a value merged
    # across the hidden column, white text on white.
    body.append(table("PNL, отчет", [COL, COL, HIDDEN_COL, COL, COL], [
        row([EMPTY]),
        row([text("Отчет о финансовых результатах", "bold", ' table:number-columns-spanned="5" table:number-rows-spanned="1"'),
             COVERED, COVERED, COVERED, COVERED]),
        row([text("Выручка"), text("110"), num("77", "red"), num("5000", "red"), num("4000", "red")]),
        row([text("Себестоимость продаж"), text("120"), num("3000", "red", ' table:number-columns-spanned="2" table:number-rows-spanned="1"'),
             COVERED, num("2500", "red")]),
        row([text("скрытая"), text("125"), num("1", "red"), num("1", "red"), num("1", "red")], HIDDEN_ROW),
        row([text("Валовая прибыль"), text("130"), EMPTY, num("2000", "red"), text("нет", "white")]),
    ]))
    # The second sheet of the balance sheet comes after another model's.
    body.append(table("BAL, пассив", [COL] * 4, [
        row([text("060"), text("  Собственный капитал"), num("1000"), num("900")]),
        row([text("070"), text("  скрыто"), num("5"), num("5")], HIDDEN_ROW),
        row([text("080"), text("  Краткосрочные обязательства"), num("2000"), num("1800")]),
    ]))
    body.append(table("Заметки, прочее", [COL], [row([text("нет такой модели")])]))
    write_and_convert("import", body)


if __name__ == "__main__":
    sys.exit(main())
