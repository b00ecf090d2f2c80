#pragma once

#include "address/AddressStore.h"
#include "widgets/Form.h"

class QProgressBar;

namespace address {

// The small window that shows how far a load or save of the address book has got. It takes no
// input and cannot be closed by the user; each load and save makes a new one.
class frmProgress : public widgets::Form {
    Q_OBJECT
public:
    frmProgress();
    QProgressBar* bar() const { return pbAddressLoad; }
    void Release() { closable = true; }

protected:
    void Form_Load() override;
    bool Form_QueryUnload() override { return closable; }

private:
    QProgressBar* pbAddressLoad;
    bool closable = false;
};

// The store's progress window, backed by a frmProgress shown for as long as it lives.
std::unique_ptr<Progress> openProgressWindow();

} // namespace address
