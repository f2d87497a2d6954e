#!/usr/bin/python3
"""Reads a spreadsheet with an independent reader and prints what it sees as JSON.

    le_planilha.py ARQUIVO [--linhas 0,1,-1] [--rapido]

.xlsx through openpyxl, .xls through xlrd. For each sheet: name, row and column
counts, column widths (characters) and, for the rows asked (all by default; negative
counts from the end), each cell as [kind, value, number format, bold] with kind one
of "vazio", "texto", "numero", "data" (value as ISO text, rounded to milliseconds).
--rapido reads .xlsx in read-only mode (no widths)."""
import datetime
import json
import sys


def iso(d):
    if isinstance(d, datetime.time):
        d = datetime.datetime.combine(datetime.date(1899, 12, 30), d)
    ms = round(d.microsecond / 1000)
    d = d.replace(microsecond=0) + datetime.timedelta(milliseconds=ms)
    return d.isoformat(timespec="milliseconds")


def escolhidas(pedidas, total):
    if pedidas is None:
        return list(range(total))
    return sorted({p if p >= 0 else total + p for p in pedidas if -total <= p < total})


def le_xls(arquivo, pedidas):
    import xlrd
    book = xlrd.open_workbook(arquivo, formatting_info=True)
    abas = []
    for sh in book.sheets():
        larguras = [sh.colinfo_map[c].width / 256 if c in sh.colinfo_map else None for c in range(sh.ncols)]
        celulas = {}
        for r in escolhidas(pedidas, sh.nrows):
            linha = []
            for c in range(sh.ncols):
                cel = sh.cell(r, c)
                xf = book.xf_list[cel.xf_index]
                formato = book.format_map[xf.format_key].format_str
                negrito = bool(book.font_list[xf.font_index].bold)
                if cel.ctype == xlrd.XL_CELL_TEXT:
                    linha.append(["texto", cel.value, formato, negrito])
                elif cel.ctype == xlrd.XL_CELL_NUMBER:
                    linha.append(["numero", cel.value, formato, negrito])
                elif cel.ctype == xlrd.XL_CELL_DATE:
                    valor = xlrd.xldate.xldate_as_datetime(cel.value, book.datemode)
                    linha.append(["data", iso(valor), formato, negrito])
                elif cel.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    linha.append(["vazio", None, formato, negrito])
                else:
                    linha.append(["outro", repr(cel.value), formato, negrito])
            celulas[str(r)] = linha
        abas.append({"nome": sh.name, "linhas": sh.nrows, "colunas": sh.ncols,
                     "larguras": larguras, "celulas": celulas})
    return abas


def celula_xlsx(cel):
    valor = cel.value
    formato = cel.number_format
    negrito = bool(cel.font.b) if cel.font is not None else False
    if valor is None:
        return ["vazio", None, formato, negrito]
    if isinstance(valor, (datetime.datetime, datetime.date, datetime.time)):
        return ["data", iso(valor), formato, negrito]
    if isinstance(valor, bool):
        return ["outro", repr(valor), formato, negrito]
    if isinstance(valor, (int, float)):
        return ["numero", float(valor), formato, negrito]
    if isinstance(valor, str):
        return ["texto", valor, formato, negrito]
    return ["outro", repr(valor), formato, negrito]


def le_xlsx(arquivo, pedidas, rapido):
    import openpyxl
    from openpyxl.utils import get_column_letter
    wb = openpyxl.load_workbook(arquivo, read_only=rapido, data_only=True)
    abas = []
    for ws in wb.worksheets:
        linhas = []
        for linha in ws.iter_rows():
            linhas.append(linha)
        total = len(linhas)
        colunas = max((len(l) for l in linhas), default=0)
        larguras = None
        if not rapido:
            larguras = [ws.column_dimensions[get_column_letter(c + 1)].width for c in range(colunas)]
        celulas = {}
        for r in escolhidas(pedidas, total):
            celulas[str(r)] = [celula_xlsx(c) for c in linhas[r]]
        abas.append({"nome": ws.title, "linhas": total, "colunas": colunas,
                     "larguras": larguras, "celulas": celulas})
    return abas


def main():
    args = sys.argv[1:]
    arquivo = args[0]
    pedidas = None
    if "--linhas" in args:
        pedidas = [int(x) for x in args[args.index("--linhas") + 1].split(",")]
    rapido = "--rapido" in args
    if arquivo.lower().endswith(".xlsx"):
        abas = le_xlsx(arquivo, pedidas, rapido)
    else:
        abas = le_xls(arquivo, pedidas)
    json.dump({"abas": abas}, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
