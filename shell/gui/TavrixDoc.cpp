// The window program's document.
#include "shell/gui/TavrixDoc.h"

#include <QFileInfo>
#include <filesystem>

namespace tavrix {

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

bool CTavrixDoc::OnSaveDocument(const QString& target, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (!m_image.IsValid()) return fail(QStringLiteral("There is no page to save."));
    if (!m_strPathName.isEmpty()) {
        // The same file also through a link or another spelling of its path.
        std::error_code ec;
        if (std::filesystem::equivalent(m_strPathName.toStdString(), target.toStdString(), ec))
            return fail(
                QStringLiteral("The page is not saved over the opened image \"%1\".").arg(target));
    }
    if (!m_image.Save(target.toStdString()))
        return fail(QStringLiteral("The page could not be saved to \"%1\": %2")
                        .arg(target, QString::fromStdString(m_image.LastError())));
    return true;
}

QString CTavrixDoc::GetTitle() const {
    return m_strPathName.isEmpty() ? QStringLiteral("Untitled")
                                   : QFileInfo(m_strPathName).fileName();
}

}  // namespace tavrix
