#!/usr/bin/env bash
# Starts Debian's CUPS with a PDF queue, "VantorelPDF", for the real-print test, keeping each
# job's spooled file so the test can read back what the program sent. Needs root.
# Prints the queue name on success.
set -euo pipefail

source "$(dirname "$0")/install-missing.sh"
install_missing cups printer-driver-cups-pdf poppler-utils

conf=/etc/cups/cupsd.conf
grep -q '^PreserveJobFiles Yes' "$conf" || echo 'PreserveJobFiles Yes' >>"$conf"

if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
    cupsd
    for _ in $(seq 100); do
        lpstat -r 2>/dev/null | grep -q 'is running' && break
        sleep 0.1
    done
fi
lpstat -r | grep -q 'is running' || { echo "cupsd did not start" >&2; exit 1; }

if ! lpstat -p VantorelPDF >/dev/null 2>&1; then
    lpadmin -p VantorelPDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
fi
cupsenable VantorelPDF
cupsaccept VantorelPDF
echo VantorelPDF
