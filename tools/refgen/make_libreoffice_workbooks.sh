#!/usr/bin/env bash
# Writes tests/data/reader/libreoffice.{xlsx,xls} with LibreOffice itself, so the reader is
# checked against the packages an office suite writes (not only those of openpyxl and xlwt).
# Needs Debian's libreoffice-calc-nogui.
set -euo pipefail
out=$(cd "$(dirname "$0")/../../tests/data/reader" && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
printf 'Tempo,Sinal,Ref\n0,1.25,10\n0.1,0.3,11\namostra,2,3\n1.5,2.5e-7,12\n42,-7.5,\n1e300,123456.5,16\n' > libreoffice.csv
soffice --headless --convert-to xlsx libreoffice.csv >/dev/null
soffice --headless --convert-to 'xls:MS Excel 97' libreoffice.csv >/dev/null
cp libreoffice.xlsx libreoffice.xls "$out/"
