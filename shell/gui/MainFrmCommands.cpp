// The main frame's commands and menus: every command a QAction keyed by its command id (in
// the order the menus show them), the menu bar built from them, the toolbar and pane list of
// View, and the recent files of File.
#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "shell/gui/AppLook.h"
#include "shell/gui/Commands.h"
#include "shell/gui/FrameHost.h"
#include "shell/gui/MainFrm.h"
#include "shell/gui/OutputWnd.h"
#include "shell/gui/TavrixDoc.h"
#include "shell/gui/TavrixView.h"

namespace tavrix {

namespace {

// A recent file as the menu shows it: the whole path up to 40 characters, otherwise the first
// folder, "..." and the file name.
QString AbbreviatedPath(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    // The limit tests the path, not the result: /home/user/documents/scans/letters/page-0001.png
    // has 48 characters and becomes /home/.../page-0001.png, but a long file name is kept whole
    // and can still pass 40.
    if (native.size() <= 40) return native;
    const QString name = QFileInfo(path).fileName();
    const QStringList parts = native.split(QDir::separator(), Qt::SkipEmptyParts);
    const QString first = parts.isEmpty() ? QString() : parts.front();
    return QDir::separator() + first + QDir::separator() + QStringLiteral("...") +
           QDir::separator() + name;
}

}  // namespace

// Makes a command owned by the frame, files it under its id and returns it, so that the caller can
// add the shortcut and the handler. Use each id once: a second call would replace the entry in
// m_commands but leave two in m_menuOrder.
QAction* CMainFrame::AddCommand(int id, const QString& text, const QString& prompt,
                                const QString& iconPath) {
    auto* action = new QAction(text, this);
    action->setData(id);
    action->setObjectName(QStringLiteral("Command%1").arg(id));
    // The prompt holds two texts around a line feed: "Create a new document\nNew" splits at 21
    // into that status tip and the tool tip "New". Without a line feed the whole prompt is the
    // status tip and Qt derives the tool tip from the action's text.
    const qsizetype lf = prompt.indexOf(QLatin1Char('\n'));
    action->setStatusTip(lf < 0 ? prompt : prompt.left(lf));
    if (lf >= 0) action->setToolTip(prompt.mid(lf + 1));
    if (!iconPath.isEmpty()) action->setIcon(QIcon(iconPath));
    addAction(action);  // accelerators work anywhere in the frame
    m_commands[id] = action;
    m_menuOrder.push_back(id);
    return action;
}

// Finds the look items too, since CreateMenus files them in the same map. CreateMenus and
// UpdateCommandUI use the result without a null test, so the ids they name must have been added
// before.
QAction* CMainFrame::Command(int id) const {
    const auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

void CMainFrame::CreateCommands() {
    using namespace cmd;
    // The menu shows the part of the text after the tab as the shortcut, but the key itself works
    // through setShortcut, so the two must be changed together.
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
    // m_pView is still null when this connection is made, because OnCreate builds the view after
    // the commands. The lambda reads the member only when the command runs.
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
    // Exit closes the window, so closeEvent stores the workspace on this way out as well.
    connect(a, &QAction::triggered, this, &QWidget::close);

    a = AddCommand(kReadDigits, QStringLiteral("Read &Digits"),
                   QString::fromUtf8(text::kReadDigitsPrompt),
                   QStringLiteral(":/res/read_digits.png"));
    connect(a, &QAction::triggered, this, [this] { m_doc.OnReadDigits(); });
    a = AddCommand(kReadCharacters, QStringLiteral("Read &Characters"),
                   QString::fromUtf8(text::kReadCharactersPrompt),
                   QStringLiteral(":/res/read_characters.png"));
    connect(a, &QAction::triggered, this, [this] { m_doc.OnReadCharacters(); });

    a = AddCommand(kViewStatusBar, QStringLiteral("&Status Bar"),
                   QStringLiteral("Show or hide the status bar\nToggle Status Bar"));
    a->setCheckable(true);
    // Checked before the connection below exists, so the handler does not run now and statusBar()
    // does not create the bar ahead of CreateStatusBar. The toggled signal also covers a later
    // setChecked from code.
    a->setChecked(true);
    connect(a, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    a = AddCommand(kViewCustomize, QString::fromUtf8(text::kCustomize),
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
    // The empty prompt leaves the status tip empty. UpdateCommandUI does not touch these ids, so
    // they keep the disabled state set here.
    for (const auto& u : unhandled) {
        a = AddCommand(u.id, QString::fromUtf8(u.text), QString());
        a->setShortcuts(u.keys);
        a->setEnabled(false);
    }
    CreateReadingCommands();
    a = AddCommand(kPageNext, QStringLiteral("&Next Page\tPage Down"),
                   QStringLiteral("Show the next page of the file\nNext Page"));
    a->setShortcut(QKeySequence(Qt::Key_PageDown));
    // UpdateCommandUI disables this command on the last page, and a disabled action does not
    // answer its key.
    connect(a, &QAction::triggered, this, [this] { m_doc.StepPage(1); });
    a = AddCommand(kPagePrevious, QStringLiteral("&Previous Page\tPage Up"),
                   QStringLiteral("Show the previous page of the file\nPrevious Page"));
    a->setShortcut(QKeySequence(Qt::Key_PageUp));
    connect(a, &QAction::triggered, this, [this] { m_doc.StepPage(-1); });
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
    // The recent files go between the two separators. RebuildRecentFileMenu inserts them before
    // this one, so it must be set before the call below.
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
    // Keeps the submenu from being empty until it first opens. FillPaneList then replaces the
    // contents at each opening, because user toolbars can be created and deleted in between.
    m_paneListMenu->addAction(QStringLiteral("<placeholder>"));
    connect(m_paneListMenu, &QMenu::aboutToShow, this, [this] { FillPaneList(m_paneListMenu); });
    view->addAction(Command(kViewStatusBar));
    QMenu* looks = view->addMenu(QStringLiteral("&Application Look"));
    QMenu* office2007 = nullptr;
    m_lookGroup = new QActionGroup(this);
    // This policy allows a state with no item checked, which a look without a menu item needs. It
    // also lets a click uncheck the current item; the OnApplicationLook call that follows sets the
    // mark again.
    m_lookGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const SLookMenuItem& item : LookMenuItems()) {
        // The submenu is made at the first item that belongs in it, so its place follows the order
        // of LookMenuItems.
        if (item.office2007 && !office2007)
            office2007 = looks->addMenu(QStringLiteral("Office 200&7"));
        QAction* a =
            (item.office2007 ? office2007 : looks)->addAction(QString::fromUtf8(item.text));
        a->setObjectName(QStringLiteral("Look%1").arg(item.id));
        a->setData(item.id);
        a->setCheckable(true);
        m_lookGroup->addAction(a);
        m_commands[static_cast<int>(item.id)] = a;
        const unsigned id = item.id;
        // A user's choice sends triggered but setChecked does not, so OnUpdateApplicationLook can
        // set the marks without calling back into OnApplicationLook.
        connect(a, &QAction::triggered, this, [this, id] { OnApplicationLook(id); });
    }

    AddReadingMenus(m_fileMenu, process, view);
    view->addAction(Command(kPageNext));
    view->addAction(Command(kPagePrevious));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(Command(kAppAbout));
}

void CMainFrame::FillPaneList(QMenu* menu) {
    // Clearing deletes only actions the menu itself owns, such as the separator; the toggle
    // actions belong to their bars and the output pane and can be added again.
    menu->clear();
    for (QToolBar* bar : Toolbars()) menu->addAction(bar->toggleViewAction());
    menu->addAction(m_wndOutput->toggleViewAction());
    menu->addSeparator();
    menu->addAction(Command(cmd::kViewCustomize));
}

// QMainWindow calls this for the context menu of its bars and docks and takes over the menu, so a
// new one is made for each call.
QMenu* CMainFrame::createPopupMenu() {
    auto* menu = new QMenu(this);
    FillPaneList(menu);
    return menu;
}

void CMainFrame::RebuildRecentFileMenu() {
    // Without the File menu there is nothing to fill; CreateMenus calls this once the menu and its
    // anchor exist.
    if (!m_fileMenu) return;
    for (QAction* a : m_recentActions) {
        m_fileMenu->removeAction(a);
        // Opening a file from this menu can change the list and lead back here while the clicked
        // action is still sending its signal, so the deletion waits for the event loop.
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
        // The path goes in last, so a %1 inside it is not taken for a place marker. The first item
        // starts with &1, which makes 1 its access key.
        auto* a =
            new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(AbbreviatedPath(files[i])), this);
        a->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        a->setData(cmd::kFileMruFirst + i);
        a->setStatusTip(QStringLiteral("Open this document"));
        // The handler keeps its own copy, since files refers to the host's list, which can change
        // before the click.
        const QString path = files[i];
        connect(a, &QAction::triggered, this, [this, path] { m_app.OpenDocumentFile(path); });
        m_recentActions.push_back(a);
    }
    // Each action goes directly before the same separator, so the items keep the order of
    // m_recentActions.
    for (QAction* a : m_recentActions) m_fileMenu->insertAction(m_recentAnchor, a);
}

}  // namespace tavrix
