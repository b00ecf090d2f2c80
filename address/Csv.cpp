// CSV with a header row: ours (one column per field), and the columns of the usual address book
// exports, matched without regard to case. A column we have no field for goes to the memo.
#include "address/Contacts.h"

#include <QHash>
#include <map>
#include <optional>

namespace address::contacts {

namespace {

// Indexed by AddressRecord field number: writeCsv puts field f under entry f, so the order here
// must follow the record's. Each name is also one classify knows in lower case, which is what lets
// an exported file be read back into the same fields; a name changed here needs its match there.
const char* const kHeaders[AddressRecord::fieldCount] = {
    "Name", "Company", "Phone", "Work Phone", "Email", "Fax",
    "Address 1", "Address 2", "Address 3", "Address 4", "Address 5", "Memo",
};

// Quotes only a value that would otherwise be split or misread: one holding a comma, a quote or a
// line break. Ann "Bo" Lee becomes "Ann ""Bo"" Lee", and parse undoes exactly this.
QString csvField(const QString& value)
{
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\r') && !value.contains(u'\n'))
        return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer pair goes on; in the other order the enclosing
    // quotes would be doubled too.
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

// Writes the header row first, so an empty list still gives a file with column names. Each record
// then becomes one row of fieldCount cells, blank ones included, which keeps cells and headers
// aligned.
QByteArray writeCsv(const QList<AddressRecord>& records)
{
    QString out;
    QStringList header;
    for (const char* h : kHeaders)
        header += QString::fromLatin1(h);
    out += header.join(u',') + QStringLiteral("\r\n");
    QByteArray bytes;
    for (const AddressRecord& r : records) {
        for (int f = 0; f < AddressRecord::fieldCount; ++f) {
            if (f)
                out += u',';
            out += csvField(r.field(f));
        }
        out += QStringLiteral("\r\n");
        // Text is turned into UTF-8 in pieces of a little over 1,048,576 characters, so the whole
        // export never sits in memory as UTF-16 as well. The test comes only after a finished row,
        // so a piece never ends inside a character.
        if (out.size() > 1 << 20) {
            bytes += out.toUtf8();
            out.clear();
        }
    }
    bytes += out.toUtf8();
    return bytes;
}

namespace {

// What a column holds.
enum class Role {
    // The default for a header classify does not recognise. Its cells still reach the memo under
    // that header.
    Unknown,
    // Known but worthless to a contact: the cells are dropped, not even kept in the memo.
    Ignored,
    FullName,
    Prefix,
    First,
    Middle,
    Last,
    Suffix,
    Company,
    Phone,
    WorkPhone,
    Fax,
    Email,
    Memo,
    OwnLine,      // our "Address 1" .. "Address 5"
    TypedPhone,   // Google: "Phone 1 - Value", typed by "Phone 1 - Type"
    TypedEmail,   // Google: "E-mail 1 - Value"
    TypeOf,       // Google: "Phone 1 - Type" / "- Label"
    AddressPart,  // a part of a postal address group
};

// Indexes into the array of parts readCsv keeps for each address group. Formatted has to stay
// last, because that array is sized Formatted + 1.
enum Part { Street, Street2, Street3, PoBox, Extended, City, Region, Code, Country, Formatted };

// What classify makes of one header. The meaning of rank depends on the role: a lower one is
// preferred among phones, faxes and emails, for OwnLine it is the offset from Address1, and for
// AddressPart it both identifies the group and orders it among the others.
struct Column {
    Role role = Role::Unknown;
    int rank = 0;     // order of preference within the role; own line: which line
    QString group;    // address group, or the key tying a Google value to its type
    int part = 0;
};

// Turns a header into a Column, ignoring case and outer spaces. The fixed table is asked first,
// then the numbered pattern is tried; a header that fits neither comes back Unknown. The table is
// built once, on the first call.
Column classify(const QString& header)
{
    const QString h = header.trimmed().toLower();
    static const QHash<QString, Column> fixed = [] {
        QHash<QString, Column> t;
        auto add = [&t](Role role, std::initializer_list<const char*> names) {
            int rank = 0;
            // Position in the list is the preference: among the phone names "home phone" gets rank
            // 1 and "mobile phone" rank 3, so a filled home number is taken before a mobile one.
            // Reordering a list changes which number is imported.
            for (const char* n : names)
                t.insert(QString::fromLatin1(n), Column{role, rank++, {}, 0});
        };
        add(Role::FullName, {"name", "display name", "full name"});
        add(Role::Prefix, {"title", "name prefix", "prefix"});
        add(Role::First, {"first name", "given name"});
        add(Role::Middle, {"middle name", "additional name"});
        add(Role::Last, {"last name", "family name", "surname"});
        add(Role::Suffix, {"suffix", "name suffix"});
        add(Role::Company, {"company", "organization", "organisation", "organization name", "organization 1 - name"});
        // Home, else mobile, else a number of no kind.
        add(Role::Phone, {"phone", "home phone", "home phone 2", "mobile phone", "mobile number", "primary phone",
                          "other phone"});
        add(Role::WorkPhone, {"work phone", "business phone", "company main phone", "business phone 2"});
        add(Role::Fax, {"fax", "fax number", "home fax", "business fax", "other fax"});
        add(Role::Email, {"email", "e-mail", "email address", "e-mail address", "primary email", "e-mail 2 address",
                          "secondary email", "e-mail 3 address"});
        add(Role::Memo, {"memo", "notes", "note"});
        for (int i = 1; i <= 5; ++i)
            t.insert(QStringLiteral("address %1").arg(i), Column{Role::OwnLine, i - 1, {}, 0});
        for (const char* n : {"e-mail display name", "e-mail type", "e-mail 2 display name", "e-mail 2 type",
                              "e-mail 3 display name", "e-mail 3 type", "file as", "initials"})
            t.insert(QString::fromLatin1(n), Column{Role::Ignored, 0, {}, 0});
        // Postal address groups of Outlook and Thunderbird.
        const std::pair<const char*, int> parts[] = {
            {"street", Street},       {"street 2", Street2},       {"street 3", Street3},
            {"address 2", Street2},   {"address po box", PoBox},   {"po box", PoBox},
            {"city", City},           {"state", Region},           {"postal code", Code},
            {"zipcode", Code},        {"zip code", Code},          {"zip", Code},
            {"country", Country},     {"country/region", Country}, {"address", Formatted},
        };
        int rank = 0;
        for (const char* g : {"home", "business", "work", "other"}) {
            // Each group name is combined with each suffix, giving keys such as "home city" or
            // "business postal code". All keys of one group share its rank, which gathers them
            // into one address later: home 0, business 1, work 2, other 3.
            for (const auto& [suffix, part] : parts)
                t.insert(QStringLiteral("%1 %2").arg(QString::fromLatin1(g), QString::fromLatin1(suffix)),
                         Column{Role::AddressPart, rank, QString::fromLatin1(g), part});
            ++rank;
        }
        return t;
    }();
    if (auto it = fixed.constFind(h); it != fixed.constEnd())
        return *it;

    // Google: "Phone 1 - Value", "E-mail 2 - Type", "Address 1 - City".
    const qsizetype dash = h.indexOf(QStringLiteral(" - "));
    // Worked through for "Phone 2 - Value": the head is "phone 2", the tail "value", the number 2
    // and the kind "phone", so the result is TypedPhone with rank 102 and key "p2". A head that
    // does not end in a number falls through to Unknown.
    if (dash > 0) {
        const QString head = h.left(dash);
        const QString tail = h.mid(dash + 3);
        const qsizetype space = head.lastIndexOf(u' ');
        bool numbered = false;
        const int n = space > 0 ? head.mid(space + 1).toInt(&numbered) : 0;
        if (numbered) {
            const QString kind = head.left(space);
            // The letter in the key keeps the numbering of phones, emails and addresses apart, so
            // the type of phone 1 ("p1") is never taken for that of email 1 ("e1").
            if ((kind == u"phone" || kind == u"e-mail" || kind == u"email") && (tail == u"type" || tail == u"label"))
                return Column{Role::TypeOf, n, kind.startsWith(u'p') ? QStringLiteral("p%1").arg(n) : QStringLiteral("e%1").arg(n), 0};
            if (kind == u"phone" && tail == u"value")
                return Column{Role::TypedPhone, 100 + n, QStringLiteral("p%1").arg(n), 0};
            // The 100 ranks these after the fixed email names, whose ranks are list positions
            // below 10; among themselves they go by number.
            if ((kind == u"e-mail" || kind == u"email") && tail == u"value")
                return Column{Role::TypedEmail, 100 + n, QStringLiteral("e%1").arg(n), 0};
            if (kind == u"address") {
                static const QHash<QString, int> googleParts = {
                    {QStringLiteral("street"), Street},     {QStringLiteral("city"), City},
                    {QStringLiteral("po box"), PoBox},       {QStringLiteral("region"), Region},
                    {QStringLiteral("postal code"), Code},   {QStringLiteral("country"), Country},
                    {QStringLiteral("extended address"), Extended}, {QStringLiteral("formatted"), Formatted},
                };
                // Numbers start at 1 and ranks at 0, so "Address 1 - City" lands in group rank 0
                // and is the first considered for the address lines.
                if (auto it = googleParts.constFind(tail); it != googleParts.constEnd())
                    return Column{Role::AddressPart, n - 1, QStringLiteral("address %1").arg(n), *it};
                if (tail == u"type" || tail == u"label")
                    return Column{Role::TypeOf, n, QStringLiteral("a%1").arg(n), 0};
            }
        }
    }
    return Column{};
}

// The result of parse. When error is set, rows holds only what was complete before the damage, so
// a caller that needs the whole file must check error first.
struct Rows {
    QList<QStringList> rows;
    QList<int> lines; // the line each row begins on
    QString error;
};

// RFC 4180, leniently: any line break ends a record, a quote inside an unquoted field is text.
Rows parse(const QString& text, const QString& quotedName, const ReadProgress& progress, qsizetype totalBytes)
{
    Rows out;
    QStringList row;
    QString field;
    int line = 1;
    int rowLine = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    qsizetype lastReport = 0;
    // Closes the current field and then the row. A row of one empty field is dropped, so blank
    // lines ahead of the header do not stop it from being rows[0]; a line holding only commas has
    // several fields and is kept.
    auto endRow = [&] {
        row += field;
        field.clear();
        // A blank line is no record.
        if (!(row.size() == 1 && row.first().isEmpty())) {
            out.rows += row;
            out.lines += rowLine;
        }
        row.clear();
    };
    while (i < n) {
        const QChar c = text[i];
        // A quote opens a quoted field only when nothing has been collected for the field yet. In
        // 5"x7 the quote is an ordinary character and falls to the last branch.
        if (c == u'"' && field.isEmpty()) {
            // Remembered because line moves on with every break inside the quotes, while the error
            // should point to where the field began.
            const int quoteLine = line;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar d = text[i];
                if (d == u'"') {
                    // A doubled quote stands for one: "a""b" yields a"b. A quote followed by
                    // anything else, or by the end of the text, closes the field.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                // Counts a CR LF pair once: the CR is passed over when an LF follows, and the LF
                // then counts. A lone CR counts by itself. The characters themselves stay in the
                // field.
                if (d == u'\n' || (d == u'\r' && !(i + 1 < n && text[i + 1] == u'\n')))
                    ++line;
                field += d;
                ++i;
            }
            if (!closed) {
                out.error = QStringLiteral("%1 is damaged: the quoted field that begins on line %2 never ends. "
                                           "Nothing was imported.")
                                .arg(quotedName)
                                .arg(quoteLine);
                return out;
            }
            continue; // what follows the closing quote up to the delimiter is text
        }
        if (c == u',') {
            row += field;
            field.clear();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            // Ends the row before the line counter moves, so rowLine still names the line the row
            // began on. The LF of a CR LF pair is skipped here, or it would be counted as a
            // further line.
            endRow();
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            ++i;
            ++line;
            rowLine = line;
            // Checked only at row ends, and reported after at least 32 * 1024 further characters,
            // so that small rows do not flood the callback.
            if (progress && i - lastReport >= 32 * 1024) {
                // Characters stand in for bytes closely enough for a progress bar.
                progress(qMin(totalBytes, i));
                lastReport = i;
            }
        } else {
            field += c;
            ++i;
        }
    }
    // Picks up a last line without a line break. After "a," the field is empty but the row is not,
    // so the empty second field is kept; after a final line break both are empty and no row is
    // added.
    if (!field.isEmpty() || !row.isEmpty())
        endRow();
    return out;
}

// The test for whether a header row belongs to a contacts file: one recognised column is enough,
// but Ignored names do not count.
bool namesContactColumn(const QList<Column>& columns)
{
    return std::any_of(columns.cbegin(), columns.cend(),
                       [](const Column& c) { return c.role != Role::Unknown && c.role != Role::Ignored; });
}

// Google's kinds of phone in the order Phone takes them: home, else mobile, else one of no
// kind; any other (a pager, say) only ever goes to the memo.
constexpr int kNeverPhone = 3000;
// The steps of 1000 outweigh the column rank that readCsv adds. A mobile in Phone 1 gets 1000 +
// 101 = 1101 and a home number in Phone 2 gets 0 + 102 = 102, so the home number wins although it
// comes later.
int googlePhoneRank(const QString& type)
{
    const QString t = type.trimmed().toLower().remove(QStringLiteral("* "));
    if (t.contains(QStringLiteral("home")))
        return 0;
    if (t.contains(QStringLiteral("mobile")) || t.contains(QStringLiteral("cell")))
        return 1000;
    if (t.isEmpty() || t == u"other" || t == u"main" || t == u"voice")
        return 2000;
    return kNeverPhone;
}

// What a column of another program's says when it says nothing: Outlook's fields that always
// hold a value, Google's group of every contact. Such a value is not worth a memo line.
QString withoutDefault(const QString& header, const QString& value)
{
    const QString h = header.trimmed().toLower();
    const QString v = value.trimmed();
    static const std::pair<const char*, const char*> defaults[] = {
        {"gender", "Unspecified"}, {"priority", "Normal"}, {"private", "False"}, {"sensitivity", "Normal"}};
    for (const auto& [column, said] : defaults)
        if (h == QLatin1String(column) && v.compare(QLatin1String(said), Qt::CaseInsensitive) == 0)
            return QString();
    if (h == u"labels" || h == u"group membership") {
        // Only the catch-all group is removed: "Friends ::: * myContacts" leaves "Friends", and "*
        // myContacts" alone leaves nothing.
        QStringList labels = v.split(QStringLiteral(" ::: "));
        labels.removeIf([](const QString& l) {
            return l.trimmed().compare(QStringLiteral("* myContacts"), Qt::CaseInsensitive) == 0;
        });
        return labels.join(QStringLiteral(" ::: "));
    }
    return value;
}

// Builds the memo label: "Phone" with type "* Mobile" gives "Phone (Mobile)", and with a blank
// type just "Phone".
QString typedLabel(const QString& base, const QString& type)
{
    QString t = type.trimmed();
    if (t.startsWith(QStringLiteral("* ")))
        t = t.mid(2);
    return t.isEmpty() ? base : QStringLiteral("%1 (%2)").arg(base, t);
}

} // namespace

// A quick judgement from the start of a file, using the same parse and classify as the real read.
// It leans towards yes: true means only that readCsv is worth trying, since that judges the
// complete header again.
bool csvStartNamesContacts(QByteArrayView start, bool whole)
{
    const bool bom = start.startsWith("\xEF\xBB\xBF");
    if (bom)
        start = start.sliced(3);
    if (!whole) {
        // Only whole lines: the start may end inside a character or a field.
        qsizetype end = start.size();
        // Backs up to just after the last line break: "Name,Phone\r\nAn" is cut to its first line
        // with the break.
        while (end > 0 && start[end - 1] != '\n' && start[end - 1] != '\r')
            --end;
        if (end == 0) {
            // One line longer than the start: its fields but the last, which may be cut.
            const qsizetype comma = start.lastIndexOf(',');
            // With no line break, "Name,Phone,Wo" is cut to "Name,Phone". Without a comma either,
            // nothing is left, and the empty result counts as a yes below.
            end = comma < 0 ? 0 : comma;
        }
        start = start.first(end);
    }
    // Either reading of the text may be the one the whole file gets.
    const FileText text = examineText(start, false);
    for (const bool utf8 : {true, false}) {
        if (utf8 && !text.utf8)
            continue;
        const Rows rows = parse(decodeText(start, utf8), QString(), {}, start.size());
        // The parse error is not looked at. A quote left open in a later row does not matter,
        // because the header row is already complete by then.
        if (rows.rows.isEmpty())
            return true; // a header cut inside quotes cannot be judged here: the whole read will
        QList<Column> columns;
        for (const QString& h : rows.rows.first())
            columns += classify(h);
        if (namesContactColumn(columns))
            return true;
    }
    return false;
}

// Reads in stages: decode, split into rows, classify the header, then build one record from each
// further row. A failure in the first three returns an error and no records. Within a row, cells
// are first collected by role and only then placed, because the best phone or address is known
// only once all columns have been seen.
ReadResult readCsv(const QByteArray& input, const QString& fileName, const ReadProgress& progress)
{
    ReadResult result;
    const QString quoted = QStringLiteral("\"%1\"").arg(fileName);
    const bool bom = input.startsWith("\xEF\xBB\xBF");
    // A view, not a copy: the file may be large.
    const QByteArray bytes = bom ? QByteArray::fromRawData(input.constData() + 3, input.size() - 3) : input;
    const FileText text = examineText(bytes, bom);
    if (!text.error.isEmpty()) {
        result.error = QStringLiteral("%1 cannot be imported: %2.").arg(quoted, text.error);
        return result;
    }
    Rows rows = parse(decodeText(bytes, text.utf8), quoted, progress, input.size());
    if (!rows.error.isEmpty()) {
        result.error = rows.error;
        return result;
    }
    // A file without rows gives an empty header here, which names no contact column and so ends in
    // the error below.
    const QStringList header = rows.rows.value(0);
    QList<Column> columns;
    for (const QString& h : header)
        columns += classify(h);
    if (!namesContactColumn(columns)) {
        result.error = QStringLiteral("%1 is neither a vCard file nor a CSV file of contacts: its first line names "
                                      "no column of contact data. Nothing was imported.")
                           .arg(quoted);
        return result;
    }

    // A value waiting for a place: rank decides who gets the field, and label is what the memo
    // shows if it gets none.
    struct Candidate {
        int rank;
        QString label;
        QString value;
    };
    for (qsizetype r = 1; r < rows.rows.size(); ++r) {
        const QStringList& row = rows.rows[r];
        AddressRecord record;
        std::map<Role, QString> name;
        std::map<int, QList<Candidate>> byField;
        QHash<QString, QString> types;
        QList<Candidate> extras;
        // An ordered map, so the loop over the groups meets the lowest rank first: home before
        // business, address 1 before address 2.
        std::map<int, std::pair<QString, std::array<QString, Formatted + 1>>> groups; // rank -> (group, parts)
        bool ownLines = false;
        QStringList notes;

        // Types are gathered in a pass of their own, so a value finds its type whether the type
        // column stands before or after it.
        for (qsizetype c = 0; c < row.size(); ++c)
            if (c < columns.size() && columns[c].role == Role::TypeOf)
                types.insert(columns[c].group, row[c]);
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QString value = tidyText(row[c]);
            // A row longer than the header has cells without a name. They are kept under their
            // position counted from 1, so index 14 is labelled "Column 15".
            if (c >= columns.size()) {
                if (!value.isEmpty())
                    extras.append(Candidate{0, QStringLiteral("Column %1").arg(c + 1), value});
                continue;
            }
            const Column& col = columns[c];
            const QString label = header[c].trimmed();
            switch (col.role) {
            case Role::Unknown:
                if (const QString said = withoutDefault(label, value); !said.isEmpty())
                    extras.append(Candidate{0, label, said});
                break;
            case Role::Ignored:
            case Role::TypeOf: break;
            case Role::FullName:
            case Role::Prefix:
            case Role::First:
            case Role::Middle:
            case Role::Last:
            case Role::Suffix:
                // The first filled column of a role wins, in file order; rank plays no part for
                // names.
                if (name[col.role].isEmpty())
                    name[col.role] = value;
                break;
            case Role::Company:
                // The first filled company column takes the field; a further one goes to the memo
                // under its own header.
                if (record.field(AddressRecord::Company).isEmpty())
                    record.setField(AddressRecord::Company, value);
                else if (!value.isEmpty())
                    extras.append(Candidate{0, label, value});
                break;
            case Role::Phone: byField[AddressRecord::Phone].append(Candidate{col.rank, label, value}); break;
            case Role::WorkPhone: byField[AddressRecord::WorkPhone].append(Candidate{col.rank, label, value}); break;
            case Role::Fax: byField[AddressRecord::Fax].append(Candidate{col.rank, label, value}); break;
            case Role::Email: byField[AddressRecord::Email].append(Candidate{col.rank, label, value}); break;
            case Role::TypedPhone:
            case Role::TypedEmail: {
                const QString type = types.value(col.group);
                const QString lower = type.toLower();
                const bool phone = col.role == Role::TypedPhone;
                // Fax is tested before work, so "Work Fax" becomes the fax number and not the work
                // phone. A type with neither word goes to Phone, where its kind decides the rank.
                const int field = !phone ? int(AddressRecord::Email)
                                  : lower.contains(QStringLiteral("fax")) ? int(AddressRecord::Fax)
                                  : lower.contains(QStringLiteral("work")) ? int(AddressRecord::WorkPhone)
                                                                             : int(AddressRecord::Phone);
                const int rank = field == AddressRecord::Phone ? googlePhoneRank(type) + col.rank : col.rank;
                // One cell may hold several: "555-1234 ::: 555-9876".
                for (const QString& one : value.split(QStringLiteral(" ::: ")))
                    byField[field].append(Candidate{rank, typedLabel(phone ? QStringLiteral("Phone") : QStringLiteral("Email"), type), one});
                break;
            }
            case Role::Memo:
                if (!value.isEmpty())
                    notes += value;
                break;
            case Role::OwnLine:
                // Set by the column being there, even when its cell is blank. Any postal group in
                // the same row then goes to the memo.
                ownLines = true;
                record.setField(AddressRecord::Address1 + col.rank, value);
                break;
            case Role::AddressPart: {
                auto& g = groups[col.rank];
                g.first = col.group;
                if (g.second[col.part].isEmpty())
                    g.second[col.part] = value;
                break;
            }
            }
        }

        // The name as one text, or from its parts.
        if (!name[Role::FullName].isEmpty()) {
            record.setField(AddressRecord::Name, name[Role::FullName]);
        } else {
            QStringList words;
            for (Role part : {Role::Prefix, Role::First, Role::Middle, Role::Last, Role::Suffix})
                if (!name[part].trimmed().isEmpty())
                    words += name[part].trimmed();
            record.setField(AddressRecord::Name, words.join(u' '));
        }
        QList<Candidate> overflow;
        for (auto& [field, list] : byField) {
            // Stable, so that candidates of equal rank stay in column order.
            std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
            bool placed = false;
            for (const Candidate& cand : list) {
                if (cand.value.isEmpty())
                    continue;
                // The first filled candidate by rank takes the field, so a blank home number gives
                // way to the mobile one. The others go to the overflow, as does a Phone candidate
                // of rank kNeverPhone or above even when the field stays blank.
                if (!placed && !(field == AddressRecord::Phone && cand.rank >= kNeverPhone)) {
                    record.setField(field, cand.value);
                    placed = true;
                } else {
                    overflow.append(cand);
                }
            }
        }
        // The first postal address that holds anything takes the address lines, unless ours do.
        bool addressed = ownLines;
        for (auto& [rank, g] : groups) {
            const auto& p = g.second;
            // Thunderbird's "Home Address" is the first street line; Outlook's and Google's are the
            // whole address, wanted only when there are no parts.
            QString street;
            // Joins the filled street lines, with the unsplit address standing in for a blank
            // first one: "Home Address" 1 High St and "Home Address 2" Flat 2 give two lines, 1
            // High St and Flat 2.
            for (int s : {Street, Street2, Street3}) {
                const QString line = s == Street && p[Street].trimmed().isEmpty() ? p[Formatted] : p[s];
                if (!line.trimmed().isEmpty())
                    street += (street.isEmpty() ? QString() : QStringLiteral("\r\n")) + line;
            }
            QStringList lines;
            const bool parts = !street.isEmpty() || !p[City].isEmpty() || !p[Region].isEmpty() || !p[Code].isEmpty()
                               || !p[Country].isEmpty() || !p[PoBox].isEmpty() || !p[Extended].isEmpty();
            if (parts)
                lines = addressLines(p[PoBox], p[Extended], street, p[City], p[Region], p[Code], p[Country]);
            else
                lines = addressLines({}, {}, p[Formatted], {}, {}, {}, {});
            // An empty group does not use up the address lines, so a blank home address leaves
            // them to the business one.
            if (lines.isEmpty())
                continue;
            if (!addressed) {
                setAddressLines(record, lines);
                addressed = true;
            } else {
                QString label = g.first;
                // A numbered group takes its label from its type column: "address 2" looks up
                // "a2", the 8 being the length of "address ", and type Work gives "Address
                // (Work)". A named group such as "business" becomes "Business Address".
                if (label.startsWith(QStringLiteral("address ")))
                    label = typedLabel(QStringLiteral("Address"), types.value(QStringLiteral("a") + label.mid(8)));
                else
                    label = label.left(1).toUpper() + label.mid(1) + QStringLiteral(" Address");
                overflow.append(Candidate{0, label, lines.join(QStringLiteral(", "))});
            }
        }
        // The file's own notes go in first, then the values that lost their field, then the
        // columns without one.
        record.setField(AddressRecord::Memo, notes.join(QStringLiteral("\r\n")));
        for (const Candidate& e : overflow + extras)
            appendMemo(record, e.label, e.value);
        result.records += record;
    }
    // parse reports only at intervals, so this last call brings the bar to the full size.
    if (progress)
        progress(input.size());
    return result;
}

} // namespace address::contacts
