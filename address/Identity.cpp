/*
 * Ties each address record to a lasting UID and, if it came from a card, to that card's lines, and
 * reads and writes the side file that holds them. On loading, readContactsFile turns the file into
 * entries and matchIdentities moves their UIDs and cards into the records by comparing
 * fingerprints. On saving, writeContactsFile computes the fingerprints afresh, so they describe
 * the records as they stand at that moment. Hashing, hex form and escaping must stay the same
 * between saving and loading, or entries no longer find their records.
 */
#include "address/Identity.h"

#include "platform/Platform.h"

#include <QHash>
#include <QSet>
#include <QRandomGenerator>
#include <algorithm>
#include <deque>
#include <unordered_map>

namespace address {

using common::Field;
using common::FileError;

QString newUid()
{
    // A version 4 UUID: 122 random bits from the securely seeded generator, without a system
    // call for each of the thousands a large import or an old book needs.
    quint32 bits[4];
    QRandomGenerator::global()->fillRange(bits);
    // Clears the high digit of byte 6 and sets it to 4: 0x12345678 becomes 0x12344678, so the
    // third group of the UUID starts with 4.
    bits[1] = (bits[1] & 0xFFFF0FFFu) | 0x00004000u; // version 4
    bits[2] = (bits[2] & 0x3FFFFFFFu) | 0x80000000u; // the RFC 4122 variant
    static const char16_t hexDigits[] = u"0123456789abcdef";
    // 45 is the 9 characters of the prefix, 32 hex digits and 4 hyphens. The string starts
    // uninitialised, so the loops below must write exactly that many.
    QString uid(45, Qt::Uninitialized);
    QChar* out = uid.data();
    // The loop runs over the literal's array, closing NUL included, which the test keeps out of
    // the UID.
    for (char16_t c : u"urn:uuid:")
        if (c)
            *out++ = QChar(c);
    // Takes the bytes from the highest of each word down; hyphens before bytes 4, 6, 8 and 10 give
    // the groups 8-4-4-4-12.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        const unsigned byte = (bits[i / 4] >> (24 - 8 * (i % 4))) & 0xFF;
        *out++ = QChar(hexDigits[byte >> 4]);
        *out++ = QChar(hexDigits[byte & 15]);
    }
    return uid;
}

bool isUid(const QString& text)
{
    // Trimming serves only the test for emptiness: a UID with spaces around it passes and is kept
    // with them, while a tab or line break anywhere refuses it.
    return !text.trimmed().isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

namespace {

// The standard 64-bit FNV parameters. Saved fingerprints depend on them: with other values no
// saved entry would match by content, and the records would lose their cards.
constexpr quint64 kFnvOffset = 14695981039346656037ULL;
constexpr quint64 kFnvPrime = 1099511628211ULL;

// FNV-1a over UTF-16 code units, one unit a step.
void mix(quint64& h, quint32 unit)
{
    h = (h ^ unit) * kFnvPrime;
}

// The field's length first, so that no two lists of fields hash as one.
void mixField(quint64& h, QStringView text)
{
    // The lists "ab", "c" and "a", "bc" go in as 2 a b 1 c and 1 a 2 b c, where without lengths
    // both would be a b c.
    mix(h, static_cast<quint32>(text.size()));
    // A straight quote counts as U+201D, so a record hashes alike before and after its quotes are
    // stored that way. It is one unit for one, so the length above still holds.
    for (QChar c : text)
        mix(h, c == u'"' ? 0x201Du : c.unicode());
}

// Fills from the last digit back and keeps leading zeros, so 255 gives 00000000000000ff.
// Fields::entryAhead accepts only sixteen lower-case digits.
QString hex(quint64 value)
{
    static const char16_t digits[] = u"0123456789abcdef";
    QString out(16, Qt::Uninitialized);
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[i] = QChar(digits[value & 15]);
    return out;
}

quint64 fromHex(const QString& text)
{
    bool ok = false;
    const quint64 value = text.trimmed().toULongLong(&ok, 16);
    return ok ? value : 0;
}

struct PrintHash {
    // The factor keeps the two halves from cancelling out when they are equal. A collision costs
    // only time, as the map compares whole fingerprints.
    size_t operator()(const Fingerprint& p) const { return size_t(p.name ^ (p.rest * 31)); }
};

const Fingerprint& emptyPrint()
{
    // An empty field still mixes in its length of 0, so the hash of nothing is not 0 and has to be
    // computed to be recognised.
    static const Fingerprint print = fingerprint(AddressRecord{});
    return print;
}

// One pass of the matching: each record still unmatched takes the first entry still free whose
// key is its own. Keys for which `usable` says no (an empty name, say) match nothing.
template <class Key, class Hash, class KeyOf, class Usable>
void pairBy(const std::vector<Fingerprint>& records, const QList<Identity>& entries, std::vector<int>& entryOf,
            std::vector<bool>& taken, KeyOf keyOf, Usable usable)
{
    // Entry indices wait under their key in file order. With three records and two entries of one
    // key, the first two records are served and the third is left for a later pass.
    std::unordered_map<Key, std::deque<int>, Hash> free;
    for (qsizetype j = 0; j < entries.size(); ++j)
        if (!taken[j] && usable(entries[j].print))
            free[keyOf(entries[j].print)].push_back(static_cast<int>(j));
    if (free.empty())
        return;
    for (size_t i = 0; i < records.size(); ++i) {
        if (entryOf[i] >= 0 || !usable(records[i]))
            continue;
        auto it = free.find(keyOf(records[i]));
        if (it == free.end() || it->second.empty())
            continue;
        const int j = it->second.front();
        it->second.pop_front();
        entryOf[i] = j;
        taken[j] = true;
    }
}

QString damaged(const QString& fileName, const QString& what)
{
    // Both texts go into one arg() call, so a "%2" within the file name is not taken for a
    // placeholder.
    return QStringLiteral("The contacts file \"%1\" is damaged: %2. The records it no longer describes get new "
                          "UIDs, and the file is kept as \"%1.bak\" before it is saved over.")
        .arg(fileName, what);
}

} // namespace

Fingerprint fingerprint(const AddressRecord& record)
{
    Fingerprint print{kFnvOffset, kFnvOffset};
    mixField(print.name, record.fieldView(AddressRecord::Name));
    // Starts just after Name and so relies on Name being the first field. The order of the fields
    // is part of the hash.
    for (int f = AddressRecord::Name + 1; f < AddressRecord::fieldCount; ++f)
        mixField(print.rest, record.fieldView(f));
    return print;
}

void matchIdentities(QList<AddressRecord>& records, QList<Identity> entries)
{
    const size_t n = static_cast<size_t>(records.size());
    std::vector<Fingerprint> prints(n);
    for (size_t i = 0; i < n; ++i)
        prints[i] = fingerprint(records[static_cast<qsizetype>(i)]);
    std::vector<int> entryOf(n, -1);

    bool inStep = static_cast<size_t>(entries.size()) == n;
    for (size_t i = 0; inStep && i < n; ++i)
        inStep = entries[static_cast<qsizetype>(i)].print == prints[i];
    if (inStep) {
        for (size_t i = 0; i < n; ++i)
            entryOf[i] = static_cast<int>(i);
    } else {
        std::vector<bool> taken(static_cast<size_t>(entries.size()), false);
        const Fingerprint& empty = emptyPrint();
        // Exact matches go first, so that an edited record cannot take the entry of an unchanged
        // namesake: with entries (N, a) and (N, b) and records (N, c) and (N, a), the second
        // record gets its own entry and the first then gets (N, b) by name.
        pairBy<Fingerprint, PrintHash>(prints, entries, entryOf, taken, [](const Fingerprint& p) { return p; },
                                       [](const Fingerprint&) { return true; });
        pairBy<quint64, std::hash<quint64>>(prints, entries, entryOf, taken, [](const Fingerprint& p) { return p.name; },
                                            [&](const Fingerprint& p) { return p.name != empty.name; });
        // Finds records that were only renamed. Those with nothing but a name are left out, since
        // they would all share one key.
        pairBy<quint64, std::hash<quint64>>(prints, entries, entryOf, taken, [](const Fingerprint& p) { return p.rest; },
                                            [&](const Fingerprint& p) { return p.rest != empty.rest; });
    }

    QSet<QString> used;
    used.reserve(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) {
        AddressRecord& r = records[static_cast<qsizetype>(i)];
        // Moving out of the entry is sound because no two records hold the same index. A record
        // without an entry keeps the card and UID it already has, subject to the check below.
        if (entryOf[i] >= 0) {
            Identity& e = entries[entryOf[i]];
            r.card = std::move(e.card);
            r.uid = std::move(e.uid);
        }
        // A UID given twice (a hand edit, a copied line) names the first record only.
        if (!isUid(r.uid) || used.contains(r.uid))
            r.uid = newUid();
        used.insert(r.uid);
    }
}

void giveUids(QList<AddressRecord>& records)
{
    // Checks each UID by itself; duplicates are told apart in matchIdentities, not here.
    for (AddressRecord& r : records)
        if (!isUid(r.uid))
            r.uid = newUid();
}

// Both copy the runs between the signs whole: every etag holds two quotes, and a synced book's
// state holds 32,767 of them.
QString storedText(const QString& line)
{
    const QStringView in(line);
    QString out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != u'%' && in[i] != u'"')
            continue;
        // `from` is 0 only until the first sign is replaced, so it also tells whether anything was
        // replaced at all. The percent sign must be escaped too, or a literal %22 would come back
        // as a quote.
        if (from == 0)
            out.reserve(line.size() + 8);
        out.append(in.sliced(from, i - from));
        out.append(in[i] == u'%' ? u"%25" : u"%22");
        from = i + 1;
    }
    if (from == 0)
        return line;
    out.append(in.sliced(from));
    return out;
}

QString textFromStored(const QString& stored)
{
    qsizetype i = stored.indexOf(u'%');
    if (i < 0)
        return stored;
    const QStringView in(stored);
    QString out;
    out.reserve(stored.size());
    qsizetype from = 0;
    while (i >= 0) {
        // left(3) may yield fewer characters at the end, so a lone "%2" stays as it is, as does
        // "%41". Scanning resumes after a decoded sequence, so "%2522" gives "%22" and not a
        // quote.
        const QStringView next = in.sliced(i).left(3);
        if (next == u"%25" || next == u"%22") {
            out.append(in.sliced(from, i - from));
            out.append(next == u"%25" ? u'%' : u'"');
            from = i + 3;
            i = stored.indexOf(u'%', from);
        } else {
            i = stored.indexOf(u'%', i + 1);
        }
    }
    out.append(in.sliced(from));
    return out;
}

namespace {

// The fields of CONTACTS.DAT one at a time, with a look ahead: an entry is known by its line
// alone, so a count that is wrong cannot make one entry's fields another's card.
class Fields {
public:
    explicit Fields(common::FieldReader& reader) : in(reader) {}

    // The field `k` places ahead, read when needed; nothing past the end.
    const QVariant* peek(size_t k)
    {
        while (ahead.size() <= k && !ended) {
            try {
                ahead.push_back(in.readUntyped());
            } catch (const FileError& e) {
                // Only the end of the input counts as an end; other read errors go on to the
                // caller.
                if (e.code() != FileError::InputPastEnd)
                    throw;
                ended = true;
            }
        }
        return k < ahead.size() ? &ahead[k] : nullptr;
    }
    QVariant take()
    {
        // The caller must have seen a field with peek() first, as the queue may not be empty here.
        // Taking a field ends the life of the pointer peek() gave for it.
        QVariant v = std::move(ahead.front());
        ahead.pop_front();
        return v;
    }

    // An entry's line: a UID, two hashes of sixteen hex digits, a count. No card line is one,
    // as each has a colon and a hash has none.
    bool entryAhead()
    {
        const auto isText = [](const QVariant* v) { return v && v->typeId() == QMetaType::QString; };
        const auto isHash = [&](const QVariant* v) {
            if (!isText(v))
                return false;
            const QString t = v->toString();
            return t.size() == 16 && std::all_of(t.begin(), t.end(), [](QChar c) {
                       return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
                   });
        };
        // Asking for the fourth field first reads all four; near the end of the file it is null
        // and there is no entry.
        const QVariant* count = peek(3);
        return count && count->typeId() == QMetaType::LongLong && isText(peek(0)) && isHash(peek(1)) && isHash(peek(2));
    }

private:
    common::FieldReader& in;
    // A deque, since adding at its back leaves pointers to earlier fields valid: readContactsFile
    // holds the one from peek(0) while it calls peek(1).
    std::deque<QVariant> ahead;
    bool ended = false;
};

} // namespace

void readContactsFile(common::FieldReader& in, QList<Identity>& entries)
{
    const QString& name = in.fileName();
    Fields fields(in);
    const QVariant* layout = fields.peek(0);
    const QVariant* count = fields.peek(1);
    if (!layout || !count || layout->typeId() != QMetaType::LongLong || count->typeId() != QMetaType::LongLong)
        throw FileError(FileError::TypeMismatch, damaged(name, QStringLiteral("it has no header")));
    if (layout->toLongLong() != kContactsLayout)
        throw FileError(FileError::TypeMismatch,
                        QStringLiteral("The contacts file \"%1\" is of a layout (%2) that this version of Vantorel does "
                                       "not read. The records get new UIDs, and the file is kept as \"%1.bak\" before "
                                       "it is saved over.")
                            .arg(name)
                            .arg(layout->toLongLong()));
    // Copied out before the two fields are taken, as `count` points into the queue.
    const qint64 counted = count->toLongLong();
    fields.take();
    fields.take();

    // What does not fit the layout is passed over, and the file said to be damaged once read:
    // texts between two entries past the card's count are that card's still, anything else is
    // dropped.
    QString damage;
    // Keeps the first finding only; later ones are often its consequences.
    const auto note = [&](const QString& what) {
        if (damage.isEmpty())
            damage = what;
    };
    QStringList stray;
    while (fields.peek(0)) {
        if (!fields.entryAhead()) {
            const QVariant v = fields.take();
            if (v.typeId() == QMetaType::QString && !entries.isEmpty())
                stray += textFromStored(v.toString());
            note(entries.isEmpty() ? QStringLiteral("it does not begin with a record")
                                   : QStringLiteral("record %1 has more than it says").arg(entries.size()));
            continue;
        }
        // Runs only when another entry follows, so surplus texts after the last entry are dropped.
        if (!entries.isEmpty())
            entries.last().card += std::move(stray);
        stray.clear();
        Identity e;
        e.uid = textFromStored(fields.take().toString());
        e.print.name = fromHex(fields.take().toString());
        e.print.rest = fromHex(fields.take().toString());
        const qint64 lines = fields.take().toLongLong();
        // With a count of 5 but three texts before the next entry, the card gets three lines, the
        // mismatch is noted, and the next entry is read whole. A negative count takes no lines and
        // is noted as well.
        while (e.card.size() < lines && fields.peek(0) && !fields.entryAhead()) {
            const QVariant v = fields.take();
            if (v.typeId() == QMetaType::QString)
                e.card += textFromStored(v.toString());
            else
                note(QStringLiteral("record %1 has a card line that is no text").arg(entries.size() + 1));
        }
        if (e.card.size() != lines)
            note(QStringLiteral("record %1 gives %2 card lines and has %3").arg(entries.size() + 1).arg(lines).arg(e.card.size()));
        entries.append(std::move(e));
        platform::current().pumpEventsWhenDue();
    }
    if (entries.size() != counted)
        note(QStringLiteral("its header gives %1 records and it has %2").arg(counted).arg(entries.size()));
    // Thrown last, so the caller already has all the entries that could be read.
    if (!damage.isEmpty())
        throw FileError(FileError::TypeMismatch, damaged(name, damage));
}

void writeContactsFile(const QString& fileName, const QList<AddressRecord>& records)
{
    // The writer is given this choice when it is made, so each UID and card line is added
    // beforehand, in the escaped form written below.
    common::TextChoice texts;
    for (const AddressRecord& r : records) {
        texts.add(storedText(r.uid));
        for (const QString& line : r.card)
            texts.add(storedText(line));
    }
    common::FieldWriter out(fileName, texts);
    out.writeLine({Field::ofInteger(kContactsLayout), Field::ofInteger(records.size())});
    for (const AddressRecord& r : records) {
        const Fingerprint print = fingerprint(r);
        // The order and types of these four fields are what entryAhead recognises an entry by;
        // change both together.
        out.writeLine({Field::ofText(storedText(r.uid)), Field::ofText(hex(print.name)), Field::ofText(hex(print.rest)),
                       Field::ofInteger(r.card.size())});
        for (const QString& line : r.card)
            out.writeLine({Field::ofText(storedText(line))});
        platform::current().pumpEventsWhenDue();
    }
    out.close();
}

} // namespace address
