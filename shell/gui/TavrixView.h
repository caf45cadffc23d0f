// CTavrixView: the scrolling view of the document. Its viewport shows the document through the
// shared paint routine (DocumentPainter.h); the scroll range is the page size (800 x 800
// before the first page). Also the print commands and the "Edit" context menu.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <memory>

class QMenu;
class QPrinter;

namespace tavrix {

class CTavrixDoc;

class CTavrixView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    CTavrixView(CTavrixDoc* doc, QWidget* parent = nullptr);
    ~CTavrixView() override;

    CTavrixDoc* GetDocument() const { return m_pDocument; }
    // Where the view reads the selected line of the output list (-1: none).
    void SetSelectionSource(std::function<int()> source) { m_selection = std::move(source); }
    int CurrentSelection() const { return m_selection ? m_selection() : -1; }

    // Scroll sizes 800 x 800, one unit per pixel.
    void OnInitialUpdate();
    // Sets the scrolled area to size.
    void SetScrollSizes(QSize size);
    QSize ScrollSizes() const { return m_scrollSizes; }

    // Paints the document on printer, one page: the routine of the screen with a pixel of
    // the page as large as on a 96 dpi screen. Returns false when the printer cannot start.
    bool PrintTo(QPrinter& printer);
    // The print commands share one printer, so the choices of one print or of Print Setup
    // hold for the next.
    void OnFilePrint();         // the print dialog, then printing
    void OnFilePrintDirect();   // printing on the chosen (or default) printer, no dialog
    void OnFilePrintPreview();  // the print preview window
    void OnFilePrintSetup();    // the page setup dialog
    QPrinter& Printer();

    // Builds the context menu "Edit" (Cut, Copy, Paste; no command handles them).
    static QMenu* CreateEditMenu(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void OnDocumentChanged();
    void UpdateScrollBars();

    CTavrixDoc* m_pDocument;
    std::function<int()> m_selection;
    QSize m_scrollSizes{800, 800};
    QImage m_page;  // the document's page converted once per change
    std::unique_ptr<QPrinter> m_printer;
};

}  // namespace tavrix
