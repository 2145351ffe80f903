/*
 * Prints a prepared receipt through a real CUPS queue backed by the cups-pdf backend, then finds
 * the PDF that backend writes. The fixture finds the CUPS tools, skips when they or the PDF driver
 * are missing, and starts cupsd as a child only if no scheduler answers. It then adds a queue
 * named after the process id. TearDown removes the queue, deletes any PDF recorded in written_,
 * and stops only a cupsd the fixture started. The helpers wrap QProcess so each command reports
 * success and its merged output.
 */
#include "ReportTestSupport.h"

#include "platform/report/ReportOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

using namespace reporttest;

namespace
{

const QString PpdFile = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
const QString Backend = "/usr/lib/cups/backend/cups-pdf";

// Searches PATH first, then /usr/sbin and /sbin, where cupsd and lpadmin may sit outside a user's
// PATH. Returns empty when neither search finds the program.
QString tool(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : found;
}

struct Outcome {
    bool ok = false;
    QString output;
};

// stderr is merged into stdout so failure text reaches the message. ok needs the process to finish
// within 20 s, exit normally and return 0; a timeout counts as failure.
Outcome run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    bool finished = process.waitForFinished(20000);
    return {finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromLocal8Bit(process.readAll()).trimmed()};
}

bool schedulerRunning(const QString &lpstat)
{
    // Decided by the text lpstat -r prints; a failed or silent lpstat reads as not running.
    return run(lpstat, {"-r"}).output.contains("scheduler is running");
}

// Where the CUPS PDF printer writes the jobs of the user running the tests.
QString cupsPdfFolder()
{
    // Default used when the config file is unreadable or has no "Out " line. When several such
    // lines exist, the last one wins.
    QString out = "${HOME}/PDF";
    QFile conf("/etc/cups/cups-pdf.conf");
    if (conf.open(QIODevice::ReadOnly))
        for (const QByteArray &raw : conf.readAll().split('\n')) {
            QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith("Out "))
                out = line.mid(4).trimmed();
        }
    // The placeholders are expanded after parsing. USER falls back to "root" when unset.
    return out.replace("${HOME}", QDir::homePath()).replace("${USER}", qEnvironmentVariable("USER", "root"));
}

} // namespace

// Prints a receipt through a real CUPS queue (the Debian PDF printer) and finds the PDF it wrote.
// The test installs nothing: it starts cupsd when it is installed but not running, adds a queue
// of its own, and removes both when done.
class CupsPrint : public ::testing::Test
{
protected:
    // Missing tools or driver files skip the test instead of failing it.
    void SetUp() override
    {
        cupsd_ = tool("cupsd");
        lpadmin_ = tool("lpadmin");
        lpstat_ = tool("lpstat");
        if (cupsd_.isEmpty() || lpadmin_.isEmpty() || lpstat_.isEmpty())
            GTEST_SKIP() << "CUPS is not installed (package cups)";
        if (!QFile::exists(Backend) || !QFile::exists(PpdFile))
            GTEST_SKIP() << "the CUPS PDF printer is not installed (package printer-driver-cups-pdf)";
        // Starts cupsd with -f so it stays in the foreground as this child process and can be
        // stopped later. Then polls up to 100 times at 100 ms, about 10 s, leaving early if the
        // child has already exited.
        if (!schedulerRunning(lpstat_)) {
            started_.setProcessChannelMode(QProcess::MergedChannels);
            started_.start(cupsd_, {"-f"});
            for (int i = 0; i < 100 && !schedulerRunning(lpstat_); ++i) {
                if (started_.state() == QProcess::NotRunning)
                    break;
                QThread::msleep(100);
            }
            if (!schedulerRunning(lpstat_)) {
                // The merged output of the failed cupsd explains the skip. It is read before
                // stopScheduler so the text is not lost.
                QString why = QString::fromLocal8Bit(started_.readAll()).trimmed();
                stopScheduler();
                GTEST_SKIP() << "cupsd could not start: "
                             << (why.isEmpty() ? "no reason given" : why.toStdString());
            }
        }
        // The process id in the name keeps parallel runs from touching each other's queue.
        queue_ = QString("PdvReportTest%1").arg(QCoreApplication::applicationPid());
        // -E enables the queue, -v points it at the cups-pdf backend, and -P gives the driver
        // file.
        Outcome added = run(lpadmin_, {"-p", queue_, "-v", "cups-pdf:/", "-E", "-P", PpdFile});
        if (!added.ok) {
            stopScheduler();
            GTEST_SKIP() << "could not add a CUPS queue: " << added.output.toStdString();
        }
        // Set only after lpadmin succeeded, so TearDown deletes only a queue this fixture added.
        queueAdded_ = true;
    }

    void TearDown() override
    {
        // The queue is removed before the scheduler stops, because lpadmin needs a running
        // scheduler.
        if (queueAdded_)
            run(lpadmin_, {"-x", queue_});
        for (const QString &file : written_)
            QFile::remove(file);
        stopScheduler();
    }

    void stopScheduler()
    {
        // Does nothing when an existing scheduler was used, since started_ was never started.
        // Otherwise it sends a terminate and waits 5 s, then kills and waits 2 s more.
        if (started_.state() != QProcess::NotRunning) {
            started_.terminate();
            if (!started_.waitForFinished(5000))
                started_.kill();
            started_.waitForFinished(2000);
        }
    }

    QString cupsd_, lpadmin_, lpstat_, queue_;
    QProcess started_;
    bool queueAdded_ = false;
    // PDFs found by the test, deleted in TearDown.
    QStringList written_;
};

TEST_F(CupsPrint, ReceiptReachesTheQueueAndComesOutAsPdf)
{
    Datasets data;
    Report report;
    report.loadFromFile(dataPath("receipt.fr3"));
    // Four item rows, filled before bind and prepare.
    data.fill(4);
    data.bind(report);
    report.prepare();

    // The job name carries the process id, so only this run's PDF matches the file pattern below.
    const QString job = QString("pdvreport%1").arg(QCoreApplication::applicationPid());
    printPages(report.preparedPages(), {queue_.toStdString(), 1, job.toStdString()});

    QDir folder(cupsPdfFolder());
    QString found;
    // Polls up to 300 times at 100 ms, about 30 s. A file only counts once it contains "%%EOF",
    // since a half-written file would break pdfinfo.
    for (int i = 0; i < 300 && found.isEmpty(); ++i) {
        for (const QString &name : folder.entryList({job + "*.pdf"}, QDir::Files)) {
            // The PDF printer writes the file in place; wait until it is complete.
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("%%EOF"))
                found = folder.filePath(name);
        }
        if (found.isEmpty())
            QThread::msleep(100);
    }
    ASSERT_FALSE(found.isEmpty()) << "no PDF from the queue in " << folder.path().toStdString()
                                  << "; queue: " << run(lpstat_, {"-o", queue_}).output.toStdString();
    // Recorded right after the assert. A later failing ASSERT still lets TearDown delete the file.
    written_ << found;
    // The queue rewrites the job through PostScript, so its text is no longer extractable; the
    // job's name and the receipt's own page size show that it is our receipt that came out.
    Outcome info = run("pdfinfo", {found});
    ASSERT_TRUE(info.ok) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(job)) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.output.toStdString();
    QRegularExpressionMatch size = QRegularExpression("Page size:\\s+(\\d+) x (\\d+)").match(info.output);
    ASSERT_TRUE(size.hasMatch()) << info.output.toStdString();
    // Units are hundredths of a millimetre, 2540 to the inch, and pdfinfo reports points at 72 to
    // the inch. The 8000-unit width of 80 mm is about 226.8 points, so 2 points of tolerance
    // covers rounding.
    const double pointsPerUnit = 72 / 2540.0;
    EXPECT_NEAR(size.captured(1).toInt(), 8000 * pointsPerUnit, 2);
    EXPECT_NEAR(size.captured(2).toInt(), report.preparedPages()[0].height() * pointsPerUnit, 2);
}
