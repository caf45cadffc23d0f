// CMainFrame: the main window. Menu bar ("&File", "Process", "&View", "&Help"), the toolbar
// "Standard" (Open | Read Digits | Read Characters), the status bar (message, CAP, NUM,
// SCRL), the docked output pane at the bottom and the view in the middle; the application
// looks, up to 10 user toolbars, the customisation dialog and Alt + drag of toolbar buttons.
// Every command is a QAction that carries its command id in data().
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

#include "shell/gui/CustomizeDlg.h"

class QActionGroup;
class QDialog;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace tavrix {

class CFrameHost;
class CTavrixDoc;
class CTavrixView;
class COutputWnd;

class CMainFrame : public QMainWindow, public CToolbarHost {
    Q_OBJECT
  public:
    CMainFrame(CFrameHost& app, CTavrixDoc& doc);
    ~CMainFrame() override;

    // Creates the menus, bars, output pane and view. Returns 0, or -1 when a part cannot be
    // created.
    int OnCreate();

    // Installs look id (205 .. 219), redraws the frame and stores the id as "ApplicationLook".
    void OnApplicationLook(unsigned id);
    // Puts the radio mark on the menu item of the current look (none for 219).
    void OnUpdateApplicationLook();
    // Opens the (modeless) customisation dialog.
    void OnViewCustomize();
    // Lists the host's recent files in the File menu; the host calls it when they change.
    void RebuildRecentFileMenu();

    // The command with id, or null.
    QAction* Command(int id) const override;
    // Every command the customisation dialog offers for toolbar buttons, in menu order.
    std::vector<int> CustomizableCommands() const override;

    QToolBar* StandardToolbar() const override { return m_wndToolBar; }
    // The buttons of bar as command ids, separators as 0.
    std::vector<int> ToolbarButtons(const QToolBar* bar) const override;
    // Replaces the buttons of bar (unknown ids are skipped).
    void SetToolbarButtons(QToolBar* bar, const std::vector<int>& ids) override;
    // The Standard toolbar's buttons as shipped.
    static std::vector<int> DefaultStandardButtons();
    std::vector<int> ShippedStandardButtons() const override { return DefaultStandardButtons(); }
    // Creates a user toolbar named name with id 59432 .. 59441, or returns null when all ten
    // exist.
    QToolBar* OnToolbarCreateNew(const QString& name) override;
    // Deletes a user toolbar; false for the Standard toolbar or an unknown bar.
    bool DeleteUserToolbar(QToolBar* bar) override;
    // The user toolbars in id order.
    std::vector<QToolBar*> UserToolbars() const override;
    // All toolbars: Standard first.
    std::vector<QToolBar*> Toolbars() const override;

    COutputWnd* OutputWnd() const { return m_wndOutput; }
    CTavrixView* View() const { return m_pView; }

    // Enables the commands from the document's state and rebuilds the recent-file items.
    void UpdateCommandUI();
    // Window title "<document title> - Tavrix".
    void UpdateTitle();

    // Stores and restores the window geometry, the bar layout and the toolbars' buttons.
    void SaveWorkspace();
    void LoadWorkspace();

    // Save (Ctrl+S): asks for a new file name (this function; tests replace it), then writes
    // the page there. Never writes over the opened image.
    std::function<QString(const QString& suggested)> m_saveFileName;
    void OnFileSave();

    // Focus to the next or previous pane (F6, Shift+F6): view and output list.
    void OnNextPane(int step);

    // The reading settings, stored with the other settings: Process > Threshold ("auto",
    // the first start's, "180", "otsu", "sauvola") and View > Digits ("arabic", "persian", "ascii"). They apply to the
    // next Read Digits / Read Characters.
    void SetThreshold(const QString& text);
    void SetDigitScript(const QString& name);
    // File > Export Results: the last read's result lines (.txt), JSON record (.json) or TSV
    // rows (.tsv), chosen by the file's extension. File > Export Annotated Page: the page with
    // its regions' boxes, labels and confidences. Throw CUsageError when there is no read,
    // COutputError when the file cannot be written; the commands report through the error
    // hook.
    void ExportResults(const QString& path);
    void ExportAnnotatedPage(const QString& path);
    // Edit > Copy (Ctrl+C): the selected result line to the clipboard.
    void OnEditCopy();
    // Asks for the file of an export (this function; tests replace it).
    std::function<QString(const QString& title, const QString& filter)> m_exportFileName;

  protected:
    QMenu* createPopupMenu() override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QAction* AddCommand(int id, const QString& text, const QString& prompt,
                        const QString& iconPath = {});
    void CreateCommands();
    void CreateMenus();
    void CreateReadingCommands();
    void AddReadingMenus(QMenu* file, QMenu* process, QMenu* view);
    void CreateToolbar();
    void CreateStatusBar();
    void CreateOutputPane();
    void FillPaneList(QMenu* menu);
    void UpdateIndicators();
    QToolBar* MakeToolbar(const QString& objectName, const QString& title);
    void WatchToolbarButtons(QToolBar* bar);
    void StartButtonDrag(QToolBar* source, QAction* action);
    bool DropButton(QToolBar* target, QDropEvent* event);

    CFrameHost& m_app;
    CTavrixDoc& m_doc;
    std::map<int, QAction*> m_commands;
    std::vector<int> m_menuOrder;  // command ids in the order the menus show them
    QActionGroup* m_lookGroup = nullptr;
    QMenu* m_fileMenu = nullptr;
    QAction* m_recentAnchor = nullptr;  // the separator after the recent files
    std::vector<QAction*> m_recentActions;
    QMenu* m_paneListMenu = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    std::map<int, QToolBar*> m_userToolbars;
    QLabel* m_readyLabel = nullptr;
    QLabel* m_indicators[3] = {nullptr, nullptr, nullptr};
    COutputWnd* m_wndOutput = nullptr;
    CTavrixView* m_pView = nullptr;
    QPointer<QDialog> m_customizeDlg;
    // Alt + drag of a toolbar button
    QPointer<QToolButton> m_dragButton;
    QPoint m_dragStart;
};

}  // namespace tavrix
