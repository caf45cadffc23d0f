// The output pane: COutputWnd, a dock widget at the bottom of the main window holding a tab
// widget with the one tab "Results", and COutputList, the unsorted result list on that tab.
// The list's selected line names the region the view magnifies.
#pragma once

#include <QDockWidget>
#include <QListWidget>
#include <QPointer>
#include <string>

#include "pipeline/OutputLines.h"

class QTabWidget;

namespace tavrix {

class COutputList : public QListWidget {
    Q_OBJECT
  public:
    explicit COutputList(QWidget* parent = nullptr);

    // The selected line, or -1 when none is selected.
    int GetCurSel() const;

  signals:
    // A key or a left click reached the list; the selection it causes is in place when the
    // repaint this asks for runs.
    void invalidateView();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class COutputWnd : public QDockWidget {
    Q_OBJECT
  public:
    explicit COutputWnd(QWidget* parent = nullptr);

    // Builds the tab widget and the list and adds the three starting lines. Returns 0, or -1
    // when the content cannot be created.
    int OnCreate();
    // (Re)creates the pane font, "Courier New" 11 points, and sets it on the list.
    void UpdateFonts();

    void AppendLine(const QString& text);
    void Clear();

    QTabWidget* m_wndTabs = nullptr;
    COutputList* m_wndOutputList = nullptr;
};

// The output-lines sink of the document: forwards to the pane once it exists (lines written
// before that, while the model sets load, go nowhere).
class COutputPaneLines : public IOutputLines {
  public:
    void SetPane(COutputWnd* pane) { m_pPane = pane; }
    void AppendLine(const std::string& text) override;
    void Clear() override;

  private:
    QPointer<COutputWnd> m_pPane;
};

}  // namespace tavrix
