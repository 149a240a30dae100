/*
 * Runs a private CUPS scheduler for printing tests. Start checks for root and the needed tools,
 * picks a loopback port and builds a temporary tree. It then writes the scheduler and ipptool
 * request files, points CUPS_SERVER at the tree's socket and polls with lpstat until cupsd
 * answers. AddPdfPrinter and MakeDefaultPrinter set up a cups-pdf queue with lpadmin, and Jobs and
 * WaitForEndedJobs watch its jobs through ipptool. OutputPdfs, PdfText and PdfPageInfo read the
 * written PDFs with pdftotext. Each failing setup step stores a reason in skipReason_, and Stop,
 * also run by the destructor, ends cupsd and deletes the cups-pdf configs it wrote.
 */
#include "CupsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

namespace {

// System install paths. Start refuses to run unless every one of these exists.
constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
constexpr const char* kPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kPdfModel = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* kPdfConfigDir = "/etc/cups";

// A free TCP port on the loopback address (the scheduler binds it right after).
int FreeLoopbackPort() {
    // Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. Any
    // failure returns 0, and Start treats 0 as no port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Stdout and stderr are merged, so output holds both. On timeout the process is killed and output
// gets a did-not-finish message. The result is true only for a normal exit with code 0, and output
// may be null.
bool RunTool(const QString& program, const QStringList& arguments, QString* output,
             int timeoutMs = 30000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        if (output) *output = program + QStringLiteral(" did not finish");
        return false;
    }
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Splits one line of ipptool's CSV output (values with commas come quoted).
QStringList CsvFields(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

// An ipptool request for jobs of the printer at $uri: `operation` with its own
// `selection` attributes, answering job-id, job-name and job-state.
QByteArray JobRequest(const QByteArray& operation, const QByteArray& selection) {
    // ipptool fills $uri from the URI on its command line and $user itself. $job_id comes from a
    // -d define passed by AskJobs. The DISPLAY order fixes the columns AskJobs reads: id, name,
    // state.
    return "{\n  OPERATION " + operation +
           "\n"
           "  GROUP operation-attributes-tag\n"
           "  ATTR charset attributes-charset utf-8\n"
           "  ATTR naturalLanguage attributes-natural-language en\n"
           "  ATTR uri printer-uri $uri\n"
           "  ATTR name requesting-user-name $user\n" +
           selection +
           "  ATTR keyword requested-attributes job-id,job-name,job-state\n"
           "  STATUS successful-ok\n"
           "  DISPLAY job-id\n  DISPLAY job-name\n  DISPLAY job-state\n}\n";
}

}  // namespace

// dir_ is built from a path template ending in XXXXXX under the system temp directory, and Start
// checks isValid before using it.
CupsServer::CupsServer() : dir_(QDir::tempPath() + QStringLiteral("/errandor-cups-XXXXXX")) {}

CupsServer::~CupsServer() {
    Stop();
}

QString CupsServer::Path(const QString& relative) const {
    return dir_.filePath(relative);
}

QString CupsServer::OutputDir() const {
    return Path(QStringLiteral("out"));
}

QString CupsServer::SocketPath() const {
    return Path(QStringLiteral("cups.sock"));
}

// Returns false so setup steps can end with return Fail(...), leaving the reason in skipReason_.
bool CupsServer::Fail(const QString& reason) {
    skipReason_ = reason;
    return false;
}

bool CupsServer::WriteFile(const QString& relative, const QByteArray& text) const {
    QFile file(Path(relative));
    // Counts as success only when the file opened and every byte of text was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Each check comes before any file or process is created, so a missing requirement fails without
// side effects.
bool CupsServer::Start() {
    if (::geteuid() != 0)
        return Fail(QStringLiteral(
            "needs root: the cups-pdf backend runs only as root and reads its printer "
            "settings from /etc/cups"));
    for (const char* tool : {kCupsd, kLpadmin, kPdfBackend, kPdfModel}) {
        if (!QFileInfo::exists(QString::fromLatin1(tool)))
            return Fail(QStringLiteral("%1 is missing (scripts/setup installs cups and "
                                       "printer-driver-cups-pdf)")
                            .arg(QString::fromLatin1(tool)));
    }
    for (const char* tool : {"ipptool", "pdftotext"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return Fail(QStringLiteral("%1 is missing (scripts/setup installs cups-ipp-utils "
                                       "and poppler-utils)")
                            .arg(QString::fromLatin1(tool)));
    }
    if (!dir_.isValid()) return Fail(QStringLiteral("no temporary directory"));
    port_ = FreeLoopbackPort();
    if (port_ == 0) return Fail(QStringLiteral("no free loopback port"));

    // The scheduler's filters run as user lp: the tree must be open to them.
    QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7755));
    for (const char* sub : {"conf", "spool", "spool/tmp", "cache", "state", "log", "out"})
        QDir(dir_.path()).mkpath(QString::fromLatin1(sub));

    // The scheduler listens on the chosen loopback port and on the tree's socket, with browsing
    // and the web interface off. It keeps finished jobs' history so Jobs can still see them, and
    // it lets every request through.
    const QByteArray cupsd = "Listen 127.0.0.1:" + QByteArray::number(port_) + "\n" + "Listen " +
                             SocketPath().toLocal8Bit() +
                             "\n"
                             "LogLevel info\n"
                             "WebInterface No\n"
                             "Browsing Off\n"
                             "DefaultAuthType None\n"
                             "PreserveJobHistory Yes\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n"
                             "  JobPrivateAccess all\n  JobPrivateValues none\n"
                             "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                             "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                             "</Policy>\n";
    const QByteArray root = dir_.path().toLocal8Bit();
    // Every path cupsd writes to lies in the temporary tree, while filters and data come from the
    // system install.
    const QByteArray files = "ServerRoot " + root + "/conf\n" + "RequestRoot " + root + "/spool\n" +
                             "TempDir " + root + "/spool/tmp\n" + "CacheDir " + root + "/cache\n" +
                             "StateDir " + root + "/state\n" + "AccessLog " + root +
                             "/log/access_log\n" + "ErrorLog " + root + "/log/error_log\n" +
                             "PageLog " + root + "/log/page_log\n" +
                             "ServerBin /usr/lib/cups\n"
                             "DataDir /usr/share/cups\n"
                             "User lp\n"
                             "Group lp\n"
                             "SystemGroup root\n";
    if (!WriteFile(QStringLiteral("conf/cupsd.conf"), cupsd) ||
        !WriteFile(QStringLiteral("conf/cups-files.conf"), files) ||
        !WriteFile(QStringLiteral("get-jobs.test"),
                   JobRequest("Get-Jobs", "  ATTR keyword which-jobs all\n")) ||
        // A job's own attributes: unlike the job list, this loads a finished
        // job's attributes back from the spool, so its name is always there.
        !WriteFile(QStringLiteral("get-job.test"),
                   JobRequest("Get-Job-Attributes", "  ATTR integer job-id $job_id\n")))
        return Fail(QStringLiteral("cannot write the scheduler's configuration"));

    // Set on this process, so lpstat, lpadmin and ipptool, and any printing in this test program,
    // reach this scheduler through its socket.
    qputenv("CUPS_SERVER", SocketPath().toLocal8Bit());

    cupsd_ = std::make_unique<QProcess>();
    cupsd_->setProcessChannelMode(QProcess::MergedChannels);
    // The scheduler goes when the test program goes, however it ends.
    cupsd_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // -f keeps cupsd in the foreground so QProcess tracks the real scheduler. -c and -s point it
    // at the two files just written.
    cupsd_->start(
        QString::fromLatin1(kCupsd),
        {QStringLiteral("-f"), QStringLiteral("-c"), Path(QStringLiteral("conf/cupsd.conf")),
         QStringLiteral("-s"), Path(QStringLiteral("conf/cups-files.conf"))});
    if (!cupsd_->waitForStarted(10000)) return Fail(QStringLiteral("cupsd does not start"));

    QElapsedTimer clock;
    clock.start();
    // Polls every 100 ms for up to 20 s. If cupsd exits early, it fails at once with the process
    // output and the error log.
    while (clock.elapsed() < 20000) {
        QString out;
        if (cupsd_->state() != QProcess::Running)
            return Fail(QStringLiteral("cupsd stopped: %1 %2")
                            .arg(QString::fromLocal8Bit(cupsd_->readAll()), ErrorLog()));
        if (RunTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &out) &&
            out.contains(QStringLiteral("is running")))
            return true;
        QThread::msleep(100);
    }
    return Fail(QStringLiteral("cupsd does not answer: %1").arg(ErrorLog()));
}

void CupsServer::Stop() {
    // Asks cupsd to end and waits 10 s, then kills it if needed. A second call finds cupsd_ reset
    // and pdfConfigs_ empty and does nothing more.
    if (cupsd_ && cupsd_->state() != QProcess::NotRunning) {
        cupsd_->terminate();
        if (!cupsd_->waitForFinished(10000)) {
            cupsd_->kill();
            cupsd_->waitForFinished();
        }
    }
    cupsd_.reset();
    // Removes the cups-pdf config files that AddPdfPrinter wrote into the system directory.
    for (const QString& config : pdfConfigs_) QFile::remove(config);
    pdfConfigs_.clear();
}

bool CupsServer::AddPdfPrinter(const QString& name) {
    // One config file per printer in the system cups directory, sending that printer's PDFs and
    // log into this server's tree.
    const QString config =
        QStringLiteral("%1/cups-pdf-%2.conf").arg(QString::fromLatin1(kPdfConfigDir), name);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // The path is recorded as soon as the file opens, so Stop removes it even if lpadmin later
    // fails.
    pdfConfigs_ << config;
    file.write("Out " + OutputDir().toLocal8Bit() + "\nLog " +
               Path(QStringLiteral("log")).toLocal8Bit() + "\n");
    file.close();

    QString out;
    // -E enables the queue and lets it accept jobs, -v gives it the cups-pdf device for this name
    // and -P gives the PPD.
    const bool added = RunTool(
        QString::fromLatin1(kLpadmin),
        {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
         QStringLiteral("cups-pdf:/") + name, QStringLiteral("-P"), QString::fromLatin1(kPdfModel),
         // Poppler's renderer keeps the text of the PDF
         // readable through the PostScript step; the
         // Ghostscript default turns it into Type 3 glyphs.
         QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")},
        &out);
    if (!added) skipReason_ = QStringLiteral("lpadmin failed: ") + out;
    return added;
}

// Sets the page size, then makes the printer the default. The && skips the second lpadmin if the
// first fails, so out holds the output of the step that failed.
bool CupsServer::MakeDefaultPrinter(const QString& name, const QString& pageSize) {
    QString out;
    const QString lpadmin = QString::fromLatin1(kLpadmin);
    const bool made = RunTool(lpadmin,
                              {QStringLiteral("-p"), name, QStringLiteral("-o"),
                               QStringLiteral("PageSize=") + pageSize},
                              &out) &&
                      RunTool(lpadmin, {QStringLiteral("-d"), name}, &out);
    if (!made) skipReason_ = QStringLiteral("lpadmin failed: ") + out;
    return made;
}

std::vector<CupsServer::Job> CupsServer::AskJobs(const QString& printer, const QString& request,
                                                 const QStringList& defines) const {
    // Jobs are asked for through the loopback port, with the printer's IPP URI built from port_.
    const QString uri = QStringLiteral("ipp://127.0.0.1:%1/printers/%2").arg(port_).arg(printer);
    QStringList arguments{QStringLiteral("-c")};
    for (const QString& define : defines) arguments << QStringLiteral("-d") << define;
    arguments << uri << Path(request);
    std::vector<Job> jobs;
    QString out;
    if (!RunTool(QStringLiteral("ipptool"), arguments, &out)) return jobs;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = CsvFields(line.trimmed());
        bool number = false;
        const int id = fields.value(0).toInt(&number);
        // Lines whose first field is not an integer, or with fewer than three fields, are skipped.
        // These are the header line and anything else. If ipptool fails, the result is empty.
        if (!number || fields.size() < 3) continue;  // the header line
        jobs.push_back(Job{id, fields.at(1), fields.at(2)});
    }
    return jobs;
}

std::vector<CupsServer::Job> CupsServer::Jobs(const QString& printer) const {
    // The list comes first, then each job is asked again by id. An answer replaces the list entry,
    // which fills in names the list may lack for finished jobs.
    std::vector<Job> jobs = AskJobs(printer, QStringLiteral("get-jobs.test"), {});
    for (Job& job : jobs) {
        const std::vector<Job> own = AskJobs(printer, QStringLiteral("get-job.test"),
                                             {QStringLiteral("job_id=%1").arg(job.id)});
        if (!own.empty()) job = own.front();
    }
    return jobs;
}

bool CupsServer::WaitForEndedJobs(const QString& printer, int count, int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    // A do-while, so the jobs are checked at least once even with a zero timeout. Completed,
    // canceled and aborted jobs all count as ended, including any from earlier prints to the same
    // printer.
    do {
        int ended = 0;
        for (const Job& job : Jobs(printer)) {
            if (job.state == QLatin1String("completed") || job.state == QLatin1String("canceled") ||
                job.state == QLatin1String("aborted"))
                ++ended;
        }
        if (ended >= count) return true;
        QThread::msleep(200);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

QStringList CupsServer::OutputPdfs() const {
    QStringList paths;
    const QDir out(OutputDir());
    // QDir::Time sorts by modification time with the newest PDF first.
    for (const QString& name : out.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time))
        paths << out.filePath(name);
    return paths;
}

QString CupsServer::PdfText(const QString& pdfPath) {
    QString text;
    // -layout keeps the columns lined up, and - sends the text to stdout. The exit status is not
    // checked, so on failure the text holds the tool's own messages.
    RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")},
            &text);
    return text;
}

CupsServer::PdfPages CupsServer::PdfPageInfo(const QString& pdfPath) {
    QString boxes;
    RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")},
            &boxes);
    // pdftotext -bbox writes each page and word as HTML tags with their coordinates in points.
    // These patterns read the page size and each word's box and text.
    static const QRegularExpression kPage(
        QStringLiteral(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re"));
    static const QRegularExpression kWord(QStringLiteral(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)<)re"));
    PdfPages pages;
    qsizetype secondPage = boxes.size();
    // Counts the pages, keeps the first page's size and notes where the second page starts, so
    // only first-page words are weighed below.
    for (const QRegularExpressionMatch& page : kPage.globalMatch(boxes)) {
        if (++pages.count == 1)
            pages.points = QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble());
        if (pages.count == 2) secondPage = page.capturedStart();
    }
    // The longest word of the first page shows which way its lines run.
    QSizeF longest;
    qsizetype longestLength = 0;
    for (const QRegularExpressionMatch& word : kWord.globalMatch(boxes)) {
        if (word.capturedStart() > secondPage) break;
        // Only a strictly longer word replaces the kept one, so among equally long words the first
        // found wins.
        if (word.captured(5).size() <= longestLength) continue;
        longestLength = word.captured(5).size();
        longest = QSizeF(word.captured(3).toDouble() - word.captured(1).toDouble(),
                         word.captured(4).toDouble() - word.captured(2).toDouble());
    }
    // A longest word taller than wide means the text runs vertically, so the width and height
    // swap. For example, a 612 × 792 page becomes 792 × 612.
    if (longest.height() > longest.width()) pages.points.transpose();
    return pages;
}

QString CupsServer::ErrorLog() const {
    QFile log(Path(QStringLiteral("log/error_log")));
    // Returns an empty string when the log cannot be opened, such as before cupsd has written it.
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}
