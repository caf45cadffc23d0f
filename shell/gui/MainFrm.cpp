// The main frame: the window around the view and the output pane, its status bar and looks,
// the state of its commands and title, and the window's part of the document commands (Save,
// drag and drop of a file). The commands and menus are built in MainFrmCommands.cpp, the
// toolbars and the stored workspace in MainFrmToolbars.cpp, the reading commands in
// ReadingCommands.cpp.
#include "shell/gui/MainFrm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>

#include "core/ErrorKinds.h"
#include "core/Errors.h"
#include "shell/gui/AppLook.h"
#include "shell/gui/Commands.h"
#include "shell/gui/FrameHost.h"
#include "shell/gui/KeyIndicators.h"
#include "shell/gui/OutputWnd.h"
#include "shell/gui/TavrixDoc.h"
#include "shell/gui/TavrixView.h"

namespace tavrix {

// Binds the frame to a host and a document that it only refers to, so both must outlive it. The
// bars, pane and view are not made here; OnCreate does that and must run before the window is
// used.
CMainFrame::CMainFrame(CFrameHost& app, CTavrixDoc& doc) : m_app(app), m_doc(doc) {
    setObjectName(QStringLiteral("MainFrame"));
    // A missing entry gives kDefaultLook, and so does a stored number that IsLookId refuses; text
    // that is no number converts to 0 before that test.
    const unsigned stored =
        OpenSettings()->value(QString::fromUtf8(text::kLookKey), kDefaultLook).toUInt();
    m_app.m_nAppLook = IsLookId(stored) ? stored : kDefaultLook;
    // OnFileSave takes an empty result as a cancelled dialog, so a replacement function returns an
    // empty string to stop the save.
    m_saveFileName = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("Save As"), suggested,
            QStringLiteral("PNG pictures (*.png);;BMP pictures (*.bmp);;TIFF pictures (*.tif);;"
                           "All Files (*)"));
    };
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    m_readyLabel = new QLabel(QString::fromUtf8(text::kReady), bar);
    m_readyLabel->setObjectName(QStringLiteral("MessageField"));
    bar->addWidget(m_readyLabel, 1);
    const char* const names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        auto* field = new QLabel(bar);
        field->setObjectName(QStringLiteral("Indicator%1").arg(QString::fromUtf8(names[i])));
        field->setProperty("indicatorText", QString::fromUtf8(names[i]));
        field->setAlignment(Qt::AlignCenter);
        field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A field whose key is off has no text, so its minimum width comes from the name plus 12
        // pixels; otherwise the fields would shift whenever a lock key changes.
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QString::fromUtf8(names[i])) +
                               12);
        bar->addPermanentWidget(field);
        m_indicators[i] = field;
    }
    // The lock keys are polled four times a second. The first query runs at once, but only after
    // m_indicators is filled, because UpdateIndicators uses the entries without a null test.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CMainFrame::UpdateIndicators);
    timer->start(250);
    UpdateIndicators();
}

void CMainFrame::UpdateIndicators() {
    const SLockKeys keys = QueryLockKeys();
    const bool on[3] = {keys.caps, keys.num, keys.scroll};
    for (int i = 0; i < 3; ++i)
        m_indicators[i]->setText(on[i] ? m_indicators[i]->property("indicatorText").toString()
                                       : QString());
}

void CMainFrame::CreateOutputPane() {
    m_wndOutput = new COutputWnd(this);
    m_wndOutput->setWindowIcon(QIcon(m_app.m_bHiColorIcons
                                         ? QStringLiteral(":/res/output_pane_hc.png")
                                         : QStringLiteral(":/res/output_pane.png")));
    m_wndOutput->OnCreate();
    addDockWidget(Qt::BottomDockWidgetArea, m_wndOutput);
}

// The order of the steps matters: the menus are built from the commands, the view's selection
// source needs the output list, and UpdateCommandUI uses the commands without a null test.
int CMainFrame::OnCreate() {
    setWindowIcon(QIcon(QStringLiteral(":/res/tavrix_32.png")));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    // The look menu does not exist yet, so no item is marked here; the UpdateCommandUI call at the
    // end sets the mark.
    OnApplicationLook(m_app.m_nAppLook);
    CreateCommands();
    CreateMenus();
    CreateToolbar();
    CreateStatusBar();
    CreateOutputPane();
    if (!m_wndOutput || !m_wndOutput->m_wndOutputList) return -1;

    m_pView = new CTavrixView(&m_doc, this);
    COutputList* list = m_wndOutput->m_wndOutputList;
    // The view gets the selected line through this function. The repaintView connections below
    // redraw it when the selection changes, so that the picture follows the list.
    m_pView->SetSelectionSource([list] { return list->GetCurSel(); });
    setCentralWidget(m_pView);
    auto repaintView = [this] { m_pView->viewport()->update(); };
    connect(list, &COutputList::invalidateView, this, repaintView);
    connect(list, &QListWidget::itemSelectionChanged, this, repaintView);

    connect(&m_doc, &CTavrixDoc::documentChanged, this, [this] {
        UpdateCommandUI();
        UpdateTitle();
    });
    setAcceptDrops(true);
    resize(1024, 768);
    UpdateCommandUI();
    UpdateTitle();
    return 0;
}

// An unknown id changes nothing. The id is set on the host first, because OnUpdateApplicationLook
// compares the menu items with it. The override cursor is a stack, so a return added before the
// restore would leave the wait cursor on.
void CMainFrame::OnApplicationLook(unsigned id) {
    if (!IsLookId(id)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_app.m_nAppLook = id;
    ApplyApplicationLook(id);
    OnUpdateApplicationLook();
    update();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
    if (m_app.PersistSettings()) OpenSettings()->setValue(QString::fromUtf8(text::kLookKey), id);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::OnUpdateApplicationLook() {
    if (!m_lookGroup) return;
    for (QAction* a : m_lookGroup->actions()) a->setChecked(a->data().toUInt() == m_app.m_nAppLook);
}

void CMainFrame::UpdateCommandUI() {
    const bool valid = m_doc.OnUpdateRead();
    Command(cmd::kReadDigits)->setEnabled(valid);
    Command(cmd::kReadCharacters)->setEnabled(valid);
    Command(cmd::kFileSave)->setEnabled(m_doc.m_image.IsValid());
    // Pages count from 0: at index 2 of a three-page file, 2 + 1 < 3 is false and Next Page is
    // off; at index 0 Previous Page is off.
    Command(cmd::kPageNext)->setEnabled(m_doc.Page() + 1 < m_doc.PageCount());
    Command(cmd::kPagePrevious)->setEnabled(m_doc.Page() > 0);
    OnUpdateApplicationLook();
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(m_doc.GetTitle() + QStringLiteral(" - ") + QString::fromUtf8(text::kAppTitle));
}

void CMainFrame::OnFileSave() {
    if (!m_doc.m_image.IsValid()) return;
    QString suggested = QStringLiteral("page.png");
    if (!m_doc.GetPathName().isEmpty()) {
        const QFileInfo opened(m_doc.GetPathName());
        // The suggestion lies beside the opened file under another name: /scans/letter.v2.tif
        // gives /scans/letter.v2-page.png, as completeBaseName drops only the last extension.
        suggested = opened.dir().filePath(opened.completeBaseName() + QStringLiteral("-page.png"));
    }
    const QString target = m_saveFileName ? m_saveFileName(suggested) : QString();
    if (target.isEmpty()) return;
    // An exception must not run out of a slot into Qt's event loop, so a failed save ends here as
    // a message.
    try {
        m_doc.OnSaveDocument(target);
    } catch (...) {
        tavrix::ShowFailure(std::current_exception(), text::kAppTitle);
    }
}

void CMainFrame::OnNextPane(int step) {
    QWidget* panes[2] = {m_pView, m_wndOutput->m_wndOutputList};
    int current = 0;
    for (int i = 0; i < 2; ++i)
        if (panes[i]->hasFocus() || panes[i]->isAncestorOf(QApplication::focusWidget()))
            current = i;
    // The added 2 keeps the sum from going negative: from the view (0) with step -1 it is 1, the
    // output list. With the focus in neither pane, current stays 0 and the list is chosen too.
    panes[(current + step + 2) % 2]->setFocus(Qt::TabFocusReason);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SaveWorkspace();
    event->accept();
}

void CMainFrame::changeEvent(QEvent* event) {
    // A change of the system's fonts or theme: the output pane makes its font again.
    if ((event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::ThemeChange) &&
        m_wndOutput)
        m_wndOutput->UpdateFonts();
    QMainWindow::changeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // Only the first URL counts, here and in dropEvent; further files in the same drag are
    // ignored.
    if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().front().isLocalFile())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    activateWindow();
    m_app.OpenDocumentFile(urls.front().toLocalFile());
}

}  // namespace tavrix
