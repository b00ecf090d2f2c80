#!/usr/bin/python3
# What khard, a client of its own, reads from a folder of cards, as JSON lines: a contact a line,
# the fields the book holds, so a test can compare them with the records without our own reader.
# Usage: khard_view.py KHARD-CONFIG
import ast
import json
import subprocess
import sys

fields = "uid,formatted_name,organisations,phone_numbers,emails,post_addresses,notes"
listing = subprocess.run(["khard", "-c", sys.argv[1], "list", "-p", "-F", fields],
                         check=True, capture_output=True, text=True).stdout
for line in listing.splitlines():
    if not line.strip():
        continue
    uid, name, orgs, phones, emails, addresses, notes = line.split("\t")
    orgs = ast.literal_eval(orgs) if orgs else []
    phones = ast.literal_eval(phones) if phones else {}
    emails = ast.literal_eval(emails) if emails else {}
    addresses = ast.literal_eval(addresses) if addresses else {}
    notes = ast.literal_eval(notes) if notes else []
    streets = [a["street"] for kind in addresses.values() for a in kind]
    by = {"phone": [], "work": [], "fax": []}
    for kind, numbers in phones.items():
        kind = kind.upper()
        by["fax" if "FAX" in kind else "work" if "WORK" in kind else "phone"] += numbers
    print(json.dumps({
        "uid": uid,
        "name": name,
        "company": orgs[0][0] if orgs else "",
        "phone": ",".join(by["phone"]),
        "work": ",".join(by["work"]),
        "fax": ",".join(by["fax"]),
        "email": ",".join(e for kind in emails.values() for e in kind),
        "street": ",".join(streets),
        "note": "\n".join(notes),
    }, sort_keys=True, separators=(",", ":")))
