#pragma once
// Every window of the program, opened by its class name as its command opens
// it, over a main window on two tasks: for the tests that walk all windows
// (what a screen reader finds, the colours, F1).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MainScreenDriver.h"
#include "app/TAskRebuild.h"
#include "app/TRebuildInd.h"
#include "app/TSplashform.h"
#include "edit/TDateSelector.h"
#include "edit/TTaskEditor.h"
#include "filter/TFilterForm.h"
#include "help/HelpWindow.h"
#include "print/RecordingCanvas.h"
#include "print/ReportRecording.h"
#include "print/ReportRun.h"
#include "print/ReportSurface.h"
#include "print/TPreviewForm.h"
#include "print/TReportPrint.h"
#include "print/TReportSetup.h"
#include "print/TaskListReport.h"
#include "print/TaskRowList.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"

// Every window of the program, by class.
inline const char* const kProgramWindows[] = {
    "TMainScreen", "TTaskEditor",  "TDateSelector", "TFilterForm",  "TAskRebuild", "TRebuildInd",
    "TSplashform", "TReportSetup", "TReportPrint",  "TPreviewForm", "HelpWindow",
};

class ProgramWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.IsValid());
        ASSERT_TRUE(WriteTasks(dir_.Dir(), {{"19980305", "", "Alpha", "", false, ""},
                                            {"", "09:05", "Beta", "note B", true, "home"}}));
        QApplication::setQuitOnLastWindowClosed(false);
        main_ = StartMainScreen(dir_.Dir());
        ASSERT_FALSE(main_->FirstActivation);
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(dir_.File(QStringLiteral("status.pdf")));
    }
    void TearDown() override {
        window_.reset();
        help::HelpWindow::Instance().close();
        main_.reset();
        QApplication::setQuitOnLastWindowClosed(true);
    }

    // The window of class `name`, filled and shown as its command shows it;
    // the print status window made but not shown (showing it runs the
    // report). The window last opened goes.
    QWidget* Open(const char* name) {
        window_.reset();
        const QString window = QString::fromLatin1(name);
        if (window == QStringLiteral("TMainScreen")) return main_.get();
        if (window == QStringLiteral("HelpWindow")) {
            const QString file = dir_.File(QStringLiteral("ERRAN.HLP"));
            if (!QFile::exists(file)) WriteHelpFile(file);
            help::HelpWindow& help = help::HelpWindow::Instance();
            help.ShowContents(file);
            return &help;
        }
        if (window == QStringLiteral("TTaskEditor")) {
            auto editor = std::make_unique<TTaskEditor>();
            editor->FillForAdd();
            window_ = std::move(editor);
        } else if (window == QStringLiteral("TDateSelector")) {
            window_ = std::make_unique<TDateSelector>();
        } else if (window == QStringLiteral("TFilterForm")) {
            window_ = std::make_unique<TFilterForm>();
        } else if (window == QStringLiteral("TAskRebuild")) {
            window_ = std::make_unique<TAskRebuild>();
        } else if (window == QStringLiteral("TRebuildInd")) {
            window_ = std::make_unique<TRebuildInd>(main_->Table());
        } else if (window == QStringLiteral("TSplashform")) {
            auto about = std::make_unique<TSplashform>();
            about->Okbutton->show();  // as the Help menu's About shows it
            window_ = std::move(about);
        } else if (window == QStringLiteral("TReportSetup")) {
            window_ = std::make_unique<print::TReportSetup>(main_->Table(), dir_.Dir());
        } else if (window == QStringLiteral("TReportPrint")) {
            window_ = std::make_unique<print::TReportPrint>(rows_, printer_);
            window_->setWindowTitle(QStringLiteral("Print Status"));  // as the print setup names it
            return window_.get();
        } else if (window == QStringLiteral("TPreviewForm")) {
            if (!recording_) recording_ = RecordTwoPages();
            window_ = std::make_unique<print::TPreviewForm>(*recording_);
            window_->setWindowTitle(QStringLiteral("Preview Report"));
        }
        if (!window_) throw std::runtime_error(std::string("cannot open ") + name);
        window_->show();
        if (auto* preview = qobject_cast<print::TPreviewForm*>(window_.get())) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->FirstActivation; }));
        }
        return window_.get();
    }

    // A help file of a contents section and two topics, listed as links.
    static void WriteHelpFile(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "ERRANDOR HELP 1\n@title Errandor\n@contents\nHow to use the program.\n"
            "@topic 1009 The task list\nThe list of tasks.\n"
            "@topic 1004 Adding and editing a task\nThe task editor.\n");
    }

    static std::unique_ptr<print::ReportRecording> RecordTwoPages() {
        auto recording = std::make_unique<print::ReportRecording>();
        std::vector<store::Task> tasks;
        for (int i = 1; i <= 70; ++i)
            tasks.push_back(
                {QStringLiteral("19980305"), QString(), QStringLiteral("Task %1").arg(i)});
        print::TaskRowList rows(std::move(tasks));
        print::RecordingCanvas canvas(*recording, 600, QSizeF(8.5, 11.0));
        print::ReportSurface surface(canvas);
        print::TaskListReport report(rows, QDate(1998, 3, 5), {});
        (void)print::RunReport(surface, report, [](const QString&) {});
        return recording;
    }

    TempDir dir_;
    std::unique_ptr<TMainScreen> main_;
    std::unique_ptr<print::ReportRecording> recording_;  // outlives the preview showing it
    std::unique_ptr<QWidget> window_;
    print::TaskRowList rows_{std::vector<store::Task>{}};
    QPrinter printer_;
};
