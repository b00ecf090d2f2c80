#pragma once

#include "Platform.h"

#include <QElapsedTimer>

namespace ui {

// The platform of the running program: Qt's message boxes, screen, clock and processes.
class QtPlatform : public Platform {
public:
    // defaultTitle: the title of a box shown without one.
    explicit QtPlatform(QString defaultTitle);
    ~QtPlatform() override;

    int messageBox(const QString& prompt, int code, const QString& title) override;
    void beep() override;
    void pumpEvents() override;
    void pumpEventsWhenDue() override;
    double twipsPerPixelX() const override;
    double twipsPerPixelY() const override;
    QSizeF screenSizeTwips() const override;
    QDateTime now() const override;
    bool fileExists(const QString& path) const override;
    bool startProgram(const QString& program, const QStringList& arguments, QString* error) override;
    void endProgram() override;
    FileChoice chooseFileToOpen(const QString& title, const QStringList& filters, const QString& start) override;
    FileChoice chooseFileToSave(const QString& title, const QStringList& filters, const QString& start) override;

private:
    QString defaultTitle;
    QElapsedTimer sincePump;
};

} // namespace ui
