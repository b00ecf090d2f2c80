#pragma once

#include "widgets/Form.h"

class QListWidget;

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
    QListWidget* lstSearchNames;
};

} // namespace address
