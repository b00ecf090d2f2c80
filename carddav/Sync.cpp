#include "carddav/Sync.h"

#include "address/AddressStore.h"
#include "address/Contacts.h"
#include "common/DataDir.h"
#include "common/FieldFile.h"
#include "common/FileErrorRule.h"
#include "platform/Busy.h"
#include "platform/Platform.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace carddav {

using address::AddressRecord;
using address::Fingerprint;
using common::Field;
using common::FileError;

namespace {

QString hex(quint64 value)
{
    // Four a card, in a file of up to 32,767 cards written at every sync: not through arg().
    char16_t digits[16];
    for (int i = 15; i >= 0; --i, value >>= 4)
        digits[i] = u"0123456789abcdef"[value & 0xf];
    return QString(reinterpret_cast<const QChar*>(digits), 16);
}

std::optional<quint64> fromHex(const QString& t)
{
    bool ok = false;
    const quint64 n = t.toULongLong(&ok, 16);
    return ok && t.size() == 16 ? std::optional<quint64>(n) : std::nullopt;
}

QString text(common::FieldReader& in)
{
    return address::textFromStored(in.readText());
}

// The card's name on the server, from its UID, so a card sent again after a sync cut short lands
// where the first one did.
QString cardName(const QString& uid)
{
    static const QRegularExpression uuid(QStringLiteral("^urn:uuid:([0-9a-fA-F-]{36})$"));
    const QRegularExpressionMatch m = uuid.match(uid);
    if (m.hasMatch())
        return m.captured(1).toLower() + QStringLiteral(".vcf");
    return QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha1).toHex())
           + QStringLiteral(".vcf");
}

} // namespace

SyncState readSyncFile()
{
    SyncState state;
    common::makeDataDirectoryCurrent();
    common::runFileOperation(common::FileOp::Read, QString::fromLatin1(kSyncFile), [&] {
        common::FieldReader in{QString::fromLatin1(kSyncFile)};
        const qint32 layout = in.readInt32();
        if (layout != kSyncLayout)
            throw FileError(FileError::TypeMismatch,
                            QStringLiteral("The synchronisation file \"%1\" is of a layout (%2) that this version of "
                                           "Vantorel does not read. The next synchronisation matches the contacts "
                                           "again.")
                                .arg(QString::fromLatin1(kSyncFile))
                                .arg(layout));
        state.address = text(in);
        state.user = text(in);
        const QUrl book(text(in));
        if (!book.isEmpty() && !book.isValid())
            throw FileError(FileError::TypeMismatch,
                            QStringLiteral("The synchronisation file \"%1\" is damaged: it names no address book. "
                                           "The next synchronisation matches the contacts again.")
                                .arg(QString::fromLatin1(kSyncFile)));
        state.book = book;
        state.syncToken = text(in);
        const qint32 count = in.readInt32();
        state.cards.reserve(qBound(0, count, 2 * address::kMaxRecords)); // a damaged count reserves no more
        for (qint32 i = 0; i < count; ++i) {
            SyncedCard c;
            c.uid = text(in);
            c.href = QUrl(text(in));
            c.etag = text(in);
            const QString name = in.readText();
            const QString rest = in.readText();
            const QString sentName = in.readText();
            const QString sentRest = in.readText();
            const auto n = fromHex(name), r = fromHex(rest), sn = fromHex(sentName), sr = fromHex(sentRest);
            if (!n || !r || !sn || !sr || c.uid.isEmpty() || !c.href.isValid())
                throw FileError(FileError::TypeMismatch,
                                QStringLiteral("The synchronisation file \"%1\" is damaged at card %2. The next "
                                               "synchronisation matches the contacts again.")
                                    .arg(QString::fromLatin1(kSyncFile))
                                    .arg(i + 1));
            c.print = {*n, *r};
            c.sent = {*sn, *sr};
            state.cards += std::move(c);
        }
    });
    return state;
}

bool writeSyncFile(const SyncState& state)
{
    common::makeDataDirectoryCurrent();
    const QString name = QString::fromLatin1(kSyncFile);
    return common::runFileOperation(common::FileOp::Write, name, [&] {
        // Every text as stored, made once: the encoding is chosen from them before the first line.
        QStringList texts{address::storedText(state.address), address::storedText(state.user),
                          address::storedText(state.book.toString()), address::storedText(state.syncToken)};
        texts.reserve(texts.size() + 3 * state.cards.size());
        for (const SyncedCard& c : state.cards)
            texts << address::storedText(c.uid) << address::storedText(c.href.toString())
                  << address::storedText(c.etag);
        common::TextChoice choice;
        for (const QString& t : std::as_const(texts))
            choice.add(t);
        common::FieldWriter out(name, choice);
        out.writeLine({Field::ofInteger(kSyncLayout)});
        out.writeLine({Field::ofText(texts[0]), Field::ofText(texts[1])});
        out.writeLine({Field::ofText(texts[2]), Field::ofText(texts[3])});
        out.writeLine({Field::ofInteger(state.cards.size())});
        qsizetype t = 4;
        for (const SyncedCard& c : state.cards) {
            out.writeLine({Field::ofText(texts[t]), Field::ofText(texts[t + 1]), Field::ofText(texts[t + 2]),
                           Field::ofText(hex(c.print.name)), Field::ofText(hex(c.print.rest)),
                           Field::ofText(hex(c.sent.name)), Field::ofText(hex(c.sent.rest))});
            t += 3;
        }
        out.close();
    });
}

namespace {

QUrl withSlash(QUrl url)
{
    if (!url.path().endsWith(u'/'))
        url.setPath(url.path() + u'/');
    return url;
}

bool isZero(const Fingerprint& p)
{
    return p.name == 0 && p.rest == 0;
}

// How many cards to send between two writes of CARDDAV.DAT: what a sync cut short sends again.
constexpr int kWriteEvery = 200;

} // namespace

// One sync, from its start to finished.
struct Synchroniser::Run {
    Synchroniser* owner;
    std::optional<platform::Busy> busy{std::in_place};
    Discovery discovery;
    Collection collection;
    QString address;
    QString user;
    QString password; // until the book is known
    SyncState state;
    SyncOutcome outcome;
    bool needSave = false; // the book in memory differs from ADDRESS.DAT
    bool keepToken = false; // something listed was not taken in: list it again next time
    bool ending = false;
    QString newToken;
    int done = 0;
    int total = 0;

    QList<QUrl> toFetch;
    qsizetype fetchAt = 0;
    QList<QUrl> refetch; // already there when sent as new: comes down at the end
    QList<qsizetype> toPut; // entries to send
    QList<qsizetype> toRemove; // entries to remove there
    QSet<QString> holdBack; // records not sent: the server's version of them found no room here
    QSet<QUrl> relearn; // cards whose lines went with CONTACTS.DAT: fetched though not changed
    qsizetype putAt = 0;
    qsizetype removeAt = 0;
    int sinceWrite = 0;
    int batch = 100;

    Run(Synchroniser* s, QNetworkAccessManager* network)
        : owner(s)
        , discovery(network)
        , collection(network)
    {
    }

    QList<AddressRecord>& records() { return address::store().Records; }

    void step(int n = 1)
    {
        done += n;
        emit owner->progress(done, qMax(done, total));
    }

    // Where each card, entry and record is; made again after anything is removed.
    QHash<QUrl, qsizetype> hrefEntry;
    QHash<QString, qsizetype> uidEntry;
    QHash<QString, int> uidRecord;
    QHash<QPair<quint64, quint64>, QList<int>> unsyncedByPrint; // records no entry names
    bool stale = true;

    void reindex()
    {
        if (!stale)
            return;
        stale = false;
        hrefEntry.clear();
        uidEntry.clear();
        uidRecord.clear();
        unsyncedByPrint.clear();
        // Sized at once: growing them rehashes every address, the dearer part of a full book.
        hrefEntry.reserve(state.cards.size());
        uidEntry.reserve(state.cards.size());
        uidRecord.reserve(records().size());
        for (qsizetype e = 0; e < state.cards.size(); ++e) {
            if (state.cards[e].uid.isEmpty())
                continue; // removed there by this sync
            hrefEntry.insert(state.cards[e].href, e);
            uidEntry.insert(state.cards[e].uid, e);
        }
        const QList<AddressRecord>& rs = records();
        for (int i = 0; i < rs.size(); ++i) {
            uidRecord.insert(rs[i].uid, i);
            if (!uidEntry.contains(rs[i].uid)) {
                const Fingerprint p = address::fingerprint(rs[i]);
                unsyncedByPrint[{p.name, p.rest}] += i;
            }
        }
    }

    qsizetype entryOfHref(const QUrl& href)
    {
        reindex();
        return hrefEntry.value(href, -1);
    }

    qsizetype entryOfUid(const QString& uid)
    {
        reindex();
        return uidEntry.value(uid, -1);
    }

    int recordOfUid(const QString& uid)
    {
        reindex();
        return uidRecord.value(uid, -1);
    }

    void addEntry(const SyncedCard& c)
    {
        reindex();
        state.cards += c;
        hrefEntry.insert(c.href, state.cards.size() - 1);
        uidEntry.insert(c.uid, state.cards.size() - 1);
    }

    // The entry's card is at another address now; the index follows, or the listing that
    // confirms the token would not know the card as this sync's own.
    void moveEntry(qsizetype e, const QUrl& href)
    {
        SyncedCard& c = state.cards[e];
        if (c.href == href)
            return;
        if (!stale) {
            hrefEntry.remove(c.href);
            hrefEntry.insert(href, e);
        }
        c.href = href;
    }

    // A record that no entry names and holds what the card holds, taken out of the unsynced.
    int unsyncedLike(const Fingerprint& p)
    {
        reindex();
        auto it = unsyncedByPrint.find({p.name, p.rest});
        while (it != unsyncedByPrint.end() && !it->isEmpty()) {
            const int i = it->takeFirst();
            if (!uidEntry.contains(records()[i].uid))
                return i;
        }
        return -1;
    }

    void begin(const QUrl& chosen)
    {
        const QUrl book = withSlash(chosen);
        if (state.book != book) {
            // Another book: nothing the last one's state says holds for this one.
            state.cards.clear();
            state.syncToken.clear();
            state.book = book;
        }
        state.address = address;
        state.user = user;
        collection.setAddressBook(book, user, password);
        password.clear();
        adoptUids();
        collection.list(state.syncToken);
    }

    // Every record has a UID before the server hears of it, saved with the book before the state
    // names it; a record whose UID went with CONTACTS.DAT takes back the one it was synced under,
    // by what it held then, so it is not removed there and sent again as another.
    void adoptUids()
    {
        QSet<QString> uids;
        uids.reserve(records().size());
        for (const AddressRecord& rec : records())
            uids.insert(rec.uid);
        QHash<QPair<quint64, quint64>, QList<qsizetype>> orphans;
        for (qsizetype i = 0; i < state.cards.size(); ++i)
            if (!uids.contains(state.cards[i].uid))
                orphans[{state.cards[i].print.name, state.cards[i].print.rest}] += i;
        QSet<QString> synced;
        synced.reserve(state.cards.size());
        for (const SyncedCard& c : state.cards)
            synced.insert(c.uid);
        for (AddressRecord& rec : records()) {
            if (!rec.uid.isEmpty() && synced.contains(rec.uid))
                continue;
            if (!orphans.isEmpty()) {
                const Fingerprint p = address::fingerprint(rec);
                auto it = orphans.find({p.name, p.rest});
                if (it != orphans.end() && !it->isEmpty()) {
                    const SyncedCard& c = state.cards[it->takeFirst()];
                    rec.uid = c.uid;
                    if (rec.card.isEmpty())
                        relearn.insert(c.href); // for an edit to go back with the card's other lines
                    needSave = true;
                    continue;
                }
            }
            if (rec.uid.isEmpty())
                needSave = true;
        }
        address::giveUids(records());
    }

    void listed(const Listing& listing)
    {
        if (confirming)
            return confirmed(listing);
        newToken = listing.syncToken;
        QSet<QUrl> seen;
        for (const CardVersion& v : listing.changed) {
            seen.insert(v.href);
            const qsizetype e = entryOfHref(v.href);
            if (e >= 0 && !state.cards[e].etag.isEmpty() && state.cards[e].etag == v.etag && !relearn.contains(v.href))
                continue; // as last seen, or as sent from here
            toFetch += v.href;
        }
        QList<QUrl> gone = listing.removed;
        if (listing.full)
            for (const SyncedCard& c : state.cards)
                if (!seen.contains(c.href))
                    gone += c.href;
        for (const QUrl& href : gone)
            removedThere(href);
        if (!listing.full)
            for (const QUrl& href : std::as_const(relearn))
                if (!seen.contains(href) && entryOfHref(href) >= 0)
                    toFetch += href;
        total = static_cast<int>(toFetch.size());
        step(0);
        nextFetch();
    }

    void nextFetch()
    {
        if (ending)
            return;
        if (fetchAt >= toFetch.size())
            return downloaded();
        const QList<QUrl> some = toFetch.mid(fetchAt, batch);
        fetchAt += some.size();
        collection.fetch(some);
    }

    void fetched(const QList<Card>& cards, const QList<QUrl>& missing)
    {
        for (const Card& card : cards)
            takeCard(card);
        for (const QUrl& href : missing)
            removedThere(href);
        step(static_cast<int>(cards.size() + missing.size()));
        nextFetch();
    }

    // A card as it is there now, changed there since the last sync, or new to this book.
    void takeCard(const Card& card)
    {
        address::contacts::ReadResult read = address::contacts::readContacts(card.text, card.href.fileName());
        if (!read.error.isEmpty() || read.records.size() != 1) {
            ++outcome.skipped; // a group, or nothing this book can hold: left there as it is
            return;
        }
        AddressRecord there = std::move(read.records.first());
        const Fingerprint theirs = address::fingerprint(there);
        qsizetype e = entryOfHref(card.href);
        if (e < 0 && !there.uid.isEmpty()) {
            // Sent, and found somewhere else than where it was sent; a card known to be at its
            // own address is another card of the same UID.
            const qsizetype sent = entryOfUid(there.uid);
            if (sent >= 0 && state.cards[sent].etag.isEmpty())
                e = sent;
        }
        if (e >= 0) {
            moveEntry(e, card.href);
            SyncedCard& c = state.cards[e];
            const int i = recordOfUid(c.uid);
            if (i < 0) {
                // Removed here, changed there: the change is not lost.
                there.uid = c.uid;
                if (!add(std::move(there)))
                    return forget(e);
                c.etag = card.etag;
                c.print = theirs;
                c.sent = {};
                ++outcome.downloaded;
                return;
            }
            AddressRecord& here = records()[i];
            const Fingerprint mine = address::fingerprint(here);
            if (mine == theirs) {
                agree(c, card, here, there, mine);
            } else if (!isZero(c.sent) && theirs == c.sent) {
                // What this book sent last: the edit since goes there with the etag it got.
                c.etag = card.etag;
                c.print = theirs;
                c.sent = {};
            } else if (mine == c.print) {
                replace(here, std::move(there));
                c.etag = card.etag;
                c.print = theirs;
                c.sent = {};
                ++outcome.changedHere;
            } else {
                // Changed on both sides (an edit sent by a sync cut short too, as it may not have
                // arrived): the server's version becomes a record of its own, which goes there as
                // a new card, and the edit here goes over the one it replaced.
                if (!keepCopy(std::move(there), theirs)) {
                    holdBack.insert(c.uid);
                    return;
                }
                c.etag = card.etag;
                c.print = theirs;
                c.sent = {};
            }
            return;
        }
        // New to this book: the same contact here already, by UID, or by what it holds.
        int i = there.uid.isEmpty() ? -1 : recordOfUid(there.uid);
        if (i >= 0 && entryOfUid(there.uid) < 0) {
            AddressRecord& here = records()[i];
            const Fingerprint mine = address::fingerprint(here);
            SyncedCard c{here.uid, card.href, card.etag, theirs, {}};
            if (mine == theirs) {
                agree(c, card, here, there, mine);
            } else {
                // Both sides hold it, each its own way, and neither was synced: both are kept.
                c.print = theirs;
                if (!keepCopy(std::move(there), theirs)) {
                    holdBack.insert(c.uid);
                    return;
                }
            }
            addEntry(c);
            return;
        }
        if (i < 0) {
            i = unsyncedLike(theirs);
            if (i >= 0) {
                AddressRecord& here = records()[i];
                if (!there.uid.isEmpty() && recordOfUid(there.uid) < 0 && entryOfUid(there.uid) < 0) {
                    uidRecord.remove(here.uid);
                    here.uid = there.uid; // the card's own UID, so the server's card stays as it is
                    uidRecord.insert(here.uid, i);
                }
                here.card = there.card;
                needSave = true;
                addEntry(SyncedCard{here.uid, card.href, card.etag, theirs, {}});
                return;
            }
        }
        if (there.uid.isEmpty() || recordOfUid(there.uid) >= 0 || entryOfUid(there.uid) >= 0)
            there.uid = address::newUid();
        const QString uid = there.uid;
        if (add(std::move(there))) {
            addEntry(SyncedCard{uid, card.href, card.etag, theirs, {}});
            ++outcome.downloaded;
        }
    }

    void agree(SyncedCard& c, const Card& card, AddressRecord& here, const AddressRecord& there, const Fingerprint& print)
    {
        if (here.card != there.card) {
            here.card = there.card; // the server's lines, for the next edit to go back merged into
            needSave = true;
        }
        c.etag = card.etag;
        c.print = print;
        c.sent = {};
    }

    // The server's version of a contact changed on both sides, as a record of its own; one a sync
    // cut short before its state was saved has kept already is not kept again.
    bool keepCopy(AddressRecord there, const Fingerprint& theirs)
    {
        if (unsyncedLike(theirs) >= 0)
            return true;
        there.uid = address::newUid();
        if (!add(std::move(there)))
            return false;
        ++outcome.conflicts;
        return true;
    }

    void replace(AddressRecord& here, AddressRecord there)
    {
        std::array<QString, AddressRecord::fieldCount> fields;
        for (int f = 0; f < AddressRecord::fieldCount; ++f)
            fields[f] = there.field(f);
        here.setFields(fields);
        here.card = std::move(there.card);
        needSave = true;
    }

    bool add(AddressRecord record)
    {
        address::AddressStore& book = address::store();
        if (book.RecordCount() >= address::kMaxRecords) {
            ++outcome.leftOnServer;
            keepToken = true;
            return false;
        }
        reindex();
        uidRecord.insert(record.uid, static_cast<int>(book.Records.size()));
        book.Records += std::move(record);
        if (book.CurrentRecord == 0)
            book.CurrentRecord = 1;
        needSave = true;
        return true;
    }

    void forget(qsizetype e)
    {
        state.cards.removeAt(e);
        stale = true;
    }

    // Gone there: gone here too, unless changed here since; then it goes there again.
    void removedThere(const QUrl& href)
    {
        const qsizetype e = entryOfHref(href);
        if (e < 0)
            return;
        const SyncedCard c = state.cards[e];
        if (c.etag.isEmpty())
            return; // sent, and never known to be there: sent again
        forget(e);
        const int i = recordOfUid(c.uid);
        if (i < 0)
            return;
        const Fingerprint mine = address::fingerprint(records()[i]);
        if (mine != c.print && (isZero(c.sent) || mine != c.sent))
            return;
        address::AddressStore& book = address::store();
        book.Records.removeAt(i);
        stale = true;
        if (book.CurrentRecord > book.RecordCount())
            book.CurrentRecord = book.RecordCount();
        else if (book.CurrentRecord > i + 1)
            --book.CurrentRecord;
        needSave = true;
        ++outcome.removedHere;
    }

    // What came down is saved here before anything goes there.
    void downloaded()
    {
        if (ending)
            return;
        if (needSave && !address::Save_Address_Book())
            return fail(QStringLiteral("The address book could not be saved, so nothing was sent to the server."));
        needSave = false;
        if (!keepToken)
            state.syncToken = newToken;
        planUploads();
        // What goes up is on record before it goes (a sync cut short then knows what was on its
        // way); with nothing to send, the state is written once, at the end.
        if ((!toPut.isEmpty() || !toRemove.isEmpty()) && !writeSyncFile(state))
            return fail(QStringLiteral("The synchronisation file could not be saved, so nothing was sent to the server."));
        nextUpload();
    }

    void planUploads()
    {
        reindex();
        for (qsizetype e = 0; e < state.cards.size(); ++e)
            if (!uidRecord.contains(state.cards[e].uid))
                toRemove += e;
        for (const AddressRecord& rec : records()) {
            if (holdBack.contains(rec.uid))
                continue;
            const Fingerprint mine = address::fingerprint(rec);
            const qsizetype e = uidEntry.value(rec.uid, -1);
            if (e < 0) {
                addEntry(SyncedCard{rec.uid, state.book.resolved(QUrl(cardName(rec.uid))), QString(), {}, mine});
                toPut += state.cards.size() - 1;
            } else if (SyncedCard& c = state.cards[e]; c.etag.isEmpty() || mine != c.print) {
                c.sent = mine;
                toPut += e;
            }
        }
        total = done + static_cast<int>(toPut.size() + toRemove.size());
    }

    void nextUpload()
    {
        if (ending)
            return;
        if (++sinceWrite >= kWriteEvery) {
            sinceWrite = 0;
            SyncState now = state;
            now.cards.removeIf([](const SyncedCard& c) { return c.uid.isEmpty(); });
            writeSyncFile(now);
        }
        if (removeAt < toRemove.size()) {
            const SyncedCard& c = state.cards[toRemove[removeAt]];
            return collection.remove(c.href, c.etag);
        }
        if (putAt < toPut.size()) {
            const SyncedCard& c = state.cards[toPut[putAt]];
            const int i = recordOfUid(c.uid);
            return collection.put(c.href, address::contacts::writeCard(records()[i]), c.etag);
        }
        if (!refetch.isEmpty()) {
            toFetch = std::exchange(refetch, {});
            fetchAt = 0;
            refetchRound = true;
            return nextFetchAfterUploads();
        }
        confirm();
    }

    // A server may leave out of the changes since a token a card made and removed after it, so
    // after new cards went up the token must come to stand after them: the changes since are
    // asked again, and taken as the next token's start only when they are this sync's own. Cards
    // only changed or removed were there at the token already, so the next sync hears of them
    // (and passes over this sync's own changes by their etags) without another listing now.
    bool confirming = false;
    void confirm()
    {
        if (ending)
            return;
        if (keepToken || state.syncToken.isEmpty() || outcome.uploaded == 0)
            return ended();
        confirming = true;
        collection.list(state.syncToken);
    }

    void confirmed(const Listing& listing)
    {
        bool own = !listing.full && !listing.syncToken.isEmpty();
        for (const CardVersion& v : listing.changed) {
            const qsizetype e = entryOfHref(v.href);
            own = own && e >= 0 && state.cards[e].etag == v.etag;
        }
        for (const QUrl& href : listing.removed)
            own = own && entryOfHref(href) < 0;
        if (own)
            state.syncToken = listing.syncToken;
        ended();
    }

    bool refetchRound = false;
    void nextFetchAfterUploads()
    {
        if (ending)
            return;
        if (fetchAt >= toFetch.size())
            return confirm();
        const QList<QUrl> some = toFetch.mid(fetchAt, batch);
        fetchAt += some.size();
        collection.fetch(some);
    }

    void stored(const QUrl& href, const QString& etag)
    {
        const qsizetype e = toPut[putAt++];
        moveEntry(e, href);
        SyncedCard& c = state.cards[e];
        (c.etag.isEmpty() ? outcome.uploaded : outcome.changedThere)++;
        c.etag = etag;
        c.print = c.sent;
        c.sent = {};
        step();
        nextUpload();
    }

    void removed(const QUrl&)
    {
        // Left in place, so the plan's indices hold, and dropped as the state is written.
        state.cards[toRemove[removeAt]].uid.clear();
        stale = true;
        ++removeAt;
        ++outcome.removedThere;
        step();
        nextUpload();
    }

    void changedOnServer(const QUrl& href)
    {
        if (removeAt < toRemove.size()) {
            ++removeAt; // changed there since: it comes down at the next sync
        } else {
            SyncedCard& c = state.cards[toPut[putAt++]];
            if (c.etag.isEmpty())
                refetch += href; // there already: sent before a sync was cut short
            else
                c.sent = {}; // refused, so not there: the edit is a conflict at the next sync
        }
        step();
        nextUpload();
    }

    void ended()
    {
        finish(QString(), false);
    }

    void fail(const QString& why) { finish(why, false); }

    // Whatever happened, what this run knows is kept: the book, and then the state.
    void finish(const QString& why, bool cancelled)
    {
        if (ending)
            return;
        ending = true;
        outcome.failure = why;
        outcome.cancelled = cancelled;
        discovery.cancel();
        collection.cancel();
        const bool saved = !needSave || address::Save_Address_Book();
        state.cards.removeIf([](const SyncedCard& c) { return c.uid.isEmpty(); });
        const bool kept = !saved || !state.book.isValid() || writeSyncFile(state);
        if (!saved && why.isEmpty())
            outcome.failure = QStringLiteral("The address book could not be saved.");
        else if (!kept && why.isEmpty())
            outcome.failure = QStringLiteral("The synchronisation file could not be saved. The next synchronisation "
                                             "matches the contacts again.");
        busy.reset();
    }
};

Synchroniser::Synchroniser(QNetworkAccessManager* n, QObject* parent)
    : QObject(parent)
    , network(n)
{
}

Synchroniser::~Synchroniser() = default;

SyncState Synchroniser::stored()
{
    return readSyncFile();
}

bool Synchroniser::running() const
{
    return run != nullptr;
}

void Synchroniser::setTransferTimeout(std::chrono::milliseconds timeout)
{
    transferTimeout = timeout;
}

void Synchroniser::setBatchSize(int cards)
{
    batchSize = qMax(1, cards);
}

void Synchroniser::start(const QString& address, const QString& user, const QString& password)
{
    if (run)
        return;
    run = std::make_unique<Run>(this, network);
    Run& r = *run;
    r.address = address.trimmed();
    r.user = user;
    r.password = password;
    r.batch = batchSize;
    r.discovery.setTransferTimeout(transferTimeout);
    r.collection.setTransferTimeout(transferTimeout);
    r.collection.setBatchSize(batchSize);
    r.state = readSyncFile();

    const auto failed = [this](const QString& why) { end(why, false); };
    connect(&r.discovery, &Discovery::failed, this, failed);
    connect(&r.discovery, &Discovery::found, this, [this](const QList<AddressBook>& books) {
        if (books.isEmpty())
            return end(QStringLiteral("No address book was found at %1 for %2.").arg(run->address, run->user), false);
        if (books.size() == 1)
            return useBook(books.first().url);
        emit chooseBook(books);
    });
    connect(&r.collection, &Collection::failed, this, failed);
    connect(&r.collection, &Collection::listed, this, [this](const Listing& l) {
        if (run)
            run->listed(l);
        settle();
    });
    connect(&r.collection, &Collection::fetched, this, [this](const QList<Card>& cards, const QList<QUrl>& missing) {
        if (!run)
            return;
        if (run->refetchRound) {
            for (const Card& card : cards)
                run->takeCard(card);
            run->step(static_cast<int>(cards.size() + missing.size()));
            run->nextFetchAfterUploads();
        } else {
            run->fetched(cards, missing);
        }
        settle();
    });
    connect(&r.collection, &Collection::stored, this, [this](const QUrl& h, const QString& e) {
        if (run)
            run->stored(h, e);
        settle();
    });
    connect(&r.collection, &Collection::removed, this, [this](const QUrl& h) {
        if (run)
            run->removed(h);
        settle();
    });
    connect(&r.collection, &Collection::changedOnServer, this, [this](const QUrl& h) {
        if (run)
            run->changedOnServer(h);
        settle();
    });

    // The book found last time, for the same address and user, is asked again at once.
    if (r.state.address == r.address && r.state.user == user && !r.state.book.isEmpty()) {
        r.begin(r.state.book);
        return;
    }
    r.discovery.start(QUrl::fromUserInput(r.address), user, password);
}

void Synchroniser::useBook(const QUrl& book)
{
    if (!run)
        return;
    if (book.isEmpty())
        return end(QString(), true);
    run->begin(book);
    settle();
}

void Synchroniser::cancel()
{
    if (run)
        end(QString(), true);
}

void Synchroniser::end(const QString& why, bool cancelled)
{
    if (!run)
        return;
    run->finish(why, cancelled);
    settle();
}

// A run that has finished says so once, after its last signal's handler has returned.
void Synchroniser::settle()
{
    if (!run || !run->ending)
        return;
    std::unique_ptr<Run> over = std::move(run);
    const SyncOutcome outcome = over->outcome;
    QMetaObject::invokeMethod(
        this, [over = std::shared_ptr<Run>(std::move(over))] {}, Qt::QueuedConnection);
    emit finished(outcome);
}

} // namespace carddav
