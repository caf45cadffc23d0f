// The main frame: commands as QActions keyed by command id, the menus and bars built from them,
// the looks, the user toolbars (stored as lists of command ids), Alt + drag of toolbar buttons
// and the window's part of the document commands (Save, drag and drop).
#include "shell/gui/MainFrm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "shell/gui/AppLook.h"
#include "shell/gui/Commands.h"
#include "shell/gui/CustomizeDlg.h"
#include "shell/gui/KeyIndicators.h"
#include "shell/gui/OutputWnd.h"
#include "shell/gui/FrameHost.h"
#include "shell/gui/TavrixDoc.h"
#include "shell/gui/TavrixView.h"

namespace tavrix {

namespace {

constexpr const char* kButtonMime = "application/x-tavrix-toolbar-button";

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

QString IdsToString(const std::vector<int>& ids) {
    QStringList parts;
    for (int id : ids) parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

std::vector<int> IdsFromString(const QString& text) {
    std::vector<int> ids;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok) ids.push_back(id);
    }
    return ids;
}

// A recent file as the menu shows it: the whole path up to 40 characters, otherwise the first
// folder, "..." and the file name.
QString AbbreviatedPath(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    if (native.size() <= 40) return native;
    const QString name = QFileInfo(path).fileName();
    const QStringList parts = native.split(QDir::separator(), Qt::SkipEmptyParts);
    const QString first = parts.isEmpty() ? QString() : parts.front();
    return QDir::separator() + first + QDir::separator() + QStringLiteral("...") +
           QDir::separator() + name;
}

}  // namespace

CMainFrame::CMainFrame(CFrameHost& app, CTavrixDoc& doc) : m_app(app), m_doc(doc) {
    setObjectName(QStringLiteral("MainFrame"));
    const unsigned stored =
        OpenSettings()->value(Utf8(text::kLookKey), kDefaultLook).toUInt();
    m_app.m_nAppLook = IsLookId(stored) ? stored : kDefaultLook;
    m_saveFileName = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("Save As"), suggested,
            QStringLiteral("PNG pictures (*.png);;BMP pictures (*.bmp);;TIFF pictures (*.tif);;"
                           "All Files (*)"));
    };
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::AddCommand(int id, const QString& text, const QString& prompt,
                                const QString& iconPath) {
    auto* action = new QAction(text, this);
    action->setData(id);
    action->setObjectName(QStringLiteral("Command%1").arg(id));
    const qsizetype lf = prompt.indexOf(QLatin1Char('\n'));
    action->setStatusTip(lf < 0 ? prompt : prompt.left(lf));
    if (lf >= 0) action->setToolTip(prompt.mid(lf + 1));
    if (!iconPath.isEmpty()) action->setIcon(QIcon(iconPath));
    addAction(action);  // accelerators work anywhere in the frame
    m_commands[id] = action;
    m_menuOrder.push_back(id);
    return action;
}

QAction* CMainFrame::Command(int id) const {
    const auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

void CMainFrame::CreateCommands() {
    using namespace cmd;
    QAction* a = AddCommand(kFileNew, QStringLiteral("&New\tCtrl+N"),
                            QStringLiteral("Create a new document\nNew"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(a, &QAction::triggered, this, [this] { m_app.OnFileNew(); });

    a = AddCommand(kFileOpen, QStringLiteral("&Open...\tCtrl+O"),
                   QStringLiteral("Open an existing document\nOpen"),
                   QStringLiteral(":/res/file_open.png"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(a, &QAction::triggered, this, [this] { m_app.OnFileOpen(); });

    a = AddCommand(kFileSave, QStringLiteral("&Save\tCtrl+S"),
                   QStringLiteral("Save the page, as it is now, to a new picture file\nSave"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(a, &QAction::triggered, this, &CMainFrame::OnFileSave);

    a = AddCommand(kFilePrint, QStringLiteral("&Print...\tCtrl+P"),
                   QStringLiteral("Print the active document\nPrint"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(a, &QAction::triggered, this, [this] { m_pView->OnFilePrint(); });
    a = AddCommand(kFilePrintDirect, QStringLiteral("&Quick Print"),
                   QStringLiteral("Print the active document using the current options\n"
                                  "Quick Print"));
    connect(a, &QAction::triggered, this, [this] { m_pView->OnFilePrintDirect(); });
    a = AddCommand(kFilePrintPreview, QStringLiteral("Print Pre&view"),
                   QStringLiteral("Display full pages\nPrint Preview"));
    connect(a, &QAction::triggered, this, [this] { m_pView->OnFilePrintPreview(); });

    a = AddCommand(kFilePrintSetup, QStringLiteral("P&rint Setup..."),
                   QStringLiteral("Change the printer and printing options\nPrint Setup"));
    connect(a, &QAction::triggered, this, [this] { m_pView->OnFilePrintSetup(); });

    a = AddCommand(kAppExit, QStringLiteral("E&xit"), QStringLiteral("Quit the application\nExit"));
    connect(a, &QAction::triggered, this, &QWidget::close);

    a = AddCommand(kReadDigits, QStringLiteral("Read &Digits"), Utf8(text::kReadDigitsPrompt),
                   QStringLiteral(":/res/read_digits.png"));
    connect(a, &QAction::triggered, this, [this] { m_doc.OnReadDigits(); });
    a = AddCommand(kReadCharacters, QStringLiteral("Read &Characters"),
                   Utf8(text::kReadCharactersPrompt), QStringLiteral(":/res/read_characters.png"));
    connect(a, &QAction::triggered, this, [this] { m_doc.OnReadCharacters(); });

    a = AddCommand(kViewStatusBar, QStringLiteral("&Status Bar"),
                   QStringLiteral("Show or hide the status bar\nToggle Status Bar"));
    a->setCheckable(true);
    a->setChecked(true);
    connect(a, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    a = AddCommand(kViewCustomize, Utf8(text::kCustomize),
                   QStringLiteral("Customize the toolbars\nCustomize"));
    connect(a, &QAction::triggered, this, &CMainFrame::OnViewCustomize);

    a = AddCommand(kAppAbout, QStringLiteral("&About Tavrix..."),
                   QStringLiteral("Display program information, version number and copyright\n"
                                  "About"));
    connect(a, &QAction::triggered, this, [this] { m_app.OnAppAbout(); });

    // Accelerators that reach no command: they stay disabled.
    const struct {
        int id;
        const char* text;
        QList<QKeySequence> keys;
    } unhandled[] = {
        {kEditUndo,
         "&Undo\tCtrl+Z",
         {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {kEditCut,
         "Cu&t\tCtrl+X",
         {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {kEditPaste,
         "&Paste\tCtrl+V",
         {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
    };
    for (const auto& u : unhandled) {
        a = AddCommand(u.id, Utf8(u.text), QString());
        a->setShortcuts(u.keys);
        a->setEnabled(false);
    }
    CreateReadingCommands();
    a = AddCommand(kNextPane, QStringLiteral("Next Pane"),
                   QStringLiteral("Switch to the next window pane\nNext Pane"));
    a->setShortcut(QKeySequence(Qt::Key_F6));
    connect(a, &QAction::triggered, this, [this] { OnNextPane(1); });
    a = AddCommand(kPrevPane, QStringLiteral("Previous Pane"),
                   QStringLiteral("Switch back to the previous window pane\nPrevious Pane"));
    a->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(a, &QAction::triggered, this, [this] { OnNextPane(-1); });
}

void CMainFrame::CreateMenus() {
    using namespace cmd;
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));

    m_fileMenu = bar->addMenu(QStringLiteral("&File"));
    m_fileMenu->addAction(Command(kFileOpen));
    m_fileMenu->addSeparator();
    m_recentAnchor = m_fileMenu->addSeparator();
    m_fileMenu->addAction(Command(kAppExit));
    RebuildRecentFileMenu();

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addAction(Command(kEditCopy));

    QMenu* process = bar->addMenu(QStringLiteral("Process"));
    process->addAction(Command(kReadDigits));
    process->addAction(Command(kReadCharacters));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    m_paneListMenu = view->addMenu(QStringLiteral("&Toolbars and Docking Windows"));
    m_paneListMenu->addAction(QStringLiteral("<placeholder>"));
    connect(m_paneListMenu, &QMenu::aboutToShow, this, [this] { FillPaneList(m_paneListMenu); });
    view->addAction(Command(kViewStatusBar));
    QMenu* looks = view->addMenu(QStringLiteral("&Application Look"));
    QMenu* office2007 = nullptr;
    m_lookGroup = new QActionGroup(this);
    m_lookGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const SLookMenuItem& item : LookMenuItems()) {
        if (item.office2007 && !office2007)
            office2007 = looks->addMenu(QStringLiteral("Office 200&7"));
        QAction* a = (item.office2007 ? office2007 : looks)->addAction(Utf8(item.text));
        a->setObjectName(QStringLiteral("Look%1").arg(item.id));
        a->setData(item.id);
        a->setCheckable(true);
        m_lookGroup->addAction(a);
        m_commands[static_cast<int>(item.id)] = a;
        const unsigned id = item.id;
        connect(a, &QAction::triggered, this, [this, id] { OnApplicationLook(id); });
    }

    AddReadingMenus(m_fileMenu, process, view);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(Command(kAppAbout));
}

QToolBar* CMainFrame::MakeToolbar(const QString& objectName, const QString& title) {
    auto* bar = new QToolBar(title, this);
    bar->setObjectName(objectName);
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(true);
    bar->setFloatable(true);
    bar->setAcceptDrops(true);
    bar->installEventFilter(this);
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

std::vector<int> CMainFrame::DefaultStandardButtons() {
    return {cmd::kFileOpen, cmd::kSeparator, cmd::kReadDigits, cmd::kSeparator,
            cmd::kReadCharacters};
}

void CMainFrame::CreateToolbar() {
    m_wndToolBar = MakeToolbar(QStringLiteral("StandardToolBar"), Utf8(text::kToolbarName));
    SetToolbarButtons(m_wndToolBar, DefaultStandardButtons());
}

std::vector<int> CMainFrame::ToolbarButtons(const QToolBar* bar) const {
    std::vector<int> ids;
    if (!bar) return ids;
    for (const QAction* a : bar->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return ids;
}

void CMainFrame::SetToolbarButtons(QToolBar* bar, const std::vector<int>& ids) {
    if (!bar) return;
    bar->clear();
    for (int id : ids) {
        if (id == cmd::kSeparator) {
            bar->addSeparator();
        } else if (QAction* a = Command(id)) {
            bar->addAction(a);
        }
    }
    WatchToolbarButtons(bar);
}

void CMainFrame::WatchToolbarButtons(QToolBar* bar) {
    for (QAction* a : bar->actions())
        if (QWidget* w = bar->widgetForAction(a)) w->installEventFilter(this);
}

QToolBar* CMainFrame::OnToolbarCreateNew(const QString& name) {
    for (int id = cmd::kFirstUserToolbar; id < cmd::kFirstUserToolbar + cmd::kUserToolbarCount;
         ++id) {
        if (m_userToolbars.count(id)) continue;
        QToolBar* bar = MakeToolbar(QStringLiteral("UserToolBar%1").arg(id), name);
        bar->setProperty("toolbarId", id);
        m_userToolbars[id] = bar;
        return bar;
    }
    return nullptr;
}

bool CMainFrame::DeleteUserToolbar(QToolBar* bar) {
    for (auto it = m_userToolbars.begin(); it != m_userToolbars.end(); ++it) {
        if (it->second != bar) continue;
        m_userToolbars.erase(it);
        removeToolBar(bar);
        bar->deleteLater();
        return true;
    }
    return false;
}

std::vector<QToolBar*> CMainFrame::UserToolbars() const {
    std::vector<QToolBar*> bars;
    for (const auto& [id, bar] : m_userToolbars) bars.push_back(bar);
    return bars;
}

std::vector<QToolBar*> CMainFrame::Toolbars() const {
    std::vector<QToolBar*> bars{m_wndToolBar};
    for (QToolBar* bar : UserToolbars()) bars.push_back(bar);
    return bars;
}

std::vector<int> CMainFrame::CustomizableCommands() const {
    using namespace cmd;
    std::vector<int> ids;
    for (int id : m_menuOrder) {
        const bool unhandled = id == kEditUndo || id == kEditCut || id == kEditCopy ||
                               id == kEditPaste || id == kNextPane || id == kPrevPane;
        if (!unhandled) ids.push_back(id);
    }
    return ids;
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    m_readyLabel = new QLabel(Utf8(text::kReady), bar);
    m_readyLabel->setObjectName(QStringLiteral("MessageField"));
    bar->addWidget(m_readyLabel, 1);
    const char* const names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        auto* field = new QLabel(bar);
        field->setObjectName(QStringLiteral("Indicator%1").arg(Utf8(names[i])));
        field->setProperty("indicatorText", Utf8(names[i]));
        field->setAlignment(Qt::AlignCenter);
        field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(Utf8(names[i])) + 12);
        bar->addPermanentWidget(field);
        m_indicators[i] = field;
    }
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

int CMainFrame::OnCreate() {
    setWindowIcon(QIcon(QStringLiteral(":/res/tavrix_32.png")));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    OnApplicationLook(m_app.m_nAppLook);
    CreateCommands();
    CreateMenus();
    CreateToolbar();
    CreateStatusBar();
    CreateOutputPane();
    if (!m_wndOutput || !m_wndOutput->m_wndOutputList) return -1;

    m_pView = new CTavrixView(&m_doc, this);
    COutputList* list = m_wndOutput->m_wndOutputList;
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

void CMainFrame::OnApplicationLook(unsigned id) {
    if (!IsLookId(id)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_app.m_nAppLook = id;
    ApplyApplicationLook(id);
    OnUpdateApplicationLook();
    update();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
    if (m_app.PersistSettings()) OpenSettings()->setValue(Utf8(text::kLookKey), id);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::OnUpdateApplicationLook() {
    if (!m_lookGroup) return;
    for (QAction* a : m_lookGroup->actions()) a->setChecked(a->data().toUInt() == m_app.m_nAppLook);
}

void CMainFrame::OnViewCustomize() {
    if (!m_customizeDlg) {
        auto* dlg = new CCustomizeDlg(*this, this);
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        m_customizeDlg = dlg;
    }
    m_customizeDlg->show();
    m_customizeDlg->raise();
    m_customizeDlg->activateWindow();
}

void CMainFrame::FillPaneList(QMenu* menu) {
    menu->clear();
    for (QToolBar* bar : Toolbars()) menu->addAction(bar->toggleViewAction());
    menu->addAction(m_wndOutput->toggleViewAction());
    menu->addSeparator();
    menu->addAction(Command(cmd::kViewCustomize));
}

QMenu* CMainFrame::createPopupMenu() {
    auto* menu = new QMenu(this);
    FillPaneList(menu);
    return menu;
}

void CMainFrame::RebuildRecentFileMenu() {
    if (!m_fileMenu) return;
    for (QAction* a : m_recentActions) {
        m_fileMenu->removeAction(a);
        a->deleteLater();
    }
    m_recentActions.clear();
    const QStringList& files = m_app.RecentFiles();
    if (files.isEmpty()) {
        auto* placeholder = new QAction(QStringLiteral("Recent File"), this);
        placeholder->setObjectName(QStringLiteral("RecentFilePlaceholder"));
        placeholder->setEnabled(false);
        m_recentActions.push_back(placeholder);
    }
    for (int i = 0; i < files.size() && i < cmd::kRecentFileCount; ++i) {
        auto* a =
            new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(AbbreviatedPath(files[i])), this);
        a->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        a->setData(cmd::kFileMruFirst + i);
        a->setStatusTip(QStringLiteral("Open this document"));
        const QString path = files[i];
        connect(a, &QAction::triggered, this, [this, path] { m_app.OpenDocumentFile(path); });
        m_recentActions.push_back(a);
    }
    for (QAction* a : m_recentActions) m_fileMenu->insertAction(m_recentAnchor, a);
}

void CMainFrame::UpdateCommandUI() {
    const bool valid = m_doc.OnUpdateRead();
    Command(cmd::kReadDigits)->setEnabled(valid);
    Command(cmd::kReadCharacters)->setEnabled(valid);
    Command(cmd::kFileSave)->setEnabled(m_doc.m_image.IsValid());
    OnUpdateApplicationLook();
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(m_doc.GetTitle() + QStringLiteral(" - ") + Utf8(text::kAppTitle));
}

void CMainFrame::OnFileSave() {
    if (!m_doc.m_image.IsValid()) return;
    QString suggested = QStringLiteral("page.png");
    if (!m_doc.GetPathName().isEmpty()) {
        const QFileInfo opened(m_doc.GetPathName());
        suggested = opened.dir().filePath(opened.completeBaseName() + QStringLiteral("-page.png"));
    }
    const QString target = m_saveFileName ? m_saveFileName(suggested) : QString();
    if (target.isEmpty()) return;
    QString error;
    if (!m_doc.OnSaveDocument(target, &error)) m_app.ShowWarningBox(error);
}

void CMainFrame::OnNextPane(int step) {
    QWidget* panes[2] = {m_pView, m_wndOutput->m_wndOutputList};
    int current = 0;
    for (int i = 0; i < 2; ++i)
        if (panes[i]->hasFocus() || panes[i]->isAncestorOf(QApplication::focusWidget()))
            current = i;
    panes[(current + step + 2) % 2]->setFocus(Qt::TabFocusReason);
}

void CMainFrame::SaveWorkspace() {
    if (!m_app.PersistSettings()) return;
    auto settings = OpenSettings();
    settings->remove(QStringLiteral("Toolbars"));
    settings->beginGroup(QStringLiteral("Toolbars"));
    settings->setValue(QStringLiteral("Standard"), IdsToString(ToolbarButtons(m_wndToolBar)));
    for (const auto& [id, bar] : m_userToolbars) {
        settings->setValue(QStringLiteral("User%1/Name").arg(id), bar->windowTitle());
        settings->setValue(QStringLiteral("User%1/Buttons").arg(id),
                           IdsToString(ToolbarButtons(bar)));
    }
    settings->endGroup();
    settings->setValue(QStringLiteral("Workspace/Geometry"), saveGeometry());
    settings->setValue(QStringLiteral("Workspace/State"), saveState());
}

void CMainFrame::LoadWorkspace() {
    if (!m_app.Options().restoreWorkspace) return;
    auto settings = OpenSettings();
    settings->beginGroup(QStringLiteral("Toolbars"));
    if (settings->contains(QStringLiteral("Standard")))
        SetToolbarButtons(m_wndToolBar,
                          IdsFromString(settings->value(QStringLiteral("Standard")).toString()));
    for (int id = cmd::kFirstUserToolbar; id < cmd::kFirstUserToolbar + cmd::kUserToolbarCount;
         ++id) {
        const QString key = QStringLiteral("User%1/").arg(id);
        if (!settings->contains(key + QStringLiteral("Name"))) continue;
        QToolBar* bar = MakeToolbar(QStringLiteral("UserToolBar%1").arg(id),
                                    settings->value(key + QStringLiteral("Name")).toString());
        bar->setProperty("toolbarId", id);
        m_userToolbars[id] = bar;
        SetToolbarButtons(
            bar, IdsFromString(settings->value(key + QStringLiteral("Buttons")).toString()));
    }
    settings->endGroup();
    restoreGeometry(settings->value(QStringLiteral("Workspace/Geometry")).toByteArray());
    restoreState(settings->value(QStringLiteral("Workspace/State")).toByteArray());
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

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    auto* bar = qobject_cast<QToolBar*>(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (button && mouse->button() == Qt::LeftButton &&
                (mouse->modifiers() & Qt::AltModifier)) {
                m_dragButton = button;
                m_dragStart = mouse->globalPosition().toPoint();
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (button && m_dragButton == button) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if ((mouse->globalPosition().toPoint() - m_dragStart).manhattanLength() >=
                    QApplication::startDragDistance()) {
                    m_dragButton = nullptr;
                    StartButtonDrag(qobject_cast<QToolBar*>(button->parentWidget()),
                                    button->defaultAction());
                }
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (button && m_dragButton == button) {
                m_dragButton = nullptr;
                return true;
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (bar) {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (drag->mimeData()->hasFormat(QLatin1String(kButtonMime))) {
                    drag->setDropAction(Qt::MoveAction);
                    drag->accept();
                    return true;
                }
            }
            break;
        case QEvent::Drop:
            if (bar && DropButton(bar, static_cast<QDropEvent*>(event))) return true;
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::StartButtonDrag(QToolBar* source, QAction* action) {
    if (!source || !action) return;
    const int index = static_cast<int>(source->actions().indexOf(action));
    if (index < 0) return;
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kButtonMime), QByteArray::number(action->data().toInt()));
    mime->setProperty("sourceIndex", index);
    mime->setProperty("sourceBar", QVariant::fromValue(static_cast<QObject*>(source)));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    if (QWidget* w = source->widgetForAction(action)) drag->setPixmap(w->grab());
    const QPointer<QToolBar> guard(source);
    if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction && guard) {
        // Dropped away from every toolbar: the button is removed.
        std::vector<int> ids = ToolbarButtons(guard);
        if (index < static_cast<int>(ids.size())) ids.erase(ids.begin() + index);
        QTimer::singleShot(0, this, [this, guard, ids] { SetToolbarButtons(guard, ids); });
    }
}

bool CMainFrame::DropButton(QToolBar* target, QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (!mime->hasFormat(QLatin1String(kButtonMime))) return false;
    const int id = mime->data(QLatin1String(kButtonMime)).toInt();
    auto* source = qobject_cast<QToolBar*>(mime->property("sourceBar").value<QObject*>());
    const int sourceIndex = mime->property("sourceIndex").toInt();

    // Insert before the first button whose middle lies beyond the drop point.
    const QPoint at = event->position().toPoint();
    const QList<QAction*> actions = target->actions();
    int insertAt = static_cast<int>(actions.size());
    for (int i = 0; i < actions.size(); ++i) {
        const QWidget* w = target->widgetForAction(actions[i]);
        if (!w) continue;
        const QPoint middle = w->geometry().center();
        const bool beyond =
            target->orientation() == Qt::Horizontal ? at.x() < middle.x() : at.y() < middle.y();
        if (beyond) {
            insertAt = i;
            break;
        }
    }
    std::vector<int> targetIds = ToolbarButtons(target);
    std::vector<int> sourceIds = ToolbarButtons(source);
    if (source == target) {
        if (sourceIndex < 0 || sourceIndex >= static_cast<int>(targetIds.size())) return false;
        if (sourceIndex < insertAt) --insertAt;
        targetIds.erase(targetIds.begin() + sourceIndex);
    } else if (source && sourceIndex >= 0 && sourceIndex < static_cast<int>(sourceIds.size())) {
        sourceIds.erase(sourceIds.begin() + sourceIndex);
    }
    targetIds.insert(targetIds.begin() + std::clamp(insertAt, 0, int(targetIds.size())), id);
    const QPointer<QToolBar> targetGuard(target), sourceGuard(source);
    QTimer::singleShot(0, this, [=, this] {
        if (sourceGuard && sourceGuard != targetGuard) SetToolbarButtons(sourceGuard, sourceIds);
        if (targetGuard) SetToolbarButtons(targetGuard, targetIds);
    });
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return true;
}

}  // namespace tavrix
