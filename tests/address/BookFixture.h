#pragma once

#include "address/AddressStore.h"
#include "address/forms/AddressForms.h"
#include "address/forms/frmAddressBook.h"
#include "testing/ScriptedPlatform.h"
#include "testing/TempDataDir.h"
#include "widgets/Form.h"

#include <QAction>
#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

// An ADDRESS.DAT of the given names, every other field empty.
inline QByteArray bookFile(const QStringList& names, int current)
{
    QByteArray out = QByteArray::number(names.size()) + "," + QByteArray::number(current) + "\r\n";
    for (const QString& n : names)
        out += "\"" + n.toUtf8() + "\"\r\n" + QByteArray("\"\"\r\n").repeated(11);
    return out;
}

// The address book window over a data folder of its own and an empty store; whatever window a
// test opened is gone with it.
struct BookFixture {
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;

    BookFixture() { address::store() = address::AddressStore{}; }
    ~BookFixture() { widgets::disposeForms(); }
    BookFixture(const BookFixture&) = delete;
    BookFixture& operator=(const BookFixture&) = delete;

    address::frmAddressBook* open()
    {
        address::openAddressBook();
        return address::forms().addressBook;
    }
    address::frmAddressBook* book() const { return address::forms().addressBook; }
    template <class T = QWidget>
    T* child(const char* name) const { return book()->findChild<T*>(name); }
    QLineEdit* line(const char* name) const { return child<QLineEdit>(name); }
    QString label() const { return child<QLabel>("lblCurrentRecord")->text(); }
    QAction* entry(const char* name) const { return child<QAction>(name); }
};
