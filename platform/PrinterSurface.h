#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace platform {

// A failed print operation; callers report it with their own box. The detail, when there is
// one, is a sentence for the user on what became of the print (the printer refused it, the print
// system was gone); the reason alone is for the program.
class PrintError : public std::exception {
public:
    explicit PrintError(QString reason, QString detail = QString())
        : text(std::move(reason)), told(std::move(detail)), utf8(text.toUtf8())
    {
    }
    const QString& reason() const { return text; }
    const QString& detail() const { return told; }
    const char* what() const noexcept override { return utf8.constData(); }

private:
    QString text;
    QString told;
    QByteArray utf8;
};

// The page the program prints on. Coordinates are twips from the top left of the printable
// area. A document begins with the first output and ends with EndDoc(). Every operation may
// throw PrintError.
class PrinterSurface {
public:
    virtual ~PrinterSurface() = default;

    // The print-setup dialog; the chosen printer receives the document. Cancel is no failure:
    // printing goes on to the printer chosen before. An empty title leaves the toolkit's own.
    virtual void PrintSetup(const QString& title) = 0;

    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;
    virtual double CurrentX() const = 0;
    virtual double CurrentY() const = 0;
    virtual void SetCurrentX(double x) = 0;

    // Prints an item at the print position and stays on the line.
    virtual void Print(const QString& item) = 0;
    // Moves to the left edge of the next line.
    virtual void EndLine() = 0;
    virtual void NewPage() = 0;
    // A straight line from the print position to (x, y).
    virtual void Line(double x, double y) = 0;
    virtual void EndDoc() = 0;
    // Throws away a document that failed half-way, so the next print starts clean.
    virtual void Abandon() = 0;

    void PrintLine(const QString& item)
    {
        Print(item);
        EndLine();
    }
};

// A number as the surface prints it: a blank (or the minus) for the sign, the digits, a blank.
QString numberItem(qint64 n);

// The installed surface; the program installs the Qt one, tests a recording one. Like the
// platform, each surface installs itself for its lifetime and then puts back the one it
// replaced; setPrinter returns that one.
PrinterSurface& printer();
PrinterSurface* setPrinter(PrinterSurface* surface);

// Runs a print job: any PrintError ends it with "A printing error has occured!" (code 48,
// "ERROR!"), the error's detail on a paragraph below when it has one, and the half-made
// document is abandoned. Returns whether it ran to its end.
bool runPrintJob(const std::function<void(PrinterSurface&)>& job);

} // namespace platform
