#pragma once

#include "address/Identity.h"
#include "carddav/Collection.h"
#include "carddav/Discovery.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace carddav {

// Where the book is kept in step with, and how each card stood when it last was: written and
// read in the data folder beside ADDRESS.DAT. The password is never in it.
inline constexpr const char* kSyncFile = "CARDDAV.DAT";
inline constexpr int kSyncLayout = 1;

// One record as it stood on the server after the last sync that saw it: its card's address and
// etag there (empty: not known to be there), the record's fingerprint then, which tells whether
// it changed here since, and the fingerprint of what was last sent, while nobody knows whether
// it arrived (zero when nothing is on the way).
struct SyncedCard {
    QString uid;
    QUrl href;
    QString etag;
    address::Fingerprint print;
    address::Fingerprint sent;
    bool operator==(const SyncedCard&) const = default;
};

struct SyncState {
    QString address; // as the user typed it
    QString user;
    QUrl book; // the address book found from it
    QString syncToken;
    QList<SyncedCard> cards;
    bool operator==(const SyncState&) const = default;
};

// The state as the file holds it; an empty one when there is none. A damaged file reads as what
// could be read of it and says so (a FileError, through the rule for failed file operations).
SyncState readSyncFile();
bool writeSyncFile(const SyncState& state);

// What one sync did, for the box at its end.
struct SyncOutcome {
    int uploaded = 0; // new there
    int changedThere = 0;
    int removedThere = 0;
    int downloaded = 0; // new here
    int changedHere = 0;
    int removedHere = 0;
    int conflicts = 0; // changed on both sides: the server's version kept as a record of its own
    int leftOnServer = 0; // did not fit in a full book
    int skipped = 0; // cards that are no person (a group), left as they are
    QString failure; // empty when it ran to its end
    bool cancelled = false;
};

// Keeps address::store() in step with one CardDAV address book, both ways. Asynchronous on the
// thread of the network access manager it is given; each start ends with chooseBook asked (the
// address leads to several books) or with finished, once. It holds the busy rule from start to
// finish, so no command changes the book under it; what it changes in the book it saves
// (ADDRESS.DAT, CONTACTS.DAT, then CARDDAV.DAT) before it changes the server, and what it changed
// on the server it records as it goes, so a sync cut short anywhere is finished by the next.
class Synchroniser : public QObject {
    Q_OBJECT
public:
    explicit Synchroniser(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~Synchroniser() override;

    // The address and user the last sync used (CARDDAV.DAT), for the window to show.
    static SyncState stored();

    void start(const QString& address, const QString& user, const QString& password);
    // After chooseBook: the book picked from those offered, or an empty url for none.
    void useBook(const QUrl& book);
    // Stops at the next request; what was done is kept, and finished says cancelled.
    void cancel();
    bool running() const;

    void setTransferTimeout(std::chrono::milliseconds timeout);
    void setBatchSize(int cards);

signals:
    void chooseBook(const QList<carddav::AddressBook>& books);
    // done of total steps; total grows as the work becomes known.
    void progress(int done, int total);
    void finished(const carddav::SyncOutcome& outcome);

private:
    struct Run;
    friend struct Run;
    void end(const QString& why, bool cancelled);
    void settle();
    std::unique_ptr<Run> run;
    QPointer<QNetworkAccessManager> network;
    // A server that reads a large book it has not cached yet says nothing for a while.
    std::chrono::milliseconds transferTimeout{120000};
    int batchSize = 100;
};

} // namespace carddav
