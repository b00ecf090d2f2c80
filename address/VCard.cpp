// vCard 2.1, 3.0 and 4.0 in, 4.0 or 3.0 out.
//
// Our twelve fields as a card: FN the name (N follows from it for programs that want one), ORG
// the company, TEL home/voice, work/voice and fax, EMAIL, one ADR whose street component holds
// the five address lines joined by line breaks, NOTE the memo. Read back, that card gives the
// same twelve fields.
#include "address/Contacts.h"

#include <QStringDecoder>
#include <algorithm>
#include <map>
#include <optional>
#include <thread>
#include <vector>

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
        const QString name = r.field(AddressRecord::Name);
        writeLine(out, QStringLiteral("FN:") + escapeText(name));
        // Family name last: "Ann Smith" is Smith; Ann.
        const QString trimmed = name.simplified();
        const qsizetype space = trimmed.lastIndexOf(u' ');
        const QString family = space < 0 ? trimmed : trimmed.mid(space + 1);
        const QString given = space < 0 ? QString() : trimmed.left(space);
        writeLine(out, QStringLiteral("N:%1;%2;;;").arg(escapeText(family), escapeText(given)));
        if (const QString company = r.field(AddressRecord::Company); !company.isEmpty())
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
            if (const QString value = r.field(t.field); !value.isEmpty())
                writeLine(out, QString::fromLatin1(v4 ? t.v4 : t.v3) + escapeText(value));
        if (const QString email = r.field(AddressRecord::Email); !email.isEmpty())
            writeLine(out, (v4 ? QStringLiteral("EMAIL:") : QStringLiteral("EMAIL;TYPE=INTERNET:")) + escapeText(email));
        QStringList lines;
        for (int i = AddressRecord::Address1; i <= AddressRecord::Address5; ++i)
            lines += r.field(i);
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty())
            writeLine(out, QStringLiteral("ADR:;;%1;;;;").arg(escapeText(lines.join(QStringLiteral("\r\n")))));
        if (const QString memo = r.field(AddressRecord::Memo); !memo.isEmpty())
            writeLine(out, QStringLiteral("NOTE:") + escapeText(memo));
        writeLine(out, QStringLiteral("END:VCARD"));
    }
    return out;
}

namespace {

// ---------------------------------------------------------------- reading

// The usual names and parameter values in upper case, shared rather than made anew for each of
// the hundreds of thousands of lines of a large file. The first ones are the properties we read.
enum Known { kBegin, kEnd, kVersion, kFn, kN, kOrg, kTel, kEmail, kAdr, kNote, kLabel, kAgent, kXAbLabel, kOther };
const QList<QByteArray>& commonNames()
{
    static const QList<QByteArray> names = {
        "BEGIN", "END", "VERSION", "FN", "N", "ORG", "TEL", "EMAIL", "ADR", "NOTE", "LABEL", "AGENT", "X-ABLABEL",
        "TYPE", "VALUE", "PREF", "ENCODING", "CHARSET", "HOME", "WORK", "VOICE", "FAX", "CELL", "TEXT", "URI",
        "INTERNET", "URL", "PHOTO", "BDAY", "UID", "REV", "PRODID", "QUOTED-PRINTABLE", "BASE64", "B", "UTF-8", "1"};
    return names;
}

int knownIndex(QByteArrayView text)
{
    const QList<QByteArray>& names = commonNames();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].size() == text.size() && text.compare(names[i], Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QByteArray upperName(QByteArrayView text)
{
    const int i = knownIndex(text);
    return i >= 0 ? commonNames()[i] : text.toByteArray().toUpper();
}

struct Property {
    QByteArray group;
    QByteArray name; // upper case
    int kind = kOther;
    // (NAME, value) for each value of each parameter; bare 2.1 parameters count as TYPE (or
    // ENCODING) values.
    QList<std::pair<QByteArray, QByteArray>> params;
    QByteArrayView value; // into the file, or into storage for a folded line
    QByteArray storage;
    int line = 0;
    bool base64 = false;           // ENCODING=B or BASE64: binary data
    bool quotedPrintable = false;  // ENCODING=QUOTED-PRINTABLE

    QList<QByteArray> param(QByteArrayView key) const
    {
        QList<QByteArray> values;
        for (const auto& [k, v] : params)
            if (k == key)
                values += v;
        return values;
    }
    bool hasParamValue(QByteArrayView key, QByteArrayView value) const
    {
        for (const auto& [k, v] : params)
            if (k == key && QByteArrayView(v).compare(value, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

QByteArray sharedValue(QByteArrayView text)
{
    static const QList<QByteArray> common = {"home", "voice", "work", "fax", "cell", "text", "uri", "HOME", "VOICE",
                                             "WORK", "FAX", "CELL", "INTERNET", "PREF", "1", "UTF-8"};
    for (const QByteArray& c : common)
        if (text == c)
            return c;
    return text.toByteArray();
}

// The colon that ends a content line's name and parameters: the first one outside quotes; -1
// when there is none.
qsizetype valueColon(QByteArrayView line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

// Where the name or parameter starting at `from` ends: the next semicolon outside quotes, or
// the colon.
qsizetype partEnd(QByteArrayView line, qsizetype from, qsizetype colon)
{
    bool quoted = false;
    qsizetype to = from;
    while (to < colon && (quoted || line[to] != ';')) {
        if (line[to] == '"')
            quoted = !quoted;
        ++to;
    }
    return to;
}

// group.NAME;param=value;...:value. Nothing when the line has no colon. A parameter value may
// be quoted and hold colons and semicolons; TYPE="work,voice" means two types, as much as
// TYPE=work,voice does.
std::optional<Property> parseLine(QByteArrayView line, QByteArray owned, int number)
{
    const qsizetype colon = valueColon(line);
    if (colon < 0)
        return std::nullopt;
    Property p;
    p.line = number;
    // The name, then each parameter up to the next unquoted semicolon.
    qsizetype from = 0;
    bool first = true;
    while (from <= colon) {
        const qsizetype to = partEnd(line, from, colon);
        const QByteArrayView part = line.sliced(from, to - from).trimmed();
        if (first) {
            first = false;
            const qsizetype dot = part.lastIndexOf('.');
            if (dot >= 0)
                p.group = part.first(dot).toByteArray().toUpper();
            const QByteArrayView name = part.sliced(dot + 1);
            const int known = knownIndex(name);
            p.name = known >= 0 ? commonNames()[known] : name.toByteArray().toUpper();
            p.kind = known >= 0 && known < kOther ? known : kOther;
        } else if (!part.isEmpty()) {
            const qsizetype eq = part.indexOf('=');
            if (eq < 0) {
                const QByteArray bare = upperName(part);
                const bool encoding = bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT";
                p.params.append({encoding ? QByteArrayLiteral("ENCODING") : QByteArrayLiteral("TYPE"), bare});
            } else {
                const QByteArray key = upperName(part.first(eq).trimmed());
                const QByteArrayView values = part.sliced(eq + 1);
                qsizetype v = 0;
                while (v <= values.size()) {
                    qsizetype comma = values.indexOf(',', v);
                    if (comma < 0)
                        comma = values.size();
                    QByteArrayView value = values.sliced(v, comma - v);
                    if (value.contains('"'))
                        p.params.append({key, value.toByteArray().replace('"', QByteArrayView())});
                    else
                        p.params.append({key, sharedValue(value)});
                    v = comma + 1;
                }
            }
        }
        from = to + 1;
    }
    p.value = line.sliced(colon + 1);
    p.storage = std::move(owned); // the view stays on the same bytes
    for (const auto& [key, value] : p.params) {
        if (key == "ENCODING") {
            p.base64 = p.base64 || value.compare("B", Qt::CaseInsensitive) == 0
                       || value.compare("BASE64", Qt::CaseInsensitive) == 0;
            p.quotedPrintable = p.quotedPrintable || value.compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0;
        }
    }
    return p;
}

bool headSaysQuotedPrintable(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArrayView head = line.first(colon);
    if (!head.contains('Q') && !head.contains('q'))
        return false;
    return head.toByteArray().toUpper().contains("QUOTED-PRINTABLE");
}

QByteArray decodeQuotedPrintable(QByteArrayView in)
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
            // A soft line break left in the value, with a line end however many CRs it has.
            while (i + 1 < in.size() && in[i + 1] == '\r')
                ++i;
            if (i + 1 < in.size() && in[i + 1] == '\n')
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
    if (!value.contains(u'\\'))
        return value.split(separator);
    QStringList parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\')
            ++i;
        else if (value[i] == separator) {
            parts += value.mid(from, i - from);
            from = i + 1;
        }
    }
    parts += value.mid(from);
    return parts;
}

struct Card {
    Card() { properties.reserve(16); }
    QList<Property> properties;
    int beginLine = 0;
    bool v21 = false;
    bool v4 = false;
    bool utf8 = true; // the file's own encoding, for values that do not name theirs
};

QString unescape(const QString& value, bool v21)
{
    qsizetype at = value.indexOf(u'\\');
    if (at < 0)
        return value;
    QString out;
    out.reserve(value.size() + 8);
    qsizetype from = 0;
    while (at >= 0 && at + 1 < value.size()) {
        out += QStringView(value).sliced(from, at - from);
        const QChar n = value[at + 1];
        if (v21) {
            // 2.1 escapes only the semicolon.
            out += n == u';' ? QStringView(&value.constData()[at + 1], 1) : QStringView(&value.constData()[at], 2);
        } else {
            switch (n.unicode()) {
            case 'n':
            case 'N': out += QStringLiteral("\r\n"); break;
            case '\\':
            case ',':
            case ';':
            case ':':
            case '"': out += n; break;
            default: out += QStringView(&value.constData()[at], 2); break;
            }
        }
        from = at + 2;
        at = value.indexOf(u'\\', from);
    }
    out += QStringView(value).sliced(from);
    return out;
}

// The value's text, before the vCard escapes are undone; nothing for binary data.
std::optional<QString> rawText(const Property& p, const Card& card)
{
    QByteArrayView bytes = p.value;
    if (p.base64)
        return std::nullopt;
    QByteArray decodedBytes;
    if (p.quotedPrintable) {
        decodedBytes = decodeQuotedPrintable(bytes);
        bytes = decodedBytes;
    }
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
    // A piece of a file that is UTF-8, cut at ASCII delimiters, is UTF-8 itself.
    const bool decoded = bytes.data() != p.value.data();
    return decodeText(bytes, card.utf8 && (!decoded || examineText(bytes, false).utf8));
}

bool isBinaryKind(const QByteArray& name)
{
    return name == "PHOTO" || name == "LOGO" || name == "SOUND" || name == "KEY";
}

bool startsWithData(QByteArrayView value)
{
    value = value.trimmed();
    return value.size() >= 5 && value.first(5).compare("data:", Qt::CaseInsensitive) == 0;
}

// Binary data has no place in a record, however long it is.
bool isLeftOut(const Property& p)
{
    return p.base64 || (isBinaryKind(p.name) && startsWithData(p.value));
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
    if (!component.contains(u'\\') && !component.contains(u','))
        return component;
    if (v21)
        return unescape(component, true);
    QStringList items;
    for (const QString& item : splitUnescaped(component, u','))
        items += unescape(item, false);
    return items.join(separator);
}

AddressRecord toRecord(const Card& card, QStringList& skipped)
{
    std::array<QString, AddressRecord::fieldCount> r;
    const bool v21 = card.v21;
    std::optional<QString> fn;
    QString nName;
    bool companySet = false;
    QStringList notes;
    struct Extra {
        QString label, value;
    };
    QList<Extra> extras;
    // A value that may end up in the memo; its label is made only then.
    struct Candidate {
        int pref;
        int order;
        QString value;
        const Property* property;
        QString label;
        QString groupLabel;
        QString memoLabel() const
        {
            QStringList types = shownTypes(*property, groupLabel);
            if (label == u"Fax")
                types.removeAll(QStringLiteral("fax"));
            if (label == u"Work Phone")
                types.removeAll(QStringLiteral("work"));
            return withTypes(label, types);
        }
    };
    std::array<QList<Candidate>, AddressRecord::fieldCount> byField; // Phone, WorkPhone, Fax, Email
    QList<Candidate> addresses;               // value: lines joined by CR LF
    QString labelText;
    int order = 0;

    // Apple's custom labels: item1.X-ABLabel names what item1.URL is.
    std::map<QByteArray, QString> groupLabels;
    for (const Property& p : card.properties)
        if (p.kind == kXAbLabel && !p.group.isEmpty())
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
        if (p.kind == kBegin || p.kind == kEnd || p.kind == kVersion || p.kind == kXAbLabel
            || (p.kind == kOther && ignored.contains(name)))
            continue;
        const QString groupLabel = p.group.isEmpty() || groupLabels.empty() || !groupLabels.count(p.group)
                                       ? QString()
                                       : groupLabels[p.group];
        const bool binary = isLeftOut(p);
        if (binary) {
            skipped += friendlyLabel(name).toLower();
            continue;
        }
        const std::optional<QString> text = rawText(p, card);
        if (!text)
            continue;
        const QString raw = *text;
        if (p.kind == kFn) {
            const QString value = tidyText(unescape(raw, v21));
            if (!fn)
                fn = value;
            else if (!value.isEmpty())
                extras.append(Extra{QStringLiteral("Name"), value});
        } else if (p.kind == kN) {
            // Wanted only for a card without a name of its own.
            if (!nName.isEmpty() || (fn && !fn->isEmpty()))
                continue;
            const QStringList c = splitUnescaped(raw, u';');
            QStringList words;
            for (int i : {3, 1, 2, 0, 4}) {
                const QString w = joinComponent(c.value(i), v21, QStringLiteral(" ")).trimmed();
                if (!w.isEmpty())
                    words += w;
            }
            nName = tidyText(words.join(u' '));
        } else if (p.kind == kOrg) {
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
        } else if (p.kind == kTel) {
            QString value = tidyText(unescape(raw, v21));
            const bool uri = p.hasParamValue("VALUE", "uri") || (card.v4 && !p.hasParamValue("VALUE", "text"));
            if (uri && value.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
                value = value.mid(4);
            const bool fax = p.hasParamValue("TYPE", "fax");
            const bool work = p.hasParamValue("TYPE", "work");
            const int field = fax ? AddressRecord::Fax : work ? AddressRecord::WorkPhone : AddressRecord::Phone;
            const QString label = fax ? QStringLiteral("Fax") : work ? QStringLiteral("Work Phone") : QStringLiteral("Phone");
            byField[field].append(Candidate{preference(p), order, value, &p, label, groupLabel});
        } else if (p.kind == kEmail) {
            byField[AddressRecord::Email].append(
                Candidate{preference(p), order, tidyText(unescape(raw, v21)), &p, QStringLiteral("Email"), groupLabel});
        } else if (p.kind == kAdr) {
            const QStringList c = splitUnescaped(raw, u';');
            QString part[7];
            bool onlyStreet = true;
            for (int i = 0; i < 7; ++i) {
                part[i] = joinComponent(c.value(i), v21, QStringLiteral(", "));
                onlyStreet = onlyStreet && (i == 2 || part[i].isEmpty());
            }
            QStringList lines;
            if (onlyStreet)
                lines = tidyText(part[2]).split(QStringLiteral("\r\n")); // the lines as they stand
            else
                lines = addressLines(part[0], part[1], part[2], part[3], part[4], part[5], part[6]);
            addresses.append(Candidate{preference(p), order, lines.join(QStringLiteral("\r\n")), &p,
                                       QStringLiteral("Address"), groupLabel});
        } else if (p.kind == kLabel) {
            if (labelText.isEmpty())
                labelText = tidyText(unescape(raw, v21));
        } else if (p.kind == kNote) {
            notes += tidyText(unescape(raw, v21));
        } else if (p.kind == kAgent && raw.trimmed().isEmpty()) {
            continue;
        } else {
            const QString value = readable(raw, v21);
            if (!value.isEmpty())
                extras.append(Extra{withTypes(friendlyLabel(name), shownTypes(p, groupLabel)), value});
        }
    }

    r[AddressRecord::Name] = fn && !fn->isEmpty() ? *fn : nName;
    QList<Extra> overflow;
    for (int field = 0; field < AddressRecord::fieldCount; ++field) {
        QList<Candidate>& list = byField[field];
        if (list.isEmpty())
            continue;
        if (list.size() > 1)
            std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.pref < b.pref; });
        r[field] = list.first().value;
        for (qsizetype i = 1; i < list.size(); ++i)
            if (!list[i].value.isEmpty())
                overflow.append(Extra{list[i].memoLabel(), list[i].value});
    }
    if (!addresses.isEmpty()) {
        if (addresses.size() > 1)
            std::stable_sort(addresses.begin(), addresses.end(),
                             [](const Candidate& a, const Candidate& b) { return a.pref < b.pref; });
        setAddressLines(r, addresses.first().value.split(QStringLiteral("\r\n")));
        for (qsizetype i = 1; i < addresses.size(); ++i) {
            QStringList lines = addresses[i].value.split(QStringLiteral("\r\n"));
            lines.removeAll(QString());
            if (!lines.isEmpty())
                overflow.append(Extra{addresses[i].memoLabel(), lines.join(QStringLiteral(", "))});
        }
    } else if (!labelText.isEmpty()) {
        QStringList lines = labelText.split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        setAddressLines(r, lines);
    }
    r[AddressRecord::Memo] = notes.join(QStringLiteral("\r\n"));
    for (const Extra& e : overflow + extras)
        appendMemo(r[AddressRecord::Memo], e.label, e.value);
    return AddressRecord::fromFields(r);
}

} // namespace

bool isLeftOutData(QByteArrayView line)
{
    // Only the name, the parameters and the start of the value matter.
    const qsizetype colon = valueColon(line);
    if (colon < 0)
        return false;
    const std::optional<Property> p = parseLine(line.first(qMin(line.size(), colon + 64)), QByteArray(), 0);
    return p && isLeftOut(*p);
}

namespace {

// A card's lines as they were read, before their properties are taken apart.
struct RawLine {
    QByteArrayView view; // into the file, or into owned for a folded line
    QByteArray owned;
    int line = 0;
};
struct RawCard {
    int beginLine = 0;
    QList<RawLine> lines;
    QStringList skipped; // cards attached inside it
};

// The name of a content line, without its group, and its value, read as parseLine reads them;
// false for a line without a colon.
bool nameAndValue(QByteArrayView line, QByteArrayView& name, QByteArrayView& value)
{
    const qsizetype colon = valueColon(line);
    if (colon < 0)
        return false;
    const QByteArrayView first = line.first(partEnd(line, 0, colon)).trimmed();
    name = first.sliced(first.lastIndexOf('.') + 1);
    value = line.sliced(colon + 1);
    return true;
}

// Takes a card's lines apart and makes its record.
AddressRecord readCard(RawCard& raw, bool utf8, QStringList& skipped)
{
    Card card;
    card.beginLine = raw.beginLine;
    card.utf8 = utf8;
    for (RawLine& l : raw.lines) {
        std::optional<Property> p = parseLine(l.view, std::move(l.owned), l.line);
        if (!p)
            continue;
        if (p->kind == kVersion) {
            const QByteArrayView v = p->value.trimmed();
            card.v21 = v.startsWith("2.");
            card.v4 = v.startsWith("4.");
        }
        card.properties += std::move(*p);
    }
    skipped = raw.skipped;
    return toRecord(card, skipped);
}

} // namespace

ReadResult readVCards(const QByteArray& input, const QString& fileName, const ReadProgress& progress)
{
    ReadResult result;
    const QString quoted = QStringLiteral("\"%1\"").arg(fileName);
    const bool bom = input.startsWith("\xEF\xBB\xBF");
    // A view, not a copy: the file may be large.
    const QByteArray bytes = bom ? QByteArray::fromRawData(input.constData() + 3, input.size() - 3) : input;

    FileText text = examineText(bytes, bom);
    if (text.error.isEmpty() && !text.utf8) {
        // vCard 4.0 is UTF-8 and nothing else.
        const QByteArrayView v4("VERSION:4.0");
        bool saysV4 = false;
        for (qsizetype at = 0; !saysV4 && (at = bytes.indexOf(':', at)) >= 0; ++at)
            saysV4 = at >= 7 && QByteArrayView(bytes).sliced(at - 7, qMin(bytes.size() - at + 7, v4.size()))
                                        .compare(v4, Qt::CaseInsensitive) == 0;
        if (saysV4)
            text = examineText(bytes, true);
    }
    if (!text.error.isEmpty()) {
        result.error = QStringLiteral("%1 cannot be imported: %2.").arg(quoted, text.error);
        return result;
    }

    // First the cards' lines, in order; then their records, several cards at a time.
    QList<RawCard> cards;
    std::optional<RawCard> card;
    int nested = 0;
    // The line being gathered: a view of the file, copied into `folded` only when it continues.
    QByteArrayView logical;
    QByteArray folded;
    int logicalLine = 0;
    QByteArrayView lastPiece; // the physical line last taken into `logical`
    // The logical line is data left out anyway: its continuations are passed over, not held.
    bool passOver = false;

    auto finishLine = [&] {
        if (std::all_of(logical.cbegin(), logical.cend(), [](char c) { return c == ' ' || c == '\t'; }))
            return;
        QByteArray owned = std::move(folded);
        folded = QByteArray();
        const QByteArrayView line = owned.isEmpty() ? logical : QByteArrayView(owned);
        logical = {};
        QByteArrayView name, value;
        if (!nameAndValue(line, name, value))
            return; // a stray line without a colon says nothing
        const bool isCard = value.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0;
        const bool begin = isCard && name.compare("BEGIN", Qt::CaseInsensitive) == 0;
        const bool end = isCard && name.compare("END", Qt::CaseInsensitive) == 0;
        if (!card) {
            if (begin) {
                card.emplace();
                card->beginLine = logicalLine;
            }
            return;
        }
        if (begin) {
            ++nested; // a card inside a card (2.1 AGENT)
            return;
        }
        if (end) {
            if (nested > 0) {
                --nested;
                if (nested == 0)
                    card->skipped += QStringLiteral("attached card");
                return;
            }
            cards.append(std::move(*card));
            card.reset();
            return;
        }
        if (nested > 0)
            return;
        card->lines.append(RawLine{line, std::move(owned), logicalLine});
    };

    qsizetype pos = 0;
    int lineNo = 0;
    qsizetype lastReport = 0;
    while (pos < bytes.size()) {
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArrayView physical(bytes.constData() + pos, end - pos);
        ++lineNo;
        // Any run of CR before an LF (a CRLF file converted once more), or alone, is one line end.
        qsizetype next = end;
        while (next < bytes.size() && bytes[next] == '\r')
            ++next;
        if (next < bytes.size() && bytes[next] == '\n')
            ++next;
        // Only a quoted-printable value continues after a line that ends in "=".
        const bool softBreak = lastPiece.endsWith('=') && headSaysQuotedPrintable(logical);
        const bool continues = !logical.isEmpty() && !physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t');
        if (!logical.isEmpty() && (softBreak || continues)) {
            // The value's start may come on the first continuation ("PHOTO:" then " data:...").
            if (!passOver && logical.size() < 256)
                passOver = isLeftOutData(logical);
            if (!passOver) {
                if (folded.isEmpty())
                    folded = logical.toByteArray();
                if (softBreak) {
                    folded.chop(1);
                    folded += physical;
                } else {
                    folded += physical.sliced(1);
                }
                logical = folded;
            }
            lastPiece = physical;
        } else {
            finishLine();
            logical = physical;
            lastPiece = physical;
            logicalLine = lineNo;
            passOver = false;
        }
        pos = next;
        if (progress && pos - lastReport >= 64 * 1024) {
            progress(pos);
            lastReport = pos;
        }
    }
    finishLine();
    if (card) {
        result.error = QStringLiteral("%1 is damaged: the card that begins on line %2 has no END:VCARD. "
                                      "Nothing was imported.")
                           .arg(quoted)
                           .arg(card->beginLine);
        return result;
    }

    // Each card's record depends on that card alone.
    const qsizetype n = cards.size();
    QList<AddressRecord> records(n);
    std::vector<QStringList> skipped(static_cast<size_t>(n));
    AddressRecord* out = records.data();
    RawCard* in = cards.data();
    auto work = [&, out, in](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            out[i] = readCard(in[i], text.utf8, skipped[static_cast<size_t>(i)]);
    };
    const unsigned threads = n >= 1024 ? std::clamp(std::thread::hardware_concurrency(), 1u, 8u) : 1u;
    std::vector<std::thread> helpers;
    const qsizetype share = (n + threads - 1) / threads;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work, qMin(n, t * share), qMin(n, (t + 1) * share));
    work(0, qMin(n, share));
    for (std::thread& h : helpers)
        h.join();
    result.records = std::move(records);
    for (const QStringList& s : skipped)
        result.skipped += s;
    if (progress)
        progress(bytes.size());
    return result;
}

} // namespace address::contacts
