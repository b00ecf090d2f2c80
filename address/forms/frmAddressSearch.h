#pragma once

#include "widgets/Form.h"

class QListView;
class QStringListModel;

namespace address {

// Lists every name in book order; choosing one makes its record current.
class frmAddressSearch : public widgets::Form {
    Q_OBJECT
public:
    frmAddressSearch();

    void cmdGo_Click();

protected:
    void Form_Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListView* lstSearchNames;
    QStringListModel* names;
};

} // namespace address
