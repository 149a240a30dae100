#pragma once
// A private CUPS scheduler for printing tests: its own configuration, spool,
// logs and port under a temporary directory, with PDF printers (cups-pdf) that
// write into an output directory of its own. Clients reach it through the
// CUPS_SERVER variable, which Start() sets for this process; Qt's printer list
// then comes from this server alone.
//
// cups-pdf reads a per-printer configuration only from /etc/cups
// (cups-pdf-<printer>.conf), and its backend runs only for root: the harness
// writes that file for each printer it adds and removes it again in Stop().
//
// REQUIRES: Start() before any use of Qt's printer list in the process (the
// CUPS client library reads CUPS_SERVER once). One server per process.

#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class CupsServer {
  public:
    struct Job {
        int id = 0;
        QString name;   // job-name: the document name the client gave
        QString state;  // pending, processing, completed, canceled, aborted, ...
    };

    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts the scheduler and waits until it answers. False when it cannot
    // run on this machine; SkipReason() says why.
    bool Start();
    void Stop();
    const QString& SkipReason() const { return skipReason_; }

    // Adds an enabled, accepting PDF printer; its PDFs land in OutputDir().
    bool AddPdfPrinter(const QString& name);
    // Makes the printer the scheduler's default, with `pageSize` (a page size
    // of its PPD, "Letter" for one) as its own default paper.
    bool MakeDefaultPrinter(const QString& name, const QString& pageSize);
    QString OutputDir() const;
    QString SocketPath() const;

    // Every job the printer has had, oldest first.
    std::vector<Job> Jobs(const QString& printer) const;
    // Waits until `count` jobs of the printer have ended (completed, canceled
    // or aborted); false after `timeoutMs`.
    bool WaitForEndedJobs(const QString& printer, int count, int timeoutMs) const;
    // The PDF files written so far.
    QStringList OutputPdfs() const;
    // The text of a PDF file, through pdftotext (layout kept).
    static QString PdfText(const QString& pdfPath);
    // The pages of a PDF file as their text reads, through pdftotext: how
    // many, and the first one's size in points along and across its lines. A
    // Landscape page may come as an upright sheet whose text runs up it: that
    // sheet counts as wide.
    struct PdfPages {
        int count = 0;
        QSizeF points;
    };
    static PdfPages PdfPageInfo(const QString& pdfPath);

    // The scheduler's error log, for failure messages.
    QString ErrorLog() const;

  private:
    QString Path(const QString& relative) const;
    // The jobs in the answer to the ipptool request file `request`, run with
    // `defines` (name=value) on the printer.
    std::vector<Job> AskJobs(const QString& printer, const QString& request,
                             const QStringList& defines) const;
    bool Fail(const QString& reason);
    bool WriteFile(const QString& relative, const QByteArray& text) const;

    QTemporaryDir dir_;
    int port_ = 0;
    std::unique_ptr<QProcess> cupsd_;
    QStringList pdfConfigs_;  // files written into /etc/cups
    QString skipReason_;
};
