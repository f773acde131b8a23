#!/usr/bin/env bash
# Prints a sample transaction log of $1 operations as the terminal program writes it:
# Windows-1251, CR LF. The demo and the screenshots show it in Velcor's log window.
set -euo pipefail
awk -v n="${1:?number of operations}" 'BEGIN { for (i = 1; i <= n; i++)
  printf "2026-12-12 %02d:%02d:%02d  Операция %d: оплата %d.00 RUB, карта ****%04d, %s\r\n",
    int(i / 3600) % 24, int(i / 60) % 60, i % 60, i, (i * 37) % 5000 + 10, (i * 7919) % 10000,
    (i % 17 == 0) ? "отказ, код 05" : "одобрено, код 00" }' | iconv -f UTF-8 -t CP1251
