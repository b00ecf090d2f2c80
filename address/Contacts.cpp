/*
 * Tells contact files from other files, brings their text to one form and hands them to the vCard
 * or CSV reader. A check of the first 64 KB comes before the rest is decoded; then UTF-16 is
 * converted to UTF-8, the physical lines are scanned for NUL bytes and excessive length, and the
 * first filled line decides which reader gets the bytes. A file is taken or refused as a whole,
 * with the reason in the result's error. The remaining functions are mostly helpers for those
 * readers, which turn postal addresses and labelled values into record fields with CR LF line
 * breaks.
 */
#include "address/Contacts.h"

#include <QStringDecoder>

namespace address::contacts {

namespace {

// The offset of the first byte that breaks UTF-8, or -1 when all of it is UTF-8.
qsizetype firstInvalidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        // The range allowed for the second byte. After E0 it starts at A0 and after F0 at 90,
        // which shuts out longer spellings of smaller code points; after F4 it ends at 8F, so
        // nothing above U+10FFFF passes. E0 9F 80 is refused, E0 A0 80 is U+0800.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            len = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 2;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 3;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else
            return i;
        if (i + len >= n)
            return i;
        for (int k = 1; k <= len; ++k) {
            const unsigned char d = p[i + k];
            if (k == 1 ? (d < lo || d > hi) : (d < 0x80 || d > 0xBF))
                return i;
        }
        i += len + 1;
    }
    return -1;
}

int lineOf(QByteArrayView bytes, qsizetype offset)
{
    int line = 1;
    for (qsizetype i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

QString plural(int n, const QString& what)
{
    return n == 1 ? QStringLiteral("1 %1").arg(what) : QStringLiteral("%1 %2s").arg(n).arg(what);
}

} // namespace

FileText examineText(QByteArrayView bytes, bool mustBeUtf8)
{
    FileText text;
    const qsizetype bad = firstInvalidUtf8(bytes);
    if (bad < 0)
        return text;
    if (mustBeUtf8) {
        text.error = QStringLiteral("line %1 is not valid UTF-8 text").arg(lineOf(bytes, bad));
        return text;
    }
    text.utf8 = false;
    return text;
}

QString decodeText(QByteArrayView bytes, bool utf8)
{
    // fromUtf8 drops a leading U+FEFF, so text that starts with its three bytes takes the way
    // below.
    if (utf8 && !bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    if (utf8) {
        // A value that begins with U+FEFF keeps it: the file's own mark was taken off before.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    QStringDecoder cp1252("windows-1252", QStringConverter::Flag::Stateless);
    return cp1252.decode(bytes);
}

QString tidyText(QString text)
{
    bool breaks = false, nul = false;
    for (QChar c : std::as_const(text)) {
        breaks = breaks || c == u'\r' || c == u'\n';
        nul = nul || c == QChar(0);
    }
    // NULs go first, so a CR and LF with only NULs between them are then one break, not two.
    if (nul)
        text.remove(QChar(0));
    if (!breaks)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out += QStringLiteral("\r\n");
            // The LF of a CR LF pair is passed over, or the pair would become two breaks:
            // "a\rb\r\nc" gives "a\r\nb\r\nc".
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

void setAddressLines(Fields& fields, const QStringList& lines)
{
    for (int i = 0; i < 5; ++i) {
        // value() gives an empty string past the end of the list, so unused address fields are
        // cleared. Seven lines A to G fill the first four fields with A to D and the fifth with
        // "E, F, G".
        QString line = lines.value(i);
        if (i == 4 && lines.size() > 5)
            line = lines.mid(4).join(QStringLiteral(", "));
        fields[AddressRecord::Address1 + i] = line;
    }
}

void setAddressLines(AddressRecord& record, const QStringList& lines)
{
    for (int i = 0; i < 5; ++i) {
        QString line = lines.value(i);
        if (i == 4 && lines.size() > 5)
            line = lines.mid(4).join(QStringLiteral(", "));
        record.setField(AddressRecord::Address1 + i, line);
    }
}

// Puts the parts in order of box, extended address, street, city line and country, and leaves out
// blank ones. The city line joins what there is: Springfield, IL and 62701 give "Springfield, IL
// 62701", and without the city "IL 62701". A part with line breaks of its own gives several lines,
// so the list can hold more than five.
QStringList addressLines(const QString& poBox, const QString& extended, const QString& street, const QString& city,
                         const QString& region, const QString& code, const QString& country)
{
    QStringList lines;
    auto add = [&lines](const QString& part) {
        for (const QString& l : tidyText(part).split(QStringLiteral("\r\n")))
            if (!l.trimmed().isEmpty())
                lines += l.trimmed();
    };
    add(poBox);
    add(extended);
    add(street);
    QStringList regionCode;
    for (const QString& p : {region, code})
        if (!p.trimmed().isEmpty())
            regionCode += p.trimmed();
    QStringList cityLine;
    if (!city.trimmed().isEmpty())
        cityLine += city.trimmed();
    if (!regionCode.isEmpty())
        cityLine += regionCode.join(u' ');
    add(cityLine.join(QStringLiteral(", ")));
    add(country);
    return lines;
}

QString memoLine(const QString& label, const QString& value)
{
    // A label is one line, whatever header or parameter it came from.
    return tidyText(label).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) + QStringLiteral(": ") + tidyText(value);
}

void appendMemo(QString& memo, const QString& label, const QString& value)
{
    if (!memo.isEmpty())
        memo += QStringLiteral("\r\n");
    memo += memoLine(label, value);
}

void appendMemo(AddressRecord& record, const QString& label, const QString& value)
{
    QString memo = record.field(AddressRecord::Memo);
    appendMemo(memo, label, value);
    record.setField(AddressRecord::Memo, memo);
}

namespace {

QByteArrayView withoutBom(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
}

// The first line with something on it, and whether one was found.
QByteArrayView firstFilledLine(QByteArrayView body, bool* found)
{
    for (qsizetype from = 0; from < body.size();) {
        qsizetype end = from;
        while (end < body.size() && body[end] != '\r' && body[end] != '\n')
            ++end;
        const QByteArrayView line = body.sliced(from, end - from).trimmed();
        if (!line.isEmpty()) {
            *found = true;
            return line;
        }
        // Steps over one line-end character. The LF of a CR LF pair then ends an empty line, which
        // is skipped like a blank one.
        from = end + 1;
    }
    *found = false;
    return {};
}

bool startsVCard(QByteArrayView first)
{
    return first.compare("BEGIN:VCARD", Qt::CaseInsensitive) == 0;
}

// Gives back a message when the text is refused, otherwise an empty string with the text as UTF-8
// in converted. The caller has already found one of the two byte order marks, so what is not
// little-endian is big-endian, and the first two bytes can be cut off.
QString asUtf8Refusal(QByteArrayView start, bool whole, QByteArray& converted, const QString& quoted)
{
    const bool le = start.startsWith("\xFF\xFE");
    QStringDecoder utf16(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    QByteArrayView units = start.sliced(2);
    if (!whole)
        units.truncate(units.size() & ~qsizetype(1)); // the start may end inside a unit
    QString text = utf16.decode(units);
    // A start that is only part of the file may end between the two halves of a surrogate pair, so
    // errors count only when the bytes are the whole file.
    if (whole && utf16.hasError())
        return QStringLiteral("%1 cannot be imported: it is not valid UTF-16 text.").arg(quoted);
    converted = text.toUtf8();
    return QString();
}

} // namespace

QString refusalFromStart(QByteArrayView start, const QString& name, bool whole)
{
    const QString quoted = QStringLiteral("\"%1\"").arg(name);
    if (start.isEmpty())
        return QStringLiteral("%1 is empty: it holds no contacts.").arg(quoted);
    QByteArray converted;
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF")) {
        if (const QString error = asUtf8Refusal(start, whole, converted, quoted); !error.isEmpty())
            return error;
        // start now looks into converted, which therefore has to live as long as the function. The
        // change to UTF-8 also has to come before the search for NUL, because plain ASCII letters
        // in UTF-16 each have a zero byte.
        start = converted;
    }
    const qsizetype nul = start.indexOf('\0');
    if (nul >= 0) {
        int line = 1;
        for (qsizetype i = 0; i < nul; ++i)
            if (start[i] == '\n' || (start[i] == '\r' && !(i + 1 < start.size() && start[i + 1] == '\n')))
                ++line;
        return QStringLiteral("%1 is not a text file of contacts (it holds binary data on line %2).").arg(quoted).arg(line);
    }
    const QByteArrayView body = withoutBom(start);
    bool found = false;
    const QByteArrayView first = firstFilledLine(body, &found);
    // Blank lines alone refuse a file only when they are all of it; otherwise contacts may follow
    // after the start.
    if (!found)
        return whole ? QStringLiteral("%1 holds no contacts: it has only blank lines.").arg(quoted) : QString();
    if (startsVCard(first) || csvStartNamesContacts(body, whole))
        return QString();
    return QStringLiteral("%1 is neither a vCard file nor a CSV file of contacts: its first line names "
                          "no column of contact data. Nothing was imported.")
        .arg(quoted);
}

ReadResult readContacts(const QByteArray& input, const QString& name, const ReadProgress& progress)
{
    ReadResult refused;
    const QString quoted = QStringLiteral("\"%1\"").arg(name);
    refused.error = refusalFromStart(QByteArrayView(input).first(qMin(input.size(), kStartBytes)), name,
                                     input.size() <= kStartBytes);
    if (!refused.error.isEmpty())
        return refused;
    QByteArray bytes = input;
    // UTF-16 text (as some address books save it) is read as the same text in UTF-8.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString text = utf16.decode(QByteArrayView(bytes).sliced(2));
        if (utf16.hasError()) {
            refused.error = QStringLiteral("%1 cannot be imported: it is not valid UTF-16 text.").arg(quoted);
            return refused;
        }
        bytes = text.toUtf8();
    }
    bool found = false;
    const bool vcard = startsVCard(firstFilledLine(withoutBom(bytes), &found));
    // No text file of contacts holds a NUL byte; a physical line of a megabyte is no contact
    // either, unless it is data a card leaves out anyway.
    qsizetype lineStart = 0;
    int line = 1;
    QByteArrayView head; // the first physical line of the logical line being read
    const char* data = bytes.constData();
    // Goes one step past the end with a line feed made up for it, so a last line without a line
    // end is measured too.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        const char c = i < bytes.size() ? data[i] : '\n';
        if (c == '\0') {
            refused.error = QStringLiteral("%1 is not a text file of contacts (it holds binary data on line %2).")
                                .arg(quoted)
                                .arg(line);
            return refused;
        }
        if (c == '\n' || c == '\r') {
            const QByteArrayView physical(data + lineStart, i - lineStart);
            // A line that begins with a space or tab continues the one before, so head stays at
            // the line that names the data. The empty line between CR and LF must not replace it
            // either.
            if (!physical.isEmpty() && !physical.startsWith(' ') && !physical.startsWith('\t'))
                head = physical;
            if (physical.size() > kMaxLineBytes && !(vcard && isLeftOutData(head))) {
                refused.error = QStringLiteral("%1 cannot be imported: line %2 is longer than %3 MB, which no "
                                               "contact holds.")
                                    .arg(quoted)
                                    .arg(line)
                                    .arg(kMaxLineBytes / (1024 * 1024));
                return refused;
            }
            if (!(c == '\r' && i + 1 < bytes.size() && data[i + 1] == '\n'))
                ++line;
            lineStart = i + 1;
        }
    }

    ReadResult result = vcard ? readVCards(bytes, name, progress) : readCsv(bytes, name, progress);
    if (result.error.isEmpty() && result.records.isEmpty())
        result.error = QStringLiteral("%1 holds no contacts.").arg(quoted);
    if (!result.error.isEmpty()) {
        // A reader may have collected contacts before it met the error; clearing them keeps a
        // refused file from being taken in part.
        result.records.clear();
        result.skipped.clear();
        result.kept.clear();
    }
    return result;
}

QByteArray writeContacts(const QList<AddressRecord>& records, Format format)
{
    return format == Format::Csv ? writeCsv(records) : writeVCards(records, format);
}

QString describeSkipped(const QStringList& skipped)
{
    QStringList kinds;
    QList<int> counts;
    for (const QString& s : skipped) {
        const qsizetype at = kinds.indexOf(s);
        if (at < 0) {
            kinds += s;
            counts += 1;
        } else {
            ++counts[at];
        }
    }
    QStringList parts;
    for (qsizetype i = 0; i < kinds.size(); ++i)
        parts += plural(counts[i], kinds[i]);
    return parts.join(QStringLiteral(", "));
}

} // namespace address::contacts
