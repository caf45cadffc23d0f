// The window program's document.
#include "shell/gui/TavrixDoc.h"

#include <QFileInfo>
#include <filesystem>

#include "core/Errors.h"

namespace tavrix {

// Adds the file path, the title and a change signal to the core document. The core's invalidations
// and each successful new, open or page step end in documentChanged; a refused open or step
// returns false first and leaves the path as it was. That path is shared: GetTitle shows its file
// name, and OnSaveDocument uses it to protect the opened file.
CTavrixDoc::CTavrixDoc(IOutputLines* out, const std::vector<std::string>& searchPath,
                       QObject* parent)
    : QObject(parent), CTavrixDocCore(out, searchPath) {
    onInvalidate = [this] { emit documentChanged(); };
}

bool CTavrixDoc::OnNewDocument() {
    m_strPathName.clear();
    emit documentChanged();
    return true;
}

bool CTavrixDoc::OnOpenDocument(const std::string& path) {
    if (!CTavrixDocCore::OnOpenDocument(path)) return false;
    m_strPathName = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    emit documentChanged();
    return true;
}

void CTavrixDoc::OnSaveDocument(const QString& target) {
    if (!m_image.IsValid()) throw tavrix::CUsageError("There is no page to save.");
    if (!m_strPathName.isEmpty()) {
        // The same file also through a link or another spelling of its path.
        std::error_code ec;
        // With the error code, a target that does not exist yet gives false instead of an
        // exception, so saving to a new name passes.
        if (std::filesystem::equivalent(m_strPathName.toStdString(), target.toStdString(), ec))
            throw tavrix::CUsageError(
                QStringLiteral("The page is not saved over the opened image \"%1\".")
                    .arg(target)
                    .toStdString());
    }
    try {
        m_image.Save(target.toStdString());
    } catch (const tavrix::CTavrixError& e) {
        throw tavrix::COutputError(QStringLiteral("The page could not be saved to \"%1\": %2")
                                       .arg(target, QString::fromUtf8(e.what()))
                                       .toStdString());
    }
}

QString CTavrixDoc::GetTitle() const {
    if (m_strPathName.isEmpty()) return QStringLiteral("Untitled");
    const QString name = QFileInfo(m_strPathName).fileName();
    if (PageCount() < 2) return name;
    // Page() counts from zero, so index 2 of 5 pages of scan.pdf reads "scan.pdf (page 3 of 5)".
    return QStringLiteral("%1 (page %2 of %3)").arg(name).arg(Page() + 1).arg(PageCount());
}

bool CTavrixDoc::StepPage(int step) {
    // The new index is not checked here; OpenPage decides whether it is accepted.
    if (!OpenPage(Page() + step)) return false;
    emit documentChanged();
    return true;
}

}  // namespace tavrix
