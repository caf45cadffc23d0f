// CTavrixDoc: the window program's document, the Qt-free document core with the path and
// title of the opened file, a signal for the views and the Save command, which writes the page
// as held (binarised after a read command) to a new file and never over the opened image.
#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "shell/core/DocumentCore.h"

namespace tavrix {

class CTavrixDoc : public QObject, public CTavrixDocCore {
    Q_OBJECT
  public:
    // Loads the model sets from searchPath (errors go through the error hook) and sends the
    // result lines to out, which must outlive the document.
    CTavrixDoc(IOutputLines* out, const std::vector<std::string>& searchPath,
               QObject* parent = nullptr);

    // File > New: the framework's default; the document keeps its content and becomes
    // "Untitled". Returns true.
    bool OnNewDocument();
    // Opens path (see CTavrixDocCore); on success the document takes the file's name.
    bool OnOpenDocument(const std::string& path) override;
    // Writes the page to target. Refuses (CUsageError) when there is no page or when target is
    // the opened image file itself (also through another path to it); throws COutputError
    // (or COutputFile's CUsageError) when the file cannot be written.
    void OnSaveDocument(const QString& target);

    // The opened file's path, empty for an untitled document.
    const QString& GetPathName() const { return m_strPathName; }
    // The file name shown in the window title, or "Untitled"; for a file of several pages
    // with the page shown ("pages.pdf (page 2 of 5)").
    QString GetTitle() const;
    // View > Next Page / Previous Page: shows the page step pages on; false at either end.
    bool StepPage(int step);

  signals:
    // The page, the regions or the results changed (an image was opened or a read command
    // ran): the views repaint.
    void documentChanged();

  private:
    QString m_strPathName;
};

}  // namespace tavrix
