// vCard 2.1, 3.0 and 4.0 in, 4.0 or 3.0 out.
//
// Our twelve fields as a card: FN the name (N follows from it for programs that want one), ORG
// the company, TEL home/voice, work/voice and fax, EMAIL, one ADR whose street component holds
// the five address lines joined by line breaks, NOTE the memo. Read back, that card gives the
// same twelve fields.
#include "Contacts.h"

#include <QStringDecoder>
#include <algorithm>
#include <map>
#include <optional>

namespace address::contacts {

namespace {

// ---------------------------------------------------------------- writing

QString escapeText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case ',': out += QStringLiteral("\\,"); break;
        case ';': out += QStringLiteral("\\;"); break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("\\n");
            break;
        case '\n': out += QStringLiteral("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

// One content line, folded so that no line is longer than 75 octets and no UTF-8 sequence is
// split.
void writeLine(QByteArray& out, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype from = 0;
    qsizetype room = 75;
    while (bytes.size() - from > room) {
        qsizetype cut = from + room;
        while (cut > from && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        out += bytes.mid(from, cut - from);
        out += "\r\n ";
        from = cut;
        room = 74;
    }
    out += bytes.mid(from);
    out += "\r\n";
}

} // namespace

QByteArray writeVCards(const QList<AddressRecord>& records, Format version)
{
    const bool v4 = version != Format::VCard3;
    QByteArray out;
    out.reserve(records.size() * 256);
    for (const AddressRecord& r : records) {
        writeLine(out, QStringLiteral("BEGIN:VCARD"));
        writeLine(out, v4 ? QStringLiteral("VERSION:4.0") : QStringLiteral("VERSION:3.0"));
        const QString name = r[AddressRecord::Name];
        writeLine(out, QStringLiteral("FN:") + escapeText(name));
        // Family name last: "Ann Smith" is Smith; Ann.
        const QString trimmed = name.simplified();
        const qsizetype space = trimmed.lastIndexOf(u' ');
        const QString family = space < 0 ? trimmed : trimmed.mid(space + 1);
        const QString given = space < 0 ? QString() : trimmed.left(space);
        writeLine(out, QStringLiteral("N:%1;%2;;;").arg(escapeText(family), escapeText(given)));
        if (const QString company = r[AddressRecord::Company]; !company.isEmpty())
            writeLine(out, QStringLiteral("ORG:") + escapeText(company));
        struct Tel {
            int field;
            const char* v4;
            const char* v3;
        };
        const Tel tels[] = {{AddressRecord::Phone, "TEL;TYPE=home,voice;VALUE=text:", "TEL;TYPE=HOME,VOICE:"},
                            {AddressRecord::WorkPhone, "TEL;TYPE=work,voice;VALUE=text:", "TEL;TYPE=WORK,VOICE:"},
                            {AddressRecord::Fax, "TEL;TYPE=fax;VALUE=text:", "TEL;TYPE=FAX:"}};
        for (const Tel& t : tels)
            if (const QString value = r[t.field]; !value.isEmpty())
                writeLine(out, QString::fromLatin1(v4 ? t.v4 : t.v3) + escapeText(value));
        if (const QString email = r[AddressRecord::Email]; !email.isEmpty())
            writeLine(out, (v4 ? QStringLiteral("EMAIL:") : QStringLiteral("EMAIL;TYPE=INTERNET:")) + escapeText(email));
        QStringList lines;
        for (int i = AddressRecord::Address1; i <= AddressRecord::Address5; ++i)
            lines += r[i];
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty())
            writeLine(out, QStringLiteral("ADR:;;%1;;;;").arg(escapeText(lines.join(QStringLiteral("\r\n")))));
        if (const QString memo = r[AddressRecord::Memo]; !memo.isEmpty())
            writeLine(out, QStringLiteral("NOTE:") + escapeText(memo));
        writeLine(out, QStringLiteral("END:VCARD"));
    }
    return out;
}

namespace {

// ---------------------------------------------------------------- reading

struct Property {
    QByteArray group;
    QByteArray name; // upper case
    std::map<QByteArray, QList<QByteArray>> params; // names upper case; bare 2.1 params under TYPE
    QByteArray value;
    int line = 0;

    QList<QByteArray> param(const char* key) const
    {
        auto it = params.find(QByteArray(key));
        return it == params.end() ? QList<QByteArray>{} : it->second;
    }
    bool hasParamValue(const char* key, const char* value) const
    {
        for (const QByteArray& v : param(key))
            if (v.compare(value, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

// TYPE="work,voice" means two types, as much as TYPE=work,voice does.
QList<QByteArray> splitParamValues(const QByteArray& raw)
{
    QList<QByteArray> values;
    QByteArray current;
    for (char c : raw) {
        if (c == '"')
            continue;
        if (c == ',') {
            values += current;
            current.clear();
        } else
            current += c;
    }
    values += current;
    return values;
}

// group.NAME;param=value;...:value. Nothing when the line has no colon.
std::optional<Property> parseLine(const QByteArray& line, int number)
{
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return std::nullopt;
    Property p;
    p.line = number;
    p.value = line.mid(colon + 1);
    const QByteArray head = line.left(colon);
    QList<QByteArray> parts;
    QByteArray current;
    quoted = false;
    for (char c : head) {
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            parts += current;
            current.clear();
        } else
            current += c;
    }
    parts += current;
    QByteArray name = parts.takeFirst().trimmed();
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) {
        p.group = name.left(dot).toUpper();
        name = name.mid(dot + 1);
    }
    p.name = name.toUpper();
    for (const QByteArray& part : parts) {
        const qsizetype eq = part.indexOf('=');
        if (eq < 0) {
            const QByteArray bare = part.trimmed().toUpper();
            if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT")
                p.params[QByteArrayLiteral("ENCODING")] += bare;
            else if (!bare.isEmpty())
                p.params[QByteArrayLiteral("TYPE")] += bare;
            continue;
        }
        const QByteArray key = part.left(eq).trimmed().toUpper();
        p.params[key] += splitParamValues(part.mid(eq + 1));
    }
    return p;
}

bool headSaysQuotedPrintable(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    return colon >= 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

QByteArray decodeQuotedPrintable(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '=' && i + 2 < in.size() + 0 && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out += static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2]));
            i += 2;
        } else if (c == '=' && i + 1 < in.size() && (in[i + 1] == '\r' || in[i + 1] == '\n')) {
            // A soft line break left in the value.
            ++i;
            if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits at the separator where no backslash escapes it; the parts keep their escapes.
QStringList splitUnescaped(const QString& value, QChar separator)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            current += c;
            current += value[++i];
        } else if (c == separator) {
            parts += current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts += current;
    return parts;
}

struct Card {
    QList<Property> properties;
    int beginLine = 0;
    bool v21 = false;
    bool v4 = false;
    bool utf8 = true; // the file's own encoding, for values that do not name theirs
};

QString unescape(const QString& value, bool v21)
{
    if (!value.contains(u'\\'))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[i + 1];
        if (v21) {
            // 2.1 escapes only the semicolon.
            if (n == u';') {
                out += n;
                ++i;
            } else {
                out += c;
            }
            continue;
        }
        switch (n.unicode()) {
        case 'n':
        case 'N': out += QStringLiteral("\r\n"); break;
        case '\\':
        case ',':
        case ';':
        case ':':
        case '"': out += n; break;
        default: out += c; out += n; break;
        }
        ++i;
    }
    return out;
}

// The value's text, before the vCard escapes are undone; nothing for binary data.
std::optional<QString> rawText(const Property& p, const Card& card)
{
    QByteArray bytes = p.value;
    if (p.hasParamValue("ENCODING", "B") || p.hasParamValue("ENCODING", "BASE64"))
        return std::nullopt;
    if (p.hasParamValue("ENCODING", "QUOTED-PRINTABLE"))
        bytes = decodeQuotedPrintable(bytes);
    const QList<QByteArray> charset = p.param("CHARSET");
    if (!charset.isEmpty() && !charset.first().isEmpty()) {
        const QByteArray name = charset.first().trimmed();
        const bool saysUtf8 = name.compare("UTF-8", Qt::CaseInsensitive) == 0 || name.compare("UTF8", Qt::CaseInsensitive) == 0;
        if (saysUtf8) {
            // Old phones say UTF-8 of text that is not.
            return decodeText(bytes, examineText(bytes, false).utf8);
        }
        QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
        if (decoder.isValid())
            return QString(decoder.decode(bytes));
    }
    // Without a charset of its own a value is in the file's; decoded quoted-printable bytes
    // that are not UTF-8 are Windows-1252.
    return decodeText(bytes, card.utf8 && examineText(bytes, false).utf8);
}

bool isBinaryKind(const QByteArray& name)
{
    return name == "PHOTO" || name == "LOGO" || name == "SOUND" || name == "KEY";
}

QString friendlyLabel(const QByteArray& name)
{
    static const std::map<QByteArray, QString> labels = {
        {"FN", QStringLiteral("Name")},          {"N", QStringLiteral("Name")},
        {"ORG", QStringLiteral("Company")},      {"EMAIL", QStringLiteral("Email")},
        {"ADR", QStringLiteral("Address")},      {"LABEL", QStringLiteral("Address label")},
        {"BDAY", QStringLiteral("Birthday")},    {"ANNIVERSARY", QStringLiteral("Anniversary")},
        {"URL", QStringLiteral("Web")},          {"TITLE", QStringLiteral("Title")},
        {"ROLE", QStringLiteral("Role")},        {"NICKNAME", QStringLiteral("Nickname")},
        {"GENDER", QStringLiteral("Gender")},    {"IMPP", QStringLiteral("Chat")},
        {"LANG", QStringLiteral("Language")},    {"TZ", QStringLiteral("Time zone")},
        {"GEO", QStringLiteral("Location")},     {"CATEGORIES", QStringLiteral("Categories")},
        {"RELATED", QStringLiteral("Related")},  {"MEMBER", QStringLiteral("Member")},
        {"CALURI", QStringLiteral("Calendar")},  {"FBURL", QStringLiteral("Free/busy")},
        {"CALADRURI", QStringLiteral("Calendar requests")}, {"MAILER", QStringLiteral("Mailer")},
        {"PHOTO", QStringLiteral("Photo")},      {"LOGO", QStringLiteral("Logo")},
        {"SOUND", QStringLiteral("Sound")},      {"KEY", QStringLiteral("Key")},
        {"AGENT", QStringLiteral("Agent")},      {"NOTE", QStringLiteral("Note")},
    };
    if (auto it = labels.find(name); it != labels.end())
        return it->second;
    QString label = QString::fromLatin1(name.startsWith("X-") ? name.mid(2) : name).toLower();
    label.replace(u'-', u' ');
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return label;
}

// Types worth showing beside a value kept in the memo ("Phone (cell)").
QStringList shownTypes(const Property& p, const QString& groupLabel)
{
    QStringList types;
    for (const QByteArray& t : p.param("TYPE")) {
        const QString type = QString::fromLatin1(t).trimmed().toLower();
        if (type.isEmpty() || type == u"pref" || type == u"voice" || type == u"internet" || type == u"x400")
            continue;
        if (!types.contains(type))
            types += type;
    }
    if (!groupLabel.isEmpty())
        types += groupLabel;
    return types;
}

QString withTypes(const QString& label, const QStringList& types)
{
    return types.isEmpty() ? label : QStringLiteral("%1 (%2)").arg(label, types.join(QStringLiteral(", ")));
}

int preference(const Property& p)
{
    for (const QByteArray& v : p.param("PREF")) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (ok)
            return n;
    }
    return p.hasParamValue("TYPE", "PREF") ? 1 : 101;
}

// The readable form of a value kept in the memo: components of a structured value joined.
QString readable(const QString& raw, bool v21)
{
    QStringList parts;
    for (const QString& component : splitUnescaped(raw, u';')) {
        const QString text = unescape(component, v21).trimmed();
        if (!text.isEmpty())
            parts += text;
    }
    return parts.join(QStringLiteral("; "));
}

QString joinComponent(const QString& component, bool v21, const QString& separator)
{
    if (v21)
        return unescape(component, true);
    QStringList items;
    for (const QString& item : splitUnescaped(component, u','))
        items += unescape(item, false);
    return items.join(separator);
}

AddressRecord toRecord(const Card& card, QStringList& skipped)
{
    AddressRecord r;
    const bool v21 = card.v21;
    std::optional<QString> fn;
    QString nName;
    bool companySet = false;
    QStringList notes;
    struct Extra {
        QString label, value;
    };
    QList<Extra> extras;
    struct Candidate {
        int pref;
        int order;
        QString value;
        QString memoLabel;
    };
    std::map<int, QList<Candidate>> byField; // Phone, WorkPhone, Fax, Email
    QList<Candidate> addresses;               // value: lines joined by CR LF
    QString labelText;
    int order = 0;

    // Apple's custom labels: item1.X-ABLabel names what item1.URL is.
    std::map<QByteArray, QString> groupLabels;
    for (const Property& p : card.properties)
        if (p.name == "X-ABLABEL" && !p.group.isEmpty())
            if (std::optional<QString> t = rawText(p, card)) {
                QString label = unescape(*t, v21).trimmed();
                if (label.startsWith(QStringLiteral("_$!<")) && label.endsWith(QStringLiteral(">!$_")))
                    label = label.mid(4, label.size() - 8);
                groupLabels[p.group] = label.toLower();
            }

    for (const Property& p : card.properties) {
        ++order;
        const QByteArray& name = p.name;
        static const QList<QByteArray> ignored = {"BEGIN", "END", "VERSION", "PRODID", "UID", "REV", "CLIENTPIDMAP",
                                                  "KIND", "SORT-STRING", "NAME", "PROFILE", "SOURCE", "X-ABLABEL",
                                                  "X-ABUID", "X-ABSHOWAS"};
        if (ignored.contains(name))
            continue;
        const QString groupLabel = groupLabels.count(p.group) ? groupLabels[p.group] : QString();
        const bool binary = p.hasParamValue("ENCODING", "B") || p.hasParamValue("ENCODING", "BASE64")
                            || (isBinaryKind(name) && p.value.trimmed().toLower().startsWith("data:"));
        if (binary) {
            skipped += friendlyLabel(name).toLower();
            continue;
        }
        const std::optional<QString> text = rawText(p, card);
        if (!text)
            continue;
        const QString raw = *text;
        if (name == "FN") {
            const QString value = tidyText(unescape(raw, v21));
            if (!fn)
                fn = value;
            else if (!value.isEmpty())
                extras.append(Extra{QStringLiteral("Name"), value});
        } else if (name == "N") {
            if (!nName.isEmpty())
                continue;
            const QStringList c = splitUnescaped(raw, u';');
            QStringList words;
            for (int i : {3, 1, 2, 0, 4}) {
                const QString w = joinComponent(c.value(i), v21, QStringLiteral(" ")).trimmed();
                if (!w.isEmpty())
                    words += w;
            }
            nName = tidyText(words.join(u' '));
        } else if (name == "ORG") {
            // One component as it stands; the units of a larger organisation joined.
            const QStringList components = splitUnescaped(raw, u';');
            QStringList units;
            for (const QString& c : components)
                if (const QString u = unescape(c, v21).trimmed(); !u.isEmpty())
                    units += u;
            const QString value = tidyText(components.size() == 1 ? unescape(components.first(), v21)
                                                                  : units.join(QStringLiteral(", ")));
            if (!companySet) {
                r[AddressRecord::Company] = value;
                companySet = true;
            } else if (!value.isEmpty()) {
                extras.append(Extra{withTypes(QStringLiteral("Company"), shownTypes(p, groupLabel)), value});
            }
        } else if (name == "TEL") {
            QString value = tidyText(unescape(raw, v21));
            const bool uri = p.hasParamValue("VALUE", "uri") || (card.v4 && !p.hasParamValue("VALUE", "text"));
            if (uri && value.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
                value = value.mid(4);
            const bool fax = p.hasParamValue("TYPE", "fax");
            const bool work = p.hasParamValue("TYPE", "work");
            const int field = fax ? AddressRecord::Fax : work ? AddressRecord::WorkPhone : AddressRecord::Phone;
            const QString label = fax ? QStringLiteral("Fax") : work ? QStringLiteral("Work Phone") : QStringLiteral("Phone");
            QStringList types = shownTypes(p, groupLabel);
            types.removeAll(fax ? QStringLiteral("fax") : work ? QStringLiteral("work") : QString());
            byField[field].append(Candidate{preference(p), order, value, withTypes(label, types)});
        } else if (name == "EMAIL") {
            byField[AddressRecord::Email].append(Candidate{preference(p), order, tidyText(unescape(raw, v21)),
                                              withTypes(QStringLiteral("Email"), shownTypes(p, groupLabel))});
        } else if (name == "ADR") {
            const QStringList c = splitUnescaped(raw, u';');
            auto part = [&](int i) { return joinComponent(c.value(i), v21, QStringLiteral(", ")); };
            QStringList lines;
            const bool onlyStreet = part(0).isEmpty() && part(1).isEmpty() && part(3).isEmpty() && part(4).isEmpty()
                                    && part(5).isEmpty() && part(6).isEmpty();
            if (onlyStreet)
                lines = tidyText(part(2)).split(QStringLiteral("\r\n")); // the lines as they stand
            else
                lines = addressLines(part(0), part(1), part(2), part(3), part(4), part(5), part(6));
            addresses.append(Candidate{preference(p), order, lines.join(QStringLiteral("\r\n")),
                          withTypes(QStringLiteral("Address"), shownTypes(p, groupLabel))});
        } else if (name == "LABEL") {
            if (labelText.isEmpty())
                labelText = tidyText(unescape(raw, v21));
        } else if (name == "NOTE") {
            notes += tidyText(unescape(raw, v21));
        } else if (name == "AGENT" && raw.trimmed().isEmpty()) {
            continue;
        } else {
            const QString value = readable(raw, v21);
            if (!value.isEmpty())
                extras.append(Extra{withTypes(friendlyLabel(name), shownTypes(p, groupLabel)), value});
        }
    }

    r[AddressRecord::Name] = fn && !fn->isEmpty() ? *fn : nName;
    QList<Extra> overflow;
    for (auto& [field, list] : byField) {
        std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.pref < b.pref; });
        r[field] = list.first().value;
        for (qsizetype i = 1; i < list.size(); ++i)
            if (!list[i].value.isEmpty())
                overflow.append(Extra{list[i].memoLabel, list[i].value});
    }
    if (!addresses.isEmpty()) {
        std::stable_sort(addresses.begin(), addresses.end(),
                         [](const Candidate& a, const Candidate& b) { return a.pref < b.pref; });
        setAddressLines(r, addresses.first().value.split(QStringLiteral("\r\n")));
        for (qsizetype i = 1; i < addresses.size(); ++i) {
            QStringList lines = addresses[i].value.split(QStringLiteral("\r\n"));
            lines.removeAll(QString());
            if (!lines.isEmpty())
                overflow.append(Extra{addresses[i].memoLabel, lines.join(QStringLiteral(", "))});
        }
    } else if (!labelText.isEmpty()) {
        QStringList lines = labelText.split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        setAddressLines(r, lines);
    }
    r[AddressRecord::Memo] = notes.join(QStringLiteral("\r\n"));
    for (const Extra& e : overflow + extras)
        appendMemo(r, e.label, e.value);
    return r;
}

} // namespace

ReadResult readVCards(const QByteArray& input, const QString& fileName, const ReadProgress& progress)
{
    ReadResult result;
    const QString quoted = QStringLiteral("\"%1\"").arg(fileName);
    const bool bom = input.startsWith("\xEF\xBB\xBF");
    const QByteArray bytes = bom ? input.mid(3) : input;

    FileText text = examineText(bytes, bom);
    if (text.error.isEmpty() && !text.utf8) {
        // vCard 4.0 is UTF-8 and nothing else.
        if (bytes.toUpper().contains("VERSION:4.0"))
            text = examineText(bytes, true);
    }
    if (!text.error.isEmpty()) {
        result.error = QStringLiteral("%1 cannot be imported: %2.").arg(quoted, text.error);
        return result;
    }

    std::optional<Card> card;
    int nested = 0;
    QByteArray logical;
    int logicalLine = 0;
    bool logicalQp = false;

    auto finishLine = [&]() -> bool {
        if (logical.trimmed().isEmpty())
            return true;
        std::optional<Property> p = parseLine(logical, logicalLine);
        if (!p)
            return true; // a stray line without a colon says nothing
        const bool begin = p->name == "BEGIN" && p->value.trimmed().toUpper() == "VCARD";
        const bool end = p->name == "END" && p->value.trimmed().toUpper() == "VCARD";
        if (!card) {
            if (begin) {
                card.emplace();
                card->beginLine = logicalLine;
                card->utf8 = text.utf8;
            }
            return true;
        }
        if (begin) {
            ++nested; // a card inside a card (2.1 AGENT)
            return true;
        }
        if (end) {
            if (nested > 0) {
                --nested;
                if (nested == 0)
                    result.skipped += QStringLiteral("attached card");
                return true;
            }
            result.records += toRecord(*card, result.skipped);
            card.reset();
            return true;
        }
        if (nested > 0)
            return true;
        if (p->name == "VERSION") {
            const QByteArray v = p->value.trimmed();
            card->v21 = v.startsWith("2.");
            card->v4 = v.startsWith("4.");
        }
        card->properties += std::move(*p);
        return true;
    };

    qsizetype pos = 0;
    int lineNo = 0;
    qsizetype lastReport = 0;
    while (pos < bytes.size()) {
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArray physical = bytes.mid(pos, end - pos);
        ++lineNo;
        qsizetype next = end;
        if (next < bytes.size()) {
            if (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n')
                next += 2;
            else
                next += 1;
        }
        const bool softBreak = logicalQp && logical.endsWith('=');
        if (!logical.isEmpty() && softBreak) {
            logical.chop(1);
            logical += physical;
        } else if (!logical.isEmpty() && !physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
            logical += physical.mid(1);
        } else {
            finishLine();
            logical = physical;
            logicalLine = lineNo;
            logicalQp = headSaysQuotedPrintable(logical);
        }
        pos = next;
        if (progress && pos - lastReport >= 64 * 1024) {
            progress(pos);
            lastReport = pos;
        }
    }
    finishLine();
    if (card) {
        result.records.clear();
        result.error = QStringLiteral("%1 is damaged: the card that begins on line %2 has no END:VCARD. "
                                      "Nothing was imported.")
                           .arg(quoted)
                           .arg(card->beginLine);
    }
    if (progress)
        progress(bytes.size());
    return result;
}

} // namespace address::contacts
