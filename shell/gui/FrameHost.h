// What the main frame needs of the program around it: the file commands it passes on, the
// recent files, the look, the start options and the settings store. The application
// implements it, so the frame does not include the application and the two do not depend on
// each other.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

namespace tavrix {

// What the command line asked for.
struct SStartOptions {
    QString modelsDir;  // where the model sets are; empty: the usual search path
    QString imagePath;  // opened at start when not empty
    // Error messages as modal boxes (false: on standard error, for unattended runs).
    bool interactiveErrors = true;
    // Write the settings store (look, recent files, window state, toolbars).
    bool persistSettings = true;
    // Restore the stored window geometry and bar layout (false: the default layout).
    bool restoreWorkspace = true;
};

// The settings store: organisation "Local AppWizard-Generated Applications", application
// "Tavrix".
std::unique_ptr<QSettings> OpenSettings();

class CFrameHost {
  public:
    unsigned m_nAppLook = 219;    // the current look, 205 .. 219
    bool m_bHiColorIcons = true;  // toolbar and pane icons in full colour

    virtual void OnFileNew() = 0;
    virtual void OnFileOpen() = 0;
    virtual void OnAppAbout() = 0;
    // Opens path as the document (see CTavrixApp::OpenDocumentFile).
    virtual bool OpenDocumentFile(const QString& path) = 0;
    // The recent-file list, newest first.
    virtual const QStringList& RecentFiles() const = 0;
    virtual bool PersistSettings() const = 0;
    virtual const SStartOptions& Options() const = 0;
    // A warning box owned by the main window.
    virtual void ShowWarningBox(const QString& text) = 0;

  protected:
    ~CFrameHost() = default;
};

}  // namespace tavrix
