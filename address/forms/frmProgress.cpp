#include "address/forms/frmProgress.h"

#include "common/Placement.h"
#include "widgets/AppIcon.h"

#include <QElapsedTimer>
#include <QProgressBar>

namespace address {

frmProgress::frmProgress()
    : widgets::Form(QStringLiteral("frmProgress"))
{
    setFrame(Frame::PlainTool);
    setWindowTitle(QStringLiteral("Loading Address Book"));
    setClientSizeTw(3036, 432);
    setFixedSize(size());
    pbAddressLoad = new QProgressBar(client());
    pbAddressLoad->setObjectName(QStringLiteral("pbAddressLoad"));
    pbAddressLoad->setMinimum(0);
    pbAddressLoad->setTextVisible(false);
    place(pbAddressLoad, 90, 90, 2805, 285);
}

void frmProgress::Form_Load()
{
    common::Center_Form(*this);
}

namespace {

class ProgressWindow : public Progress {
public:
    ProgressWindow()
    {
        widgets::showForm(form);
    }
    ~ProgressWindow() override
    {
        if (form) {
            form->Release();
            form->unload();
        }
    }
    void setCaption(const QString& caption) override { form->setWindowTitle(caption); }
    void setMaximum(int maximum) override
    {
        // An empty book is a finished job, not an endless one.
        form->bar()->setMaximum(qMax(maximum, 1));
        if (maximum == 0)
            form->bar()->setValue(1);
    }
    void setValue(int value) override
    {
        // A step the bar cannot show is not worth its cost, and QProgressBar paints each step at
        // once rather than at the next pump, so it takes one a frame at most; the last always shows.
        constexpr qint64 kFrameMs = 15;
        QProgressBar* bar = form->bar();
        if (value != bar->maximum()) {
            if (value < nextLook)
                return;
            nextLook = value + qMax(1, bar->maximum() / 500);
            if (sinceStep.isValid() && sinceStep.elapsed() < kFrameMs)
                return;
        }
        bar->setValue(value);
        sinceStep.start();
    }

private:
    QPointer<frmProgress> form;
    QElapsedTimer sinceStep;
    int nextLook = 0;
};

} // namespace

std::unique_ptr<Progress> openProgressWindow()
{
    return std::make_unique<ProgressWindow>();
}

} // namespace address
