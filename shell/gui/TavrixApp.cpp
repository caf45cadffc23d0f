// The application object: start-up order (error boxes, settings, document and model sets,
// frame and view, the command line's image), the file commands and the recent-file list.
#include "shell/gui/TavrixApp.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>

#include "shell/gui/AboutDlg.h"
#include "shell/gui/Commands.h"
#include "shell/gui/DocumentPainter.h"
#include "shell/gui/MainFrm.h"
#include "shell/gui/TavrixDoc.h"
#include "shell/gui/TavrixView.h"

// The icons are compiled into the static window library: register them once. The resource
// initialiser is declared at global scope, so this stays outside the namespace.
static void InitResources() {
    Q_INIT_RESOURCE(tavrix);
}

namespace tavrix {

namespace {

constexpr const char* kRecentGroup = "Recent File List";

}  // namespace

CTavrixApp::CTavrixApp() = default;

// ExitInstance may already have run by now. A second call does nothing, because it finds the
// pointers null and the hook flag cleared.
CTavrixApp::~CTavrixApp() {
    ExitInstance();
}

// Each call returns a new object owned by the caller. QSettings objects for the same organisation
// and application share their values within the process, so a change made through one is seen by
// the others.
std::unique_ptr<QSettings> OpenSettings() {
    return std::make_unique<QSettings>(QString::fromUtf8(text::kSettingsOrganisation),
                                       QString::fromUtf8(text::kSettingsApplication));
}

void CTavrixApp::ShowErrorBox(const QString& text, const QString& caption) {
    if (!m_options.interactiveErrors) {
        // Unattended runs must not block on a modal box. The caption is left out of this output.
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return;
    }
    // Owned by the desktop, like the box shown before the main window exists.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

void CTavrixApp::ShowWarningBox(const QString& text) {
    if (!m_options.interactiveErrors) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return;
    }
    QMessageBox::warning(m_pMainFrame.get(), QString::fromUtf8(text::kAppTitle), text);
}

bool CTavrixApp::InitInstance(const SStartOptions& options) {
    // Copied first because the error boxes and the saving of settings read m_options, and both can
    // be reached from the steps below.
    m_options = options;
    InitResources();
    InstallFontSubstitutions();
    QCoreApplication::setOrganizationName(QString::fromUtf8(text::kSettingsOrganisation));
    QCoreApplication::setApplicationName(QString::fromUtf8(text::kSettingsApplication));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/res/tavrix_32.png")));

    // The handler captures this object, so it has to be taken out before the object is gone; the
    // one it replaces is kept for ExitInstance to put back.
    m_previousErrorHandler =
        SetErrorHandler([this](std::string_view text, std::string_view caption) {
            // The size is passed along because a string_view need not end in a null character.
            ShowErrorBox(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                         QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
        });
    m_bHookInstalled = true;
    // Has to come before an image is opened: that adds to the list and saves it, and with an empty
    // list the stored entries would be overwritten.
    LoadStdProfileSettings(cmd::kRecentFileCount);

    // The document first: its constructor loads the model sets (and may show their errors).
    m_pDocument = std::make_unique<CTavrixDoc>(&m_outputLines,
                                               ModelSearchPath(options.modelsDir.toStdString()));
    // The frame is given a reference to the document, so the document is created before it and
    // released after it.
    m_pMainFrame = std::make_unique<CMainFrame>(*this, *m_pDocument);
    if (m_pMainFrame->OnCreate() != 0) {
        ExitInstance();
        return false;
    }
    m_outputLines.SetPane(m_pMainFrame->OutputWnd());
    m_pMainFrame->LoadWorkspace();

    // The result is not used: if the file cannot be opened, the user gets the warning and the
    // program still starts.
    if (!options.imagePath.isEmpty()) OpenDocumentFile(options.imagePath);
    m_pMainFrame->show();
    return true;
}

int CTavrixApp::ExitInstance() {
    if (m_pMainFrame) {
        if (m_pMainFrame->isVisible()) m_pMainFrame->SaveWorkspace();  // else stored on close
        // The sink lets go of the pane before the frame is destroyed, so lines the document writes
        // from here on are dropped.
        m_outputLines.SetPane(nullptr);
        m_pMainFrame.reset();
    }
    // The document serves as the mark that there is something to save, which keeps a repeated call
    // from writing the list again.
    if (m_pDocument) SaveStdProfileSettings();
    m_pDocument.reset();
    if (m_bHookInstalled) {
        // Restored after the frame and the document are gone, so errors reported while they are
        // destroyed still reach this object's handler.
        SetErrorHandler(std::move(m_previousErrorHandler));
        m_bHookInstalled = false;
    }
    return 0;
}

CTavrixView* CTavrixApp::View() const {
    return m_pMainFrame ? m_pMainFrame->View() : nullptr;
}

void CTavrixApp::LoadStdProfileSettings(int maxRecentFiles) {
    m_recentFiles.clear();
    auto settings = Settings();
    settings->beginGroup(QString::fromUtf8(kRecentGroup));
    // Keys count from 1. Gaps and repeats are skipped: File1 = a, File2 empty, File3 = a, File4 =
    // b gives the list a, b.
    for (int i = 1; i <= maxRecentFiles; ++i) {
        const QString path = settings->value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty() && !m_recentFiles.contains(path)) m_recentFiles << path;
    }
    settings->endGroup();
}

void CTavrixApp::SaveStdProfileSettings() {
    if (!m_options.persistSettings) return;
    auto settings = Settings();
    // The old group is removed first, since a shorter list would otherwise leave stale keys: going
    // from four entries to three, File4 would come back at the next start.
    settings->remove(QString::fromUtf8(kRecentGroup));
    settings->beginGroup(QString::fromUtf8(kRecentGroup));
    for (int i = 0; i < m_recentFiles.size(); ++i)
        settings->setValue(QStringLiteral("File%1").arg(i + 1), m_recentFiles[i]);
    settings->endGroup();
}

void CTavrixApp::AddToRecentFileList(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing before prepending moves a known file to the front instead of listing it twice. With
    // a, b, c, d stored, opening c gives c, a, b, d, and opening e gives e, a, b, c.
    m_recentFiles.removeAll(absolute);
    m_recentFiles.prepend(absolute);
    while (m_recentFiles.size() > cmd::kRecentFileCount) m_recentFiles.removeLast();
    SaveStdProfileSettings();
    if (m_pMainFrame) m_pMainFrame->RebuildRecentFileMenu();
}

void CTavrixApp::RemoveFromRecentFileList(const QString& path) {
    // Entries are stored as absolute paths, so the argument is made absolute to match. If nothing
    // was removed, neither the store nor the menu is touched.
    if (m_recentFiles.removeAll(QFileInfo(path).absoluteFilePath()) == 0) return;
    SaveStdProfileSettings();
    if (m_pMainFrame) m_pMainFrame->RebuildRecentFileMenu();
}

void CTavrixApp::OnFileNew() {
    if (m_pDocument) m_pDocument->OnNewDocument();
}

void CTavrixApp::OnFileOpen() {
    if (!m_pMainFrame) return;
    // Page pictures and PDFs first; every file on request (the content decides the format).
    const QString path = QFileDialog::getOpenFileName(
        m_pMainFrame.get(), QStringLiteral("Open"), QString(),
        QStringLiteral("Pages (*.png *.bmp *.tif *.tiff *.jpg *.jpeg *.gif *.webp *.pnm *.pbm "
                       "*.pgm *.ppm *.jp2 *.pdf);;PDF documents (*.pdf);;All files (*)"));
    if (!path.isEmpty()) OpenDocumentFile(path);
}

bool CTavrixApp::OpenDocumentFile(const QString& path) {
    if (!m_pDocument) return false;
    if (!m_pDocument->OnOpenDocument(path.toStdString())) {
        ShowWarningBox(
            QStringLiteral("Cannot open the file \"%1\".").arg(QDir::toNativeSeparators(path)));
        RemoveFromRecentFileList(path);
        return false;
    }
    AddToRecentFileList(path);
    return true;
}

void CTavrixApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainFrame.get());
    dialog.exec();
}

}  // namespace tavrix
