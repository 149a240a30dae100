#include "help/HelpWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "help/HelpViewer.h"
#include "ui/AcceleratorClick.h"
#include "ui/DesignedColours.h"
#include "ui/Placement.h"

namespace help {

namespace {

// Texts shown by this window.
const char* const kCaptionSuffix = " - Help";
const char* const kPlainCaption = "Help";
const char* const kContentsTitle = "Contents";
const char* const kTopicsHeading = "Topics";
const char* const kMissingTopic = "Topic %1 is not in the help file %2.";
const char* const kContentsButton = "&Contents";
const char* const kCloseButton = "Close";

// Links inside the page lead to topics: "topic:1004".
const char* const kTopicScheme = "topic";

constexpr int kWidth = 520;
constexpr int kHeight = 440;

QString Html(const QString& text) {
    return text.toHtmlEscaped();
}

QString SectionHtml(const HelpSection& section) {
    QString html;
    bool inList = false;
    for (const HelpBlock& block : section.blocks) {
        const bool item = block.kind == HelpBlock::Kind::ListItem;
        if (item && !inList) html += QStringLiteral("<ul>");
        if (!item && inList) html += QStringLiteral("</ul>");
        inList = item;
        switch (block.kind) {
            case HelpBlock::Kind::Paragraph:
                html += QStringLiteral("<p>%1</p>").arg(Html(block.text));
                break;
            case HelpBlock::Kind::ListItem:
                html += QStringLiteral("<li>%1</li>").arg(Html(block.text));
                break;
            case HelpBlock::Kind::Subheading:
                html += QStringLiteral("<h3>%1</h3>").arg(Html(block.text));
                break;
        }
    }
    if (inList) html += QStringLiteral("</ul>");
    return html;
}

QString TopicListHtml(const HelpFile& file) {
    if (file.Topics().empty()) return {};
    QString html = QStringLiteral("<h3>%1</h3><ul>").arg(QString::fromUtf8(kTopicsHeading));
    for (const HelpSection& topic : file.Topics())
        html += QStringLiteral("<li><a href=\"%1:%2\">%3</a></li>")
                    .arg(QString::fromLatin1(kTopicScheme))
                    .arg(topic.number)
                    .arg(Html(topic.title));
    return html + QStringLiteral("</ul>");
}

}  // namespace

HelpWindow& HelpWindow::Instance() {
    static QPointer<HelpWindow> window;
    if (!window) {
        window = new HelpWindow;
        // The window has no parent; it goes when the program ends its loop.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [] { delete window; });
    }
    return *window;
}

HelpWindow::HelpWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    // Help left open does not keep the program running once its main window
    // has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QString::fromUtf8(kPlainCaption));
    KeepDesignedColours(this);
    resize(kWidth, kHeight);

    TopicTitle = new QLabel(this);
    TopicTitle->setObjectName(QStringLiteral("TopicTitle"));
    QFont titleFont = TopicTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    TopicTitle->setFont(titleFont);
    TopicTitle->setWordWrap(true);

    Page = new QTextBrowser(this);
    Page->setObjectName(QStringLiteral("Page"));
    Page->setOpenLinks(false);
    // A page's links take their colour when the page is read, from the
    // application's palette unless told: the window's own link colour keeps
    // them readable on its page whatever the desktop's colours.
    Page->document()->setDefaultStyleSheet(
        QStringLiteral("a { color: %1; }").arg(palette().color(QPalette::Link).name()));
    connect(Page, &QTextBrowser::anchorClicked, this, &HelpWindow::PageAnchorClicked);
    // A screen reader names the page by the title above it.
    TopicTitle->setBuddy(Page);

    ContentsButton = new QPushButton(QString::fromUtf8(kContentsButton), this);
    ContentsButton->setObjectName(QStringLiteral("ContentsButton"));
    connect(ContentsButton, &QPushButton::clicked, this, &HelpWindow::ContentsButtonClick);
    CloseButton = new QPushButton(QString::fromUtf8(kCloseButton), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton* button : {ContentsButton, CloseButton}) ClickAtOnceOnAccelerator(button);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ContentsButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TopicTitle);
    layout->addWidget(Page, 1);
    layout->addLayout(buttons);
}

void HelpWindow::ShowTopic(const QString& path, int topic) {
    Load(path);
    const HelpSection* section = file_.Topic(topic);
    if (!file_.Error().isEmpty()) {
        TopicTitle->setText(QString::fromUtf8(kPlainCaption));
        Page->setHtml(QStringLiteral("<p>%1</p>").arg(Html(file_.Error())));
        shownTopic_ = 0;
    } else if (!section) {
        TopicTitle->setText(QString::fromUtf8(kContentsTitle));
        Page->setHtml(QStringLiteral("<p><b>%1</b></p>")
                          .arg(Html(QString::fromUtf8(kMissingTopic)
                                        .arg(topic)
                                        .arg(QDir::toNativeSeparators(file_.Path())))) +
                      SectionHtml(file_.Contents()) + TopicListHtml(file_));
        shownTopic_ = 0;
    } else {
        TopicTitle->setText(section->title);
        Page->setHtml(SectionHtml(*section));
        shownTopic_ = topic;
    }
    Present();
}

void HelpWindow::ShowContents(const QString& path) {
    Load(path);
    if (!file_.Error().isEmpty()) {
        TopicTitle->setText(QString::fromUtf8(kPlainCaption));
        Page->setHtml(QStringLiteral("<p>%1</p>").arg(Html(file_.Error())));
    } else {
        TopicTitle->setText(file_.Title().isEmpty() ? QString::fromUtf8(kContentsTitle)
                                                    : file_.Title());
        Page->setHtml(SectionHtml(file_.Contents()) + TopicListHtml(file_));
    }
    shownTopic_ = 0;
    Present();
}

QString HelpWindow::PageText() const {
    return Page->toPlainText();
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_F1 && !(event->modifiers() & ~Qt::KeypadModifier) &&
        ContentsButton->isEnabled()) {
        ShowHelpContents(file_.Path());
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::ContentsButtonClick() {
    ShowContents(file_.Path());
}

void HelpWindow::PageAnchorClicked(const QUrl& link) {
    if (link.scheme() != QString::fromLatin1(kTopicScheme)) return;
    bool ok = false;
    const int topic = link.path().toInt(&ok);
    if (ok) ShowTopic(file_.Path(), topic);
}

// Reads the file again on every request, so a help file replaced while the
// program runs is shown as it is now.
void HelpWindow::Load(const QString& path) {
    file_ = HelpFile::Read(path);
    const QString name = file_.Title().isEmpty() ? QFileInfo(path).fileName() : file_.Title();
    setWindowTitle(file_.Error().isEmpty() ? name + QString::fromUtf8(kCaptionSuffix)
                                           : QString::fromUtf8(kPlainCaption));
    ContentsButton->setEnabled(file_.Error().isEmpty());
}

// Brings the window up. While a modal dialog is open every other window is
// blocked; made a transient of that dialog, the help window is not. A window
// that comes up goes beside the window that asked, where the user sees both;
// one already up stays where the user has it.
void HelpWindow::Present() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == this) modal = nullptr;
    if (modal) {
        create();
        if (QWindow* handle = windowHandle()) handle->setTransientParent(modal->windowHandle());
    }
    if (!isVisible()) {
        QWidget* asker = modal ? modal : QApplication::activeWindow();
        if (!asker || asker == this) asker = MainWindow();
        PlaceBeside(this, asker);
    }
    show();
    raise();
    activateWindow();
}

}  // namespace help
