// vCard 2.1, 3.0 and 4.0 in, 4.0 or 3.0 out.
//
// A record made here is written as our own card of its twelve fields and its UID (ownLines). A
// record imported from a card that says more keeps that card's lines (AddressRecord::card), and
// is written as that card again with only what was changed here made anew: a round trip through
// the book changes nothing else.
#include "address/Contacts.h"

#include <QAnyStringView>
#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace address::contacts {

namespace {

// ---------------------------------------------------------------- writing

// A text value's escapes; a URI (`commas` false) keeps its commas as they are.
QString escapeText(const QString& text, bool commas = true)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case ',':
            out += commas ? QStringLiteral("\\,") : QStringLiteral(",");
            break;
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

bool headSaysQuotedPrintable(QByteArrayView line);

// One content line, folded so that no line is longer than 75 octets and no UTF-8 sequence is
// split. No piece ends in "=": in a line that says quoted-printable that is a soft line break,
// which drops the "=" and takes the next line whole. Where a run of "=" leaves no other place to
// fold, or the line itself ends in one, such a line breaks softly instead, with one "=" more.
void writeLine(QByteArray& out, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    const bool softBreaks = headSaysQuotedPrintable(bytes);
    const auto inSequence = [&](qsizetype at) { return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; };
    qsizetype from = 0;
    qsizetype room = 75;
    while (bytes.size() - from > room) {
        qsizetype cut = from + room;
        while (cut > from + 1 && (inSequence(cut) || bytes[cut - 1] == '='))
            --cut;
        const bool soft = softBreaks && bytes[cut - 1] == '=';
        if (soft) {
            cut = from + room - 1;
            while (cut > from + 1 && inSequence(cut))
                --cut;
        }
        out += bytes.mid(from, cut - from);
        out += soft ? "=\r\n" : "\r\n ";
        from = cut;
        room = 74;
    }
    out += bytes.mid(from);
    if (softBreaks && bytes.endsWith('='))
        out += "=\r\n"; // and an empty line, which the soft break takes
    out += "\r\n";
}

} // namespace

namespace {

// "Ann Smith" as a structured name: family name last, so Smith; Ann.
QString nameParts(const QString& name)
{
    const QString trimmed = name.simplified();
    const qsizetype space = trimmed.lastIndexOf(u' ');
    const QString family = space < 0 ? trimmed : trimmed.mid(space + 1);
    const QString given = space < 0 ? QString() : trimmed.left(space);
    return QStringLiteral("%1;%2;;;").arg(escapeText(family), escapeText(given));
}

// The street component of one ADR holding the five address lines, one a line; empty when they are.
QString addressStreet(const AddressRecord& r)
{
    QStringList lines;
    for (int i = AddressRecord::Address1; i <= AddressRecord::Address5; ++i)
        lines += r.field(i);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return escapeText(lines.join(QStringLiteral("\r\n")));
}

// Our own line for a field (the address lines are Address1) when it holds something.
QString ownLine(const AddressRecord& r, int field, bool v4)
{
    if (field == AddressRecord::Address1) {
        const QString street = addressStreet(r);
        return street.isEmpty() ? QString() : QStringLiteral("ADR:;;%1;;;;").arg(street);
    }
    const QString value = r.field(field);
    if (value.isEmpty() && field != AddressRecord::Name)
        return QString();
    switch (field) {
    case AddressRecord::Name: return QStringLiteral("FN:") + escapeText(value);
    case AddressRecord::Company: return QStringLiteral("ORG:") + escapeText(value);
    case AddressRecord::Phone:
        return (v4 ? QStringLiteral("TEL;TYPE=home,voice;VALUE=text:") : QStringLiteral("TEL;TYPE=HOME,VOICE:"))
               + escapeText(value);
    case AddressRecord::WorkPhone:
        return (v4 ? QStringLiteral("TEL;TYPE=work,voice;VALUE=text:") : QStringLiteral("TEL;TYPE=WORK,VOICE:"))
               + escapeText(value);
    case AddressRecord::Fax:
        return (v4 ? QStringLiteral("TEL;TYPE=fax;VALUE=text:") : QStringLiteral("TEL;TYPE=FAX:")) + escapeText(value);
    case AddressRecord::Email:
        return (v4 ? QStringLiteral("EMAIL:") : QStringLiteral("EMAIL;TYPE=INTERNET:")) + escapeText(value);
    case AddressRecord::Memo: return QStringLiteral("NOTE:") + escapeText(value);
    default: return QString();
    }
}

// The fields our card of a record writes, in its order, after FN and N.
constexpr int kOwnFields[] = {AddressRecord::Company, AddressRecord::Phone, AddressRecord::WorkPhone, AddressRecord::Fax,
                              AddressRecord::Email,   AddressRecord::Address1, AddressRecord::Memo};

// Our card of a record, but for BEGIN, END and UID: FN the name (N follows from it for programs
// that want one), ORG the company, TEL home/voice, work/voice and fax, EMAIL, one ADR whose street
// component holds the five address lines joined by line breaks, NOTE the memo. Read back, that
// card gives the same twelve fields.
QStringList ownLines(const AddressRecord& r, bool v4)
{
    QStringList lines;
    lines.reserve(10);
    lines += v4 ? QStringLiteral("VERSION:4.0") : QStringLiteral("VERSION:3.0");
    lines += ownLine(r, AddressRecord::Name, v4);
    lines += QStringLiteral("N:") + nameParts(r.field(AddressRecord::Name));
    for (int field : kOwnFields)
        if (QString line = ownLine(r, field, v4); !line.isEmpty())
            lines += std::move(line);
    return lines;
}

} // namespace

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
    QByteArrayView written; // the group and name as the line has them ("item1.URL")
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
// be quoted and hold colons, semicolons and commas; TYPE="work,voice" means two types, as much
// as TYPE=work,voice does.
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
            p.written = part;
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
                // Several at once ("HOME,VOICE") are several, and quotes are no part of one, as
                // after TYPE=.
                for (qsizetype v = 0; v <= part.size();) {
                    qsizetype comma = part.indexOf(',', v);
                    if (comma < 0)
                        comma = part.size();
                    const QByteArrayView piece = part.sliced(v, comma - v);
                    const QByteArray bare = piece.contains('"') ? upperName(piece.toByteArray().replace('"', QByteArrayView()))
                                                                : upperName(piece);
                    const bool encoding = bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT";
                    p.params.append({encoding ? QByteArrayLiteral("ENCODING") : QByteArrayLiteral("TYPE"), bare});
                    v = comma + 1;
                }
            } else {
                QByteArray key = upperName(part.first(eq).trimmed());
                if (key.contains('"'))
                    key.replace('"', QByteArrayView()); // nor of a name
                const QByteArrayView values = part.sliced(eq + 1);
                // A quoted value is one, commas and all; but a list of types may be quoted whole.
                const bool listInQuotes = key == "TYPE";
                qsizetype v = 0;
                while (v <= values.size()) {
                    qsizetype comma = v;
                    for (bool quoted = false; comma < values.size() && (values[comma] != ',' || (quoted && !listInQuotes));
                         ++comma)
                        if (values[comma] == '"')
                            quoted = !quoted;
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
    const qsizetype colon = valueColon(line);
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

    // A property joins the card; its VERSION says how the rest is read.
    void add(Property&& p)
    {
        if (p.kind == kVersion) {
            const QByteArrayView v = p.value.trimmed();
            v21 = v.startsWith("2.");
            v4 = v.startsWith("4.");
        }
        properties += std::move(p);
    }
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

// The name is decoded as the card's text is, so a card kept as text reads back with the same labels.
QString friendlyLabel(const QByteArray& name, bool utf8)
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
    QString label = decodeText(name.startsWith("X-") ? name.mid(2) : name, utf8).toLower();
    label.replace(u'-', u' ');
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return label;
}

// Types worth showing beside a value kept in the memo ("Phone (cell)").
QStringList shownTypes(const Property& p, const QString& groupLabel, bool utf8)
{
    QStringList types;
    for (const QByteArray& t : p.param("TYPE")) {
        const QString type = decodeText(t, utf8).trimmed().toLower();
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

// What a card's property gave the record: the field it fills, or a part of its own; and the
// memo line it became, if it became one.
enum Role { kKept = -1, kStructuredName = -2, kUid = -3 };
struct Use {
    int role = kKept; // a field (the address lines are Address1), or one of Role
    QString memo;
};

// What a card's properties give: the record's fields and, property for property, what each
// gave. The same card always reads the same way, so its lines kept in CONTACTS.DAT tell again,
// at export, what the fields held when it came.
struct Reading {
    Fields fields;
    QString notes; // the NOTE texts, the start of the memo
    std::vector<Use> uses; // one for each property
    std::vector<int> memoOrder; // the properties whose memo lines follow the notes, in order
    QString uid;
    bool group = false; // a group of contacts, not a person
    QStringList kept;   // binary data kept for export ("photo"), never shown
};

// A telephone's place in the choice for Phone: home, else mobile, else one of no type but
// voice; any other kind (a pager, say) is never chosen for it.
int phoneRank(const Property& p)
{
    bool home = false, cell = false, other = false;
    for (const QByteArray& t : p.param("TYPE")) {
        const QByteArray type = t.trimmed().toLower();
        if (type == "home")
            home = true;
        else if (type == "cell" || type == "mobile" || type == "iphone")
            cell = true;
        else if (!type.isEmpty() && type != "voice" && type != "pref")
            other = true;
    }
    return home ? 0 : cell ? 1 : other ? 3 : 2;
}
constexpr int kNeverPhone = 3;

Reading readProperties(const Card& card)
{
    Reading reading;
    Fields& r = reading.fields;
    reading.uses.resize(static_cast<size_t>(card.properties.size()));
    const bool v21 = card.v21;
    std::optional<QString> fn;
    QString nName;
    bool companySet = false;
    QStringList notes;
    struct Extra {
        QString label, value;
        int index;
    };
    QList<Extra> extras;
    // A value that may end up in the memo; its label is made only then.
    struct Candidate {
        int rank;
        int pref;
        QString value;
        int index;
        const Property* property;
        QString label;
        QString groupLabel;
        QString memoLabel(bool utf8) const
        {
            QStringList types = shownTypes(*property, groupLabel, utf8);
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
    int labelIndex = -1;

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

    for (qsizetype i = 0; i < card.properties.size(); ++i) {
        const Property& p = card.properties[i];
        const int index = static_cast<int>(i);
        Use& use = reading.uses[static_cast<size_t>(i)];
        const QByteArray& name = p.name;
        // Said by the card about itself: kept, never shown.
        static const QList<QByteArray> ignored = {"PRODID", "REV", "CLIENTPIDMAP", "SORT-STRING", "NAME", "PROFILE",
                                                  "SOURCE", "X-ABUID", "X-ABSHOWAS"};
        if (p.kind == kBegin || p.kind == kEnd || p.kind == kVersion || p.kind == kXAbLabel
            || (p.kind == kOther && ignored.contains(name)))
            continue;
        if (p.kind == kOther && (name == "UID" || name == "KIND" || name == "X-ADDRESSBOOKSERVER-KIND")) {
            const QString value = unescape(rawText(p, card).value_or(QString()), v21).trimmed();
            if (name == "UID") {
                use.role = kUid;
                if (reading.uid.isEmpty())
                    reading.uid = value;
            } else {
                reading.group = reading.group || value.compare(QStringLiteral("group"), Qt::CaseInsensitive) == 0;
            }
            continue;
        }
        const QString groupLabel = p.group.isEmpty() || groupLabels.empty() || !groupLabels.count(p.group)
                                       ? QString()
                                       : groupLabels[p.group];
        if (isLeftOut(p)) {
            reading.kept += friendlyLabel(name, card.utf8).toLower();
            continue;
        }
        const std::optional<QString> text = rawText(p, card);
        if (!text)
            continue;
        const QString raw = *text;
        if (p.kind == kFn) {
            const QString value = tidyText(unescape(raw, v21));
            if (!fn) {
                fn = value;
                use.role = AddressRecord::Name;
            } else if (!value.isEmpty()) {
                extras.append(Extra{QStringLiteral("Name"), value, index});
            }
        } else if (p.kind == kN) {
            use.role = kStructuredName; // made again from Name when Name changes
            // Wanted only for a card without a name of its own.
            if (!nName.isEmpty() || (fn && !fn->isEmpty()))
                continue;
            const QStringList c = splitUnescaped(raw, u';');
            QStringList words;
            for (int k : {3, 1, 2, 0, 4}) {
                const QString w = joinComponent(c.value(k), v21, QStringLiteral(" ")).trimmed();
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
                use.role = AddressRecord::Company;
            } else if (!value.isEmpty()) {
                extras.append(Extra{withTypes(QStringLiteral("Company"), shownTypes(p, groupLabel, card.utf8)), value, index});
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
            const int rank = field == AddressRecord::Phone ? phoneRank(p) : 0;
            byField[field].append(Candidate{rank, preference(p), value, index, &p, label, groupLabel});
        } else if (p.kind == kEmail) {
            byField[AddressRecord::Email].append(Candidate{0, preference(p), tidyText(unescape(raw, v21)), index, &p,
                                                           QStringLiteral("Email"), groupLabel});
        } else if (p.kind == kAdr) {
            const QStringList c = splitUnescaped(raw, u';');
            QString part[7];
            bool onlyStreet = true;
            for (int k = 0; k < 7; ++k) {
                part[k] = joinComponent(c.value(k), v21, QStringLiteral(", "));
                onlyStreet = onlyStreet && (k == 2 || part[k].isEmpty());
            }
            QStringList lines;
            if (onlyStreet)
                lines = tidyText(part[2]).split(QStringLiteral("\r\n")); // the lines as they stand
            else
                lines = addressLines(part[0], part[1], part[2], part[3], part[4], part[5], part[6]);
            addresses.append(Candidate{0, preference(p), lines.join(QStringLiteral("\r\n")), index, &p,
                                       QStringLiteral("Address"), groupLabel});
        } else if (p.kind == kLabel) {
            if (labelText.isEmpty()) {
                labelText = tidyText(unescape(raw, v21));
                labelIndex = index;
            }
        } else if (p.kind == kNote) {
            notes += tidyText(unescape(raw, v21));
            use.role = AddressRecord::Memo;
        } else if (p.kind == kAgent && raw.trimmed().isEmpty()) {
            continue;
        } else {
            const QString value = readable(raw, v21);
            if (!value.isEmpty())
                extras.append(Extra{withTypes(friendlyLabel(name, card.utf8), shownTypes(p, groupLabel, card.utf8)), value, index});
        }
    }

    r[AddressRecord::Name] = fn && !fn->isEmpty() ? *fn : nName;
    QList<Extra> overflow;
    for (int field = 0; field < AddressRecord::fieldCount; ++field) {
        QList<Candidate>& list = byField[field];
        if (list.isEmpty())
            continue;
        if (list.size() > 1)
            std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
                return a.rank != b.rank ? a.rank < b.rank : a.pref < b.pref;
            });
        qsizetype from = 0;
        if (list.first().rank < kNeverPhone) {
            r[field] = list.first().value;
            reading.uses[static_cast<size_t>(list.first().index)].role = field;
            from = 1;
        }
        for (qsizetype i = from; i < list.size(); ++i)
            if (!list[i].value.isEmpty())
                overflow.append(Extra{list[i].memoLabel(card.utf8), list[i].value, list[i].index});
    }
    if (!addresses.isEmpty()) {
        if (addresses.size() > 1)
            std::stable_sort(addresses.begin(), addresses.end(),
                             [](const Candidate& a, const Candidate& b) { return a.pref < b.pref; });
        setAddressLines(r, addresses.first().value.split(QStringLiteral("\r\n")));
        reading.uses[static_cast<size_t>(addresses.first().index)].role = AddressRecord::Address1;
        for (qsizetype i = 1; i < addresses.size(); ++i) {
            QStringList lines = addresses[i].value.split(QStringLiteral("\r\n"));
            lines.removeAll(QString());
            if (!lines.isEmpty())
                overflow.append(Extra{addresses[i].memoLabel(card.utf8), lines.join(QStringLiteral(", ")), addresses[i].index});
        }
    } else if (!labelText.isEmpty()) {
        QStringList lines = labelText.split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        setAddressLines(r, lines);
        reading.uses[static_cast<size_t>(labelIndex)].role = AddressRecord::Address1;
    }
    reading.notes = notes.join(QStringLiteral("\r\n"));
    r[AddressRecord::Memo] = reading.notes;
    for (const Extra& e : overflow + extras) {
        Use& use = reading.uses[static_cast<size_t>(e.index)];
        use.memo = memoLine(e.label, e.value);
        reading.memoOrder.push_back(e.index);
        appendMemo(r[AddressRecord::Memo], e.label, e.value);
    }
    return reading;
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
    bool cut = false; // data longer than a line may be, passed over: its start alone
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

// Bytes as quoted-printable, in seven bits.
QByteArray encodeQuotedPrintable(QByteArrayView bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() + 16);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '=') {
            out += ch;
        } else {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A line whose value is decoded from bytes of its own (quoted-printable, or a charset) and which
// holds bytes past ASCII of a file that is not UTF-8: kept as the same value in quoted-printable
// UTF-8, so that as text it reads as it did. Nothing else is lost: a line of its own encoding is
// made again when written anyway.
QString keptText(const Property& p, const Card& card, QByteArrayView line, bool utf8)
{
    const bool ownEncoding = p.quotedPrintable || !p.param("CHARSET").isEmpty();
    const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (utf8 || ascii || !ownEncoding || p.base64)
        return decodeText(line, utf8);
    QString header = decodeText(p.written, utf8);
    for (const auto& [key, value] : p.params) {
        if (key == "CHARSET" || key == "ENCODING")
            continue;
        // Quoted where it must be, or a colon in it would end the line's name and parameters.
        QString text = decodeText(value, utf8);
        if (text.contains(u':') || text.contains(u';') || text.contains(u','))
            text = u'"' + text + u'"';
        header += u';' + decodeText(key, utf8) + u'=' + text;
    }
    return header + QStringLiteral(";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:")
           + QString::fromLatin1(encodeQuotedPrintable(rawText(p, card).value_or(QString()).toUtf8()));
}

// What one card gave.
struct CardRead {
    AddressRecord record;
    QStringList skipped;
    QStringList kept;
    bool group = false;
};

// Whether the card's lines (of a UTF-8 file), its UID aside, are those our own card of the record
// would have.
bool sameAsOwn(const std::vector<QByteArrayView>& lines, const Card& card, const AddressRecord& record)
{
    const QStringList own = ownLines(record, card.v4);
    qsizetype k = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (card.properties[static_cast<qsizetype>(i)].name == "UID")
            continue;
        if (k >= own.size() || !QAnyStringView::equal(QUtf8StringView(lines[i]), QStringView(own[k])))
            return false;
        ++k;
    }
    return k == own.size();
}

// Takes a card's lines apart and makes its record.
CardRead readCard(RawCard& raw, bool utf8)
{
    CardRead read;
    read.skipped = raw.skipped;
    Card card;
    card.beginLine = raw.beginLine;
    card.utf8 = utf8;
    std::vector<QByteArrayView> lines; // as the card has them, one for each property
    lines.reserve(static_cast<size_t>(raw.lines.size()));
    for (RawLine& l : raw.lines) {
        if (l.cut) {
            QByteArrayView name, value;
            if (nameAndValue(l.view, name, value))
                read.skipped += friendlyLabel(upperName(name), utf8).toLower();
            continue;
        }
        const QByteArrayView view = l.view; // stays on the bytes the property takes over
        std::optional<Property> p = parseLine(view, std::move(l.owned), l.line);
        if (!p)
            continue;
        // The card it would hold is left out; without it the line says nothing.
        if (p->kind == kAgent && p->value.trimmed().isEmpty())
            continue;
        card.add(std::move(*p));
        lines.push_back(view);
    }
    Reading reading = readProperties(card);
    read.group = reading.group;
    read.kept = std::move(reading.kept);
    read.record = AddressRecord::fromFields(reading.fields);
    read.record.uid = std::move(reading.uid);
    // A card that says no more than our own card of its record says needs no keeping.
    if (!utf8 || card.v21 || !sameAsOwn(lines, card, read.record)) {
        read.record.card.reserve(static_cast<qsizetype>(lines.size()));
        for (size_t i = 0; i < lines.size(); ++i)
            read.record.card += keptText(card.properties[static_cast<qsizetype>(i)], card, lines[i], utf8);
    }
    return read;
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
    // The logical line is binary data (a photo, say): held up to the longest a line may be, past
    // that passed over and left out.
    bool isData = false;
    bool passOver = false;

    auto finishLine = [&] {
        if (std::all_of(logical.cbegin(), logical.cend(), [](char c) { return c == ' ' || c == '\t'; }))
            return;
        QByteArray owned = std::move(folded);
        folded = QByteArray();
        QByteArrayView line = owned.isEmpty() ? logical : QByteArrayView(owned);
        logical = {};
        // Indented after a blank line, it continues nothing: kept as it began, it would be no
        // content line when written again.
        while (line.startsWith(' ') || line.startsWith('\t'))
            line = line.sliced(1);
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
        const bool cut = passOver || (line.size() > kMaxLineBytes && isLeftOutData(line));
        card->lines.append(RawLine{line, std::move(owned), logicalLine, cut});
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
            if (!isData && logical.size() < 256)
                isData = isLeftOutData(logical);
            passOver = passOver || (isData && logical.size() > kMaxLineBytes);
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
            isData = false;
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
    std::vector<CardRead> reads(static_cast<size_t>(n));
    CardRead* out = reads.data();
    RawCard* in = cards.data();
    auto work = [&, out, in](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            out[i] = readCard(in[i], text.utf8);
    };
    const unsigned threads = n >= 1024 ? std::clamp(std::thread::hardware_concurrency(), 1u, 8u) : 1u;
    std::vector<std::thread> helpers;
    const qsizetype share = (n + threads - 1) / threads;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work, qMin(n, t * share), qMin(n, (t + 1) * share));
    work(0, qMin(n, share));
    for (std::thread& h : helpers)
        h.join();
    result.records.reserve(n);
    for (CardRead& read : reads) {
        result.skipped += read.skipped;
        // A group of contacts is no person of the book.
        if (read.group) {
            result.skipped += QStringLiteral("group");
            continue;
        }
        result.kept += read.kept;
        result.records += std::move(read.record);
    }
    if (progress)
        progress(bytes.size());
    return result;
}

namespace {

// ---------------------------------------------------------------- writing a kept card

// The text of a kept line's bytes, which are UTF-8; a U+FEFF they begin with is text too.
QString utf8Text(QByteArrayView bytes)
{
    return decodeText(bytes, true);
}

QString paramValue(const QByteArray& value)
{
    const QString text = utf8Text(value);
    if (text.contains(u':') || text.contains(u';') || text.contains(u','))
        return u'"' + text + u'"';
    return text;
}

// The line's group, name and parameters made again, with the parameters `keep` refuses left out.
// `name` replaces the name as written when given.
QString headerOf(const Property& p, const std::function<bool(const QByteArray&, const QByteArray&)>& keep,
                 const QString& name = QString())
{
    QString out = name.isEmpty() ? utf8Text(p.written) : name;
    QList<QByteArray> keys;
    QList<QStringList> values;
    for (const auto& [key, value] : p.params) {
        if (!keep(key, value))
            continue;
        qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys += key;
            values += QStringList();
            at = keys.size() - 1;
        }
        values[at] += paramValue(value);
    }
    for (qsizetype i = 0; i < keys.size(); ++i)
        out += u';' + utf8Text(keys[i]) + u'=' + values[i].join(u',');
    return out;
}

// The header of a line whose text value is written anew, as 3.0 and 4.0 write text.
QString textHeader(const Property& p, const QString& name = QString())
{
    return headerOf(p, [](const QByteArray& key, const QByteArray&) { return key != "ENCODING" && key != "CHARSET"; },
                    name);
}

// The name as written with another name: "item1.LABEL" as an ADR is "item1.ADR".
QString renamed(const Property& p, const char* name)
{
    const QString written = utf8Text(p.written);
    return written.left(written.lastIndexOf(u'.') + 1) + QString::fromLatin1(name);
}

// The media type of binary data given in base64, from its TYPE (JPEG, or image/jpeg).
QByteArray mediaTypeOf(const Property& p)
{
    static const std::map<QByteArray, QByteArray> known = {
        {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},   {"png", "image/png"},  {"gif", "image/gif"},
        {"bmp", "image/bmp"},   {"tiff", "image/tiff"},  {"wave", "audio/wav"}, {"wav", "audio/wav"},
        {"mp3", "audio/mpeg"},  {"pgp", "application/pgp-keys"}, {"x509", "application/pkix-cert"}};
    for (const QByteArray& t : p.param("MEDIATYPE"))
        if (!t.trimmed().isEmpty())
            return t.trimmed().toLower();
    for (const QByteArray& t : p.param("TYPE")) {
        const QByteArray type = t.trimmed().toLower();
        if (type.contains('/'))
            return type;
        if (auto it = known.find(type); it != known.end())
            return it->second;
    }
    return "application/octet-stream";
}

bool namesFormat(const QByteArray& type)
{
    const QByteArray t = type.trimmed().toLower();
    return t.contains('/') || t == "jpeg" || t == "jpg" || t == "png" || t == "gif" || t == "bmp" || t == "tiff"
           || t == "wave" || t == "wav" || t == "mp3" || t == "pgp" || t == "x509";
}

// A photo, logo, sound or key that is a URI, said to be one: 3.0 reads them as binary data
// unless told.
QString saidUri(const Property& p, const QString& raw)
{
    if (!p.param("VALUE").isEmpty())
        return raw;
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'"')
            quoted = !quoted;
        else if (raw[i] == u':' && !quoted)
            return raw.left(i) + QStringLiteral(";VALUE=uri") + raw.mid(i);
    }
    return raw;
}

// Binary data of a card of another version, as the version written gives it: base64 with
// ENCODING=b in 3.0, a data: URI in 4.0 (base64 still for what 4.0 has no data for).
QString binaryLine(const Property& p, const QString& raw, bool v4)
{
    if (p.base64) {
        QByteArray data = p.value.toByteArray();
        data.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
        // Only a photo, logo, sound or key is data as a data: URI.
        if (!v4 || !isBinaryKind(p.name))
            return headerOf(p, [](const QByteArray& key, const QByteArray&) { return key != "ENCODING"; })
                   + QStringLiteral(";ENCODING=b:") + utf8Text(data);
        const QString header = headerOf(p, [](const QByteArray& key, const QByteArray& value) {
            return key != "ENCODING" && key != "VALUE" && key != "MEDIATYPE" && !(key == "TYPE" && namesFormat(value));
        });
        return header + QStringLiteral(":data:") + utf8Text(mediaTypeOf(p)) + QStringLiteral(";base64,")
               + utf8Text(data);
    }
    // data:<type>;base64,<data>, whose scheme, type and "base64" may be in any case.
    const QByteArrayView value = p.value.trimmed();
    const qsizetype comma = value.indexOf(',');
    if (v4)
        return raw;
    const QByteArrayView head = comma < 0 ? QByteArrayView() : value.first(comma).sliced(5);
    if (head.size() < 7 || head.last(7).compare(";base64", Qt::CaseInsensitive) != 0)
        return saidUri(p, raw);
    const QByteArray type = head.first(head.size() - 7).toByteArray().toLower();
    const QByteArray format = type.mid(type.indexOf('/') + 1).toUpper();
    QString header = headerOf(p, [](const QByteArray& key, const QByteArray&) { return key != "VALUE" && key != "MEDIATYPE"; });
    header += QStringLiteral(";ENCODING=b");
    if (!format.isEmpty())
        header += QStringLiteral(";TYPE=") + utf8Text(format);
    return header + u':' + utf8Text(value.sliced(comma + 1));
}

// A kept line as the version written has it: as it was read, unless it is of 2.1, or names a
// charset or quoted-printable of its own (our cards are UTF-8 and plain), or holds binary data
// in the other version's form.
QString keptLine(const Property& p, const QString& raw, const Card& card, bool v4)
{
    if (isLeftOut(p))
        return !card.v21 && card.v4 == v4 ? raw : binaryLine(p, raw, v4);
    const QString text = rawText(p, card).value_or(QString());
    // A TEL whose VALUE is not text is a URI to 4.0, and to the others only with VALUE=uri: one
    // that begins "tel:" would read as another number in the other version. It is written as text.
    const auto readsAsUri = [&p](bool version4) {
        return p.hasParamValue("VALUE", "uri") || (version4 && !p.hasParamValue("VALUE", "text"));
    };
    const bool telMoves = p.kind == kTel && readsAsUri(card.v4) != readsAsUri(v4)
                          && tidyText(unescape(text, card.v21)).startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive);
    if (!telMoves && !card.v21 && !p.quotedPrintable && p.param("CHARSET").isEmpty())
        return card.v4 && !v4 && isBinaryKind(p.name) ? saidUri(p, raw) : raw;
    if (telMoves) {
        const QString header = headerOf(p, [](const QByteArray& key, const QByteArray&) {
            return key != "ENCODING" && key != "CHARSET" && key != "VALUE";
        });
        QString number = tidyText(unescape(text, card.v21));
        if (readsAsUri(card.v4)) // read as the number after the scheme
            number = number.mid(4);
        return header + (v4 ? QStringLiteral(";VALUE=text:") : QStringLiteral(":")) + escapeText(number);
    }
    if (!card.v21) {
        // Decoded, the value is in the syntax of the version written already: only its line
        // breaks, which a content line cannot hold, become \n. A NUL (quoted-printable "=00") is
        // no text; the reader drops it anyway.
        QString value = tidyText(text);
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
        return textHeader(p) + u':' + value;
    }
    // 2.1's text, component by component: read as one text or as components, the value says the
    // same. A NUL is dropped as above.
    static const QList<QByteArray> uris = {"URL", "CALURI", "CALADRURI", "FBURL", "SOURCE", "IMPP", "MEMBER"};
    const bool uri = uris.contains(p.name);
    QStringList parts;
    for (const QString& part : splitUnescaped(text, u';'))
        parts += escapeText(unescape(part, card.v21).remove(QChar(0)), !uri);
    return textHeader(p) + u':' + parts.join(u';');
}

// Where the lines of `run` stand in `memo` as a whole, none of them taken yet, searching back
// from `before`; -1 when nowhere.
qsizetype findRun(const QStringList& memo, const std::vector<bool>& taken, const QStringList& run, qsizetype before)
{
    for (qsizetype at = before - run.size(); at >= 0; --at) {
        bool found = true;
        for (qsizetype k = 0; found && k < run.size(); ++k)
            found = !taken[static_cast<size_t>(at + k)] && memo[at + k] == run[k];
        if (found)
            return at;
    }
    return -1;
}

// Whether a 3.0 LABEL is the text of that ADR: of one group, or of the same types.
bool labelsAddress(const Property& label, const Property& adr)
{
    if (!label.group.isEmpty() || !adr.group.isEmpty())
        return label.group == adr.group;
    const auto types = [](const Property& p) {
        QList<QByteArray> out;
        for (const QByteArray& t : p.param("TYPE"))
            if (const QByteArray type = t.trimmed().toLower(); type != "pref" && !out.contains(type))
                out += type;
        std::sort(out.begin(), out.end());
        return out;
    };
    return types(label) == types(adr);
}

// The card of a record imported from it, written again: each of its lines as it was, but those of
// the fields changed here, made anew with their parameters (a mobile stays TYPE=CELL), and
// dropped when the field was emptied; a field filled here that the card had not gets our own
// line. The memo is the card's notes followed by "Label: value" lines for what has no field; such
// a line still in the memo as it came stands for its property, which is written as it was, and
// never also into the NOTE. A line the user changed or removed takes its property with it, and
// what the user typed is in the NOTE, so nothing is written twice and nothing typed is lost.
void writeKeptCard(QByteArray& out, const AddressRecord& r, bool v4)
{
    Card card;
    QStringList raws;
    raws.reserve(r.card.size());
    for (const QString& line : r.card) {
        // No card holds a line that breaks, or begins as a continuation (a hand edit of the file).
        if (line.isEmpty() || line[0] == u' ' || line[0] == u'\t' || line.contains(u'\r') || line.contains(u'\n')
            || line.contains(QChar(0)))
            continue;
        QByteArray bytes = line.toUtf8();
        const QByteArrayView view(bytes);
        std::optional<Property> p = parseLine(view, std::move(bytes), 0); // the view stays on the moved bytes
        if (!p)
            continue;
        card.add(std::move(*p));
        raws += line;
    }
    const Reading was = readProperties(card);
    // Every 2.1 line is made again: its bare PREF, a type to 3.0, is the PREF parameter of 4.0.
    if (card.v21 && v4)
        for (Property& p : card.properties) {
            const qsizetype before = p.params.size();
            p.params.removeIf([](const std::pair<QByteArray, QByteArray>& param) {
                return param.first == "TYPE" && param.second.compare("PREF", Qt::CaseInsensitive) == 0;
            });
            if (p.params.size() < before && p.param("PREF").isEmpty())
                p.params.append({QByteArrayLiteral("PREF"), QByteArrayLiteral("1")});
        }
    // The book stores a double quote as U+201D, so a field that held one is no edit.
    const auto stored = [](QString text) { return text.replace(u'"', QChar(0x201D)); };
    const auto changed = [&](int field) { return stored(r.field(field)) != stored(was.fields[field]); };
    bool addressChanged = false;
    for (int f = AddressRecord::Address1; f <= AddressRecord::Address5; ++f)
        addressChanged = addressChanged || changed(f);
    const Property* shownAddress = nullptr;
    for (qsizetype i = 0; i < card.properties.size(); ++i)
        if (was.uses[static_cast<size_t>(i)].role == AddressRecord::Address1 && card.properties[i].kind == kAdr)
            shownAddress = &card.properties[i];

    // Which properties' memo lines are still there as they came; the rest of the memo is the note.
    const QStringList memo = r.field(AddressRecord::Memo).split(QStringLiteral("\r\n"));
    const QStringList memoStored = stored(r.field(AddressRecord::Memo)).split(QStringLiteral("\r\n"));
    std::vector<bool> taken(static_cast<size_t>(memo.size()), false);
    std::vector<bool> shown(static_cast<size_t>(card.properties.size()), false);
    qsizetype before = memo.size();
    for (auto it = was.memoOrder.rbegin(); it != was.memoOrder.rend(); ++it) {
        const QStringList run = stored(was.uses[static_cast<size_t>(*it)].memo).split(QStringLiteral("\r\n"));
        qsizetype at = findRun(memoStored, taken, run, before);
        if (at < 0)
            at = findRun(memoStored, taken, run, memo.size()); // moved by the user
        if (at < 0)
            continue;
        for (qsizetype k = 0; k < run.size(); ++k)
            taken[static_cast<size_t>(at + k)] = true;
        shown[static_cast<size_t>(*it)] = true;
        before = at;
    }
    QStringList rest;
    for (qsizetype i = 0; i < memo.size(); ++i)
        if (!taken[static_cast<size_t>(i)])
            rest += memo[i];
    const QString note = rest.join(QStringLiteral("\r\n"));
    const bool noteChanged = stored(note) != stored(was.notes);

    writeLine(out, v4 ? QStringLiteral("VERSION:4.0") : QStringLiteral("VERSION:3.0"));
    std::array<bool, AddressRecord::fieldCount> had{};
    bool hadN = false, uidWritten = false, noteWritten = false;
    for (qsizetype i = 0; i < card.properties.size(); ++i) {
        const Property& p = card.properties[i];
        const Use& use = was.uses[static_cast<size_t>(i)];
        const auto keep = [&] { writeLine(out, keptLine(p, raws[i], card, v4)); };
        if (p.kind == kBegin || p.kind == kEnd || p.kind == kVersion)
            continue;
        switch (use.role) {
        case kUid:
            if (uidWritten)
                break; // one UID, the record's
            uidWritten = true;
            if (unescape(rawText(p, card).value_or(QString()), card.v21).trimmed() == r.uid)
                keep();
            else
                writeLine(out, textHeader(p) + u':' + escapeText(r.uid));
            break;
        case kStructuredName:
            hadN = true;
            if (changed(AddressRecord::Name))
                writeLine(out, textHeader(p) + u':' + nameParts(r.field(AddressRecord::Name)));
            else
                keep();
            break;
        case AddressRecord::Name:
            had[AddressRecord::Name] = true;
            if (changed(AddressRecord::Name))
                writeLine(out, textHeader(p) + u':' + escapeText(r.field(AddressRecord::Name)));
            else
                keep();
            break;
        case AddressRecord::Company:
        case AddressRecord::Email:
        case AddressRecord::Phone:
        case AddressRecord::WorkPhone:
        case AddressRecord::Fax: {
            had[use.role] = true;
            const QString value = r.field(use.role);
            if (!changed(use.role)) {
                keep();
            } else if (!value.isEmpty()) {
                // A number written anew is text: a tel: URI would not hold what was typed.
                const bool uri = p.kind == kTel
                                 && (p.hasParamValue("VALUE", "uri") || p.value.trimmed().startsWith("tel:")
                                     || p.value.trimmed().startsWith("TEL:"));
                QString header = uri ? headerOf(p, [](const QByteArray& key, const QByteArray&) {
                                           return key != "ENCODING" && key != "CHARSET" && key != "VALUE";
                                       })
                                     : textHeader(p);
                if (uri && v4)
                    header += QStringLiteral(";VALUE=text");
                writeLine(out, header + u':' + escapeText(value));
            }
            break;
        }
        case AddressRecord::Address1: {
            had[AddressRecord::Address1] = true;
            if (!addressChanged) {
                keep();
                break;
            }
            const QString street = addressStreet(r);
            if (street.isEmpty())
                break;
            // A label or position of the old address would not describe the new one.
            const QString header = headerOf(
                p,
                [](const QByteArray& key, const QByteArray&) {
                    return key != "ENCODING" && key != "CHARSET" && key != "LABEL" && key != "GEO";
                },
                p.kind == kLabel ? renamed(p, "ADR") : QString());
            writeLine(out, header + QStringLiteral(":;;") + street + QStringLiteral(";;;;"));
            break;
        }
        case AddressRecord::Memo:
            had[AddressRecord::Memo] = true;
            if (!noteChanged)
                keep();
            else if (!noteWritten && !note.isEmpty())
                writeLine(out, textHeader(p) + u':' + escapeText(note));
            noteWritten = true;
            break;
        default:
            if (!use.memo.isEmpty() && !shown[static_cast<size_t>(i)])
                break;
            // The old address's text would not describe the new one.
            if (p.kind == kLabel && addressChanged && shownAddress && labelsAddress(p, *shownAddress))
                break;
            keep();
        }
    }
    if (!had[AddressRecord::Name])
        writeLine(out, ownLine(r, AddressRecord::Name, v4));
    if (!hadN && !v4) // 3.0 wants one
        writeLine(out, QStringLiteral("N:") + nameParts(r.field(AddressRecord::Name)));
    for (int field : kOwnFields) {
        if (had[field])
            continue;
        const QString line = field == AddressRecord::Memo ? (note.isEmpty() ? QString() : QStringLiteral("NOTE:") + escapeText(note))
                                                          : ownLine(r, field, v4);
        if (!line.isEmpty())
            writeLine(out, line);
    }
    if (!uidWritten && !r.uid.isEmpty())
        writeLine(out, QStringLiteral("UID:") + escapeText(r.uid));
}

} // namespace

QByteArray writeVCards(const QList<AddressRecord>& records, Format version)
{
    const bool v4 = version != Format::VCard3;
    QByteArray out;
    out.reserve(records.size() * 256);
    for (const AddressRecord& r : records) {
        writeLine(out, QStringLiteral("BEGIN:VCARD"));
        if (r.card.isEmpty()) {
            for (const QString& line : ownLines(r, v4))
                writeLine(out, line);
            if (!r.uid.isEmpty())
                writeLine(out, QStringLiteral("UID:") + escapeText(r.uid));
        } else {
            writeKeptCard(out, r, v4);
        }
        writeLine(out, QStringLiteral("END:VCARD"));
    }
    return out;
}

QByteArray writeCard(const AddressRecord& record)
{
    bool v3 = false;
    for (const QString& line : record.card)
        if (line.startsWith(QLatin1String("VERSION:"), Qt::CaseInsensitive)) {
            v3 = line.mid(8).trimmed().startsWith(u"3.");
            break;
        }
    return writeVCards({record}, v3 ? Format::VCard3 : Format::VCard4);
}

} // namespace address::contacts
