// CTavrixApp: starts the desktop program. InitInstance installs the error boxes, reads the
// settings store (look, recent files, window state), creates the document (which loads the
// model sets), the main frame with its bars and output pane, and the view, and opens the
// image named on the command line. One instance at a time; the QApplication comes first.
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/Error.h"
#include "shell/gui/FrameHost.h"
#include "shell/gui/OutputWnd.h"

namespace tavrix {

class CMainFrame;
class CTavrixDoc;
class CTavrixView;

class CTavrixApp : public QObject, public CFrameHost {
    Q_OBJECT
  public:
    CTavrixApp();
    ~CTavrixApp() override;

    // Builds the program. Returns false when the main window cannot be created.
    bool InitInstance(const SStartOptions& options);
    // Saves the settings (when allowed), closes the window and releases the document;
    // restores the error hook that was installed before InitInstance. Returns 0.
    int ExitInstance();

    // File commands that the frame routes here.
    void OnFileNew() override;
    void OnFileOpen() override;
    // Opens path as the document; adds it to the recent files on success, shows the file
    // error and drops it from the recent files when it cannot be opened.
    bool OpenDocumentFile(const QString& path) override;
    void OnAppAbout() override;

    // The recent-file list, newest first, at most four entries.
    const QStringList& RecentFiles() const override { return m_recentFiles; }
    void AddToRecentFileList(const QString& path);
    void RemoveFromRecentFileList(const QString& path);

    // The settings store (OpenSettings).
    static std::unique_ptr<QSettings> Settings() { return OpenSettings(); }
    bool PersistSettings() const override { return m_options.persistSettings; }
    const SStartOptions& Options() const override { return m_options; }

    // Shows text under caption as a modal error box with the stop icon (or writes it to
    // standard error for unattended runs).
    void ShowErrorBox(const QString& text, const QString& caption);
    // The same with the warning icon, owned by the main window.
    void ShowWarningBox(const QString& text) override;

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CTavrixDoc* Document() const { return m_pDocument.get(); }
    CTavrixView* View() const;

  private:
    void LoadStdProfileSettings(int maxRecentFiles);
    void SaveStdProfileSettings();

    SStartOptions m_options;
    QStringList m_recentFiles;
    COutputPaneLines m_outputLines;
    std::unique_ptr<CTavrixDoc> m_pDocument;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    tavrix::ErrorHandler m_previousErrorHandler;
    bool m_bHookInstalled = false;
};

}  // namespace tavrix
