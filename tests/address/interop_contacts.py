"""Our contacts export read by Python's vobject and csv modules, and cards that vobject writes
read by our import: every field where it belongs; and a card of vobject's through our import and
export, its name edited, read back by vobject with every other property as it was.
Usage: interop_contacts.py CONTACTS_TOOL"""
import atexit
import base64
import csv
import json
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import vobject
except ImportError:
    sys.exit("python3-vobject is missing (setup.sh test installs it)")

TOOL = sys.argv[1]
WORK = Path(tempfile.mkdtemp())
atexit.register(shutil.rmtree, WORK, ignore_errors=True)
HEADERS = ["Name", "Company", "Phone", "Work Phone", "Email", "Fax",
           "Address 1", "Address 2", "Address 3", "Address 4", "Address 5", "Memo"]
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


def random_text(rng, lines=False):
    alphabet = ("abcXYZ019 .-@+()'\"" ",;:\\" "éüßÆ€“”" "αβγΩ" "жЯю" "東京大阪" "한글" "😀🎉" "ﷺ")
    parts = []
    for _ in range(rng.randrange(0, 30)):
        if lines and rng.random() < 0.1:
            parts.append("\r\n")
        else:
            parts.append(rng.choice(alphabet))
    return "".join(parts)


def our_records():
    fixed = [
        ["Ann Smith", "Acme, Inc; Ltd", "555-1234", "+44 20 7946 0958 ext. 2", "ann@example.org", "555-0000",
         "12 High Street", "Flat 3", "", "Springfield", "", "Line one\r\nLine two, with comma; semi \\ back"],
        ["Ζωή Παπαδοπούλου", "", "", "", "", "", "", "", "", "", "", ""],
        ["王小明", "北京大学", "+86 10 1234 5678", "", "xm@例え.jp", "", "海淀区", "", "", "", "", "一行目\r\n二行目"],
        ["A name long enough that its line must be folded more than once: " + "é" * 80, "", "", "", "", "",
         "", "", "", "", "", "x" * 200],
        ["", "", "", "", "", "", "", "", "", "", "", ""],
    ]
    rng = random.Random(6350)
    rand = []
    for _ in range(60):
        rec = [random_text(rng) for _ in range(11)] + [random_text(rng, lines=True)]
        rand.append(rec)
    return fixed + rand


def tool(*args):
    return subprocess.run([TOOL, *args], check=True, capture_output=True).stdout


def params(line, name):
    return [v.lower() for v in line.params.get(name, [])]


def check_vobject_reads(records, kind):
    source = WORK / f"records-{kind}.json"
    source.write_text(json.dumps(records), encoding="utf-8")
    out = WORK / f"export-{kind}.vcf"
    tool("export", kind, str(source), str(out))
    raw = out.read_bytes()
    for n, line in enumerate(raw.split(b"\r\n")):
        if len(line) > 75:
            failures.append(f"{kind}: line {n + 1} is {len(line)} octets")
    cards = list(vobject.readComponents(raw.decode("utf-8")))
    check(f"{kind}: number of cards", len(cards), len(records))
    for i, (card, rec) in enumerate(zip(cards, records)):
        where = f"{kind} card {i + 1}"
        check(f"{where} VERSION", card.version.value, "4.0" if kind == "vcard4" else "3.0")
        check(f"{where} FN", card.fn.value, rec[0].replace("\r\n", "\n"))
        org = [c.value for c in card.contents.get("org", [])]
        check(f"{where} ORG", org, [[rec[1]]] if rec[1] else [])
        tels = {}
        for t in card.contents.get("tel", []):
            types = params(t, "TYPE")
            kind_of = "fax" if "fax" in types else "work" if "work" in types else "home"
            tels[kind_of] = t.value
        expected_tels = {k: v for k, v in (("home", rec[2]), ("work", rec[3]), ("fax", rec[5])) if v}
        check(f"{where} TEL", tels, expected_tels)
        emails = [e.value for e in card.contents.get("email", [])]
        check(f"{where} EMAIL", emails, [rec[4]] if rec[4] else [])
        lines = rec[6:11]
        while lines and not lines[-1]:
            lines.pop()
        adrs = card.contents.get("adr", [])
        check(f"{where} ADR street", [a.value.street for a in adrs], ["\n".join(lines)] if lines else [])
        notes = [n.value for n in card.contents.get("note", [])]
        check(f"{where} NOTE", notes, [rec[11].replace("\r\n", "\n")] if rec[11] else [])


def check_csv_reads(records):
    source = WORK / "records-csv.json"
    source.write_text(json.dumps(records), encoding="utf-8")
    out = WORK / "export.csv"
    tool("export", "csv", str(source), str(out))
    with open(out, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    check("csv header", rows[0], HEADERS)
    check("csv rows", len(rows) - 1, len(records))
    for i, (row, rec) in enumerate(zip(rows[1:], records)):
        check(f"csv row {i + 1}", row, rec)


def check_we_read_vobject():
    cards = []
    c = vobject.vCard()
    c.add("fn").value = "Σωκράτης Παπαδόπουλος-Ηλιόπουλος, Jr."
    c.add("n").value = vobject.vcard.Name(family="Παπαδόπουλος-Ηλιόπουλος", given="Σωκράτης", suffix="Jr.")
    c.add("org").value = ["Ακρόπολη; Υπηρεσίες, Α.Ε."]
    for value, types in (("+30 210 1234567", ["HOME", "VOICE"]), ("+30 697 1234567", ["CELL"]),
                         ("+30 210 7654321", ["WORK", "VOICE"]), ("+30 210 7654322", ["WORK", "FAX"])):
        t = c.add("tel")
        t.value = value
        t.type_paramlist = types
    for value in ("sokratis@example.gr", "s.p@work.example.gr"):
        e = c.add("email")
        e.value = value
        e.type_param = "INTERNET"
    a = c.add("adr")
    a.value = vobject.vcard.Address(street="Οδός Αθηνάς 12", city="Αθήνα", region="Αττική", code="105 51",
                                    country="Ελλάδα")
    c.add("note").value = ("Met at the conference; talked about boats, nets, and the weather.\n"
                           "Second line of a long note that vobject has to fold: " + "ω" * 60)
    c.add("url").value = "https://example.gr/~sokratis"
    c.add("bday").value = "1970-04-01"
    cards.append(c)

    d = vobject.vCard()
    d.add("fn").value = "山田 太郎"
    d.add("tel").value = "03-1234-5678"
    cards.append(d)

    path = WORK / "vobject.vcf"
    path.write_bytes("".join(card.serialize() for card in cards).encode("utf-8"))
    if b"\r\n " not in path.read_bytes():
        failures.append("vobject wrote no folded line: the test lost its folding case")
    result = json.loads(tool("import", str(path)))
    check("vobject cards: error", result["error"], "")
    recs = result["records"]
    check("vobject cards: number", len(recs), 2)
    if len(recs) != 2:
        return
    r = recs[0]
    check("vobject Name", r[0], "Σωκράτης Παπαδόπουλος-Ηλιόπουλος, Jr.")
    check("vobject Company", r[1], "Ακρόπολη; Υπηρεσίες, Α.Ε.")
    check("vobject Phone", r[2], "+30 210 1234567")
    check("vobject Work Phone", r[3], "+30 210 7654321")
    check("vobject Email", r[4], "sokratis@example.gr")
    check("vobject Fax", r[5], "+30 210 7654322")
    check("vobject address lines", r[6:11], ["Οδός Αθηνάς 12", "Αθήνα, Αττική 105 51", "Ελλάδα", "", ""])
    memo = r[11].split("\r\n")
    check("vobject memo: the note first", memo[:2],
          ["Met at the conference; talked about boats, nets, and the weather.",
           "Second line of a long note that vobject has to fold: " + "ω" * 60])
    for line in ("Phone (cell): +30 697 1234567", "Email: s.p@work.example.gr",
                 "Web: https://example.gr/~sokratis", "Birthday: 1970-04-01"):
        if line not in memo:
            failures.append(f"vobject memo lacks {line!r}: {memo!r}")
    check("vobject second card", recs[1], ["山田 太郎", "", "03-1234-5678"] + [""] * 9)

    # vobject reads back what we made of its cards, the way we write them.
    source = WORK / "again.json"
    source.write_text(json.dumps(recs), encoding="utf-8")
    again = WORK / "again.vcf"
    tool("export", "vcard4", str(source), str(again))
    back = json.loads(tool("import", str(again)))
    check("vobject cards through our export", back["records"], recs)


def properties(card, leave_out=()):
    """(name, params, value) of every property but those left out, in a comparable form."""
    out = []
    for name, lines in card.contents.items():
        if name in leave_out:
            continue
        for line in lines:
            params = tuple(sorted((k, tuple(v)) for k, v in line.params.items()))
            out.append((name, params, str(line.value) if not isinstance(line.value, bytes) else line.value))
    return sorted(out, key=repr)


def check_what_has_no_field_comes_back():
    c = vobject.vCard()
    c.add("fn").value = "Ann Smith"
    c.add("n").value = vobject.vcard.Name(family="Smith", given="Ann")
    c.add("uid").value = "ann-1@example.org"
    for value, types in (("+44 7700 900123", ["CELL"]), ("+44 20 7946 0000", ["HOME"]), ("+44 20 7946 0001", ["WORK"])):
        t = c.add("tel")
        t.value = value
        t.type_paramlist = types
    for value in ("ann@example.org", "ann.smith@work.example"):
        c.add("email").value = value
    c.add("bday").value = "1980-05-01"
    c.add("url").value = "https://ann.example/~ann"
    p = c.add("photo")
    p.value = bytes(range(256)) * 4
    p.encoding_param = "b"
    p.type_param = "JPEG"
    c.add("x-custom").value = "kept; as it was"
    c.add("note").value = "A note, over\ntwo lines"
    source = WORK / "lossless.vcf"
    source.write_bytes(c.serialize().encode("utf-8"))
    for kind in ("vcard3", "vcard4"):
        out = WORK / f"lossless-{kind}.vcf"
        tool("roundtrip", kind, str(source), str(out), "0=Ann Jones")
        back = list(vobject.readComponents(out.read_bytes().decode("utf-8")))
        check(f"lossless {kind}: cards", len(back), 1)
        if not back:
            continue
        check(f"lossless {kind}: FN", back[0].fn.value, "Ann Jones")
        check(f"lossless {kind}: N", (back[0].n.value.family, back[0].n.value.given), ("Jones", "Ann"))
        if kind == "vcard3":
            check(f"lossless {kind}: all else", properties(back[0], ("fn", "n", "version")),
                  properties(c, ("fn", "n", "version")))
        else:
            # 4.0 gives the photo as a data: URI, which vobject (a 3.0 reader) cuts at its comma:
            # that line is read from the file. Every other property is as vobject wrote it.
            check(f"lossless {kind}: all else", properties(back[0], ("fn", "n", "version", "photo")),
                  properties(c, ("fn", "n", "version", "photo")))
            unfolded = out.read_bytes().decode("utf-8").replace("\r\n ", "").split("\r\n")
            check(f"lossless {kind}: photo", [line for line in unfolded if line.startswith("PHOTO")],
                  ["PHOTO:data:image/jpeg;base64," + base64.b64encode(p.value).decode()])


def check_edited_line_keeps_its_parameters():
    """A line made anew for its field's edit keeps what vobject gave its parameters."""
    c = vobject.vCard()
    c.add("fn").value = "Ann Smith"
    c.add("n").value = vobject.vcard.Name(family="Smith", given="Ann")
    c.add("uid").value = "ann-2@example.org"
    e = c.add("email")
    e.value = "ann@acme.example"
    e.type_paramlist = ["WORK", "INTERNET"]
    e.params["X-LABEL"] = ["Sales, EMEA: Ann"]
    source = WORK / "params.vcf"
    source.write_bytes(c.serialize().encode("utf-8"))
    for kind in ("vcard3", "vcard4"):
        out = WORK / f"params-{kind}.vcf"
        tool("roundtrip", kind, str(source), str(out), "4=ann@new.example")
        back = vobject.readOne(out.read_bytes().decode("utf-8"))
        check(f"edited email {kind}: value", back.email.value, "ann@new.example")
        check(f"edited email {kind}: parameters", back.email.params, e.params)


records = our_records()
check_vobject_reads(records, "vcard4")
check_vobject_reads(records, "vcard3")
check_csv_reads(records)
check_we_read_vobject()
check_what_has_no_field_comes_back()
check_edited_line_keeps_its_parameters()
if failures:
    print("\n".join(failures[:40]))
    print(f"{len(failures)} mismatches")
    sys.exit(1)
print(f"vobject and csv agree on {len(records)} records each way")
