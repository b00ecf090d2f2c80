#pragma once

#include "carddav/Sync.h"
#include "widgets/Form.h"

#include <QList>

class QLabel;
class QLineEdit;
class QListWidget;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;

namespace widgets {
class LineBox;
}

namespace address {

// What one sync did, in words, for the box at its end.
QString describeSync(const carddav::SyncOutcome& outcome);
// The secret store's name for a password: the user at the address.
QString secretKey(const QString& user, const QString& address);

// File > Synchronise Contacts: keeps the address book in step with a CardDAV address book. It
// belongs to the address book window and closes with it.
class frmSynchronise : public widgets::Form {
    Q_OBJECT
public:
    frmSynchronise();
    ~frmSynchronise() override;

    // Starts a sync, takes the chosen book, or cancels, as the button says.
    void cmdSynchronise_Click();
    bool Is_Running() const { return state != State::Idle; }

protected:
    void Form_Load() override;
    bool Form_QueryUnload() override;
    void Form_Unload() override;

private:
    enum class State { Idle, Running, Choosing };

    void Make_Controls();
    void Set_Tab_Order();
    void Connect_Controls();
    void Lay_Out(bool choosing);
    void Fill_Password();
    void Keep_Password(const QString& key, const QString& password);
    void Start_Sync();
    void Offer_Books(const QList<carddav::AddressBook>& books);
    void Use_Chosen_Book();
    void Show_Progress(int done, int total);
    void Sync_Finished(const carddav::SyncOutcome& outcome);
    void Set_State(State next);

    widgets::LineBox* txtServer = nullptr;
    widgets::LineBox* txtUser = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLabel* lblBooks = nullptr;
    QListWidget* lstBooks = nullptr;
    QProgressBar* pbSynchronise = nullptr;
    QPushButton* cmdSynchronise = nullptr;
    QPushButton* cmdClose = nullptr;
    QNetworkAccessManager* network = nullptr;
    carddav::Synchroniser* synchroniser = nullptr;
    State state = State::Idle;
    bool noStore = false;
    // The running sync's key and password, kept only once the server has taken them.
    QString runKey;
    QString runPassword;
    QList<carddav::AddressBook> offered;
};

// Loads the window if it is closed and brings it forward: what File > Synchronise Contacts
// opens (setSynchroniseOpener).
void showSynchronise();

} // namespace address
