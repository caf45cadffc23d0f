// The scrolling view: the viewport paints the document moved by the scroll bars' values,
// keeping the zoom panel and the banner in the window's lower part.
#include "shell/gui/TavrixView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>

#include "shell/gui/Commands.h"
#include "shell/gui/DocumentPainter.h"
#include "shell/gui/TavrixDoc.h"

namespace tavrix {

CTavrixView::CTavrixView(CTavrixDoc* doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDocument(doc) {
    setObjectName(QStringLiteral("TavrixView"));
    setFrameShape(QFrame::NoFrame);
    // Qt then does not clear the viewport before paintEvent, so the paint routine has to cover
    // every pixel itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    if (m_pDocument)
        connect(m_pDocument, &CTavrixDoc::documentChanged, this, &CTavrixView::OnDocumentChanged);
    OnInitialUpdate();
}

CTavrixView::~CTavrixView() = default;

void CTavrixView::OnInitialUpdate() {
    SetScrollSizes(QSize(800, 800));
}

void CTavrixView::SetScrollSizes(QSize size) {
    m_scrollSizes = size;
    UpdateScrollBars();
}

// Must run whenever the page size or the viewport size changes, since the ranges depend on both.
void CTavrixView::UpdateScrollBars() {
    const QSize client = viewport()->size();
    // The largest value brings the page's far edge to the client's edge: a page 800 wide in a
    // client 600 wide scrolls from 0 to 200. In a client 1000 wide the difference is negative and
    // becomes 0, so there is nothing to scroll.
    horizontalScrollBar()->setRange(0, std::max(0, m_scrollSizes.width() - client.width()));
    horizontalScrollBar()->setPageStep(client.width());
    // One hundredth of the client, 6 pixels for a width of 600. Below 100 the division gives 0,
    // which is raised to 1 so that the arrows still move the page.
    horizontalScrollBar()->setSingleStep(std::max(1, client.width() / 100));
    verticalScrollBar()->setRange(0, std::max(0, m_scrollSizes.height() - client.height()));
    verticalScrollBar()->setPageStep(client.height());
    verticalScrollBar()->setSingleStep(std::max(1, client.height() / 100));
}

void CTavrixView::OnDocumentChanged() {
    if (m_pDocument && m_pDocument->m_image.IsValid()) {
        // Converted here once; paintEvent and PrintTo then reuse m_page, so scrolling costs no
        // conversion.
        m_page = PageToQImage(m_pDocument->m_image);
        SetScrollSizes(QSize(static_cast<int>(m_pDocument->m_image.GetWidth()),
                             static_cast<int>(m_pDocument->m_image.GetHeight())));
    } else {
        // Drops the old page's pixels; the scroll sizes stay as they were.
        m_page = QImage();
    }
    viewport()->update();
}

void CTavrixView::paintEvent(QPaintEvent*) {
    if (!m_pDocument) return;
    QPainter dc(viewport());
    SPaintRequest request;
    request.selection = CurrentSelection();
    request.client = viewport()->size();
    request.scroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    request.page = &m_page;
    PaintDocument(dc, *m_pDocument, request);
}

void CTavrixView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CTavrixView::scrollContentsBy(int, int) {
    // The panel and the banner stay in place while the page moves: repaint everything.
    viewport()->update();
}

QMenu* CTavrixView::CreateEditMenu(QWidget* parent) {
    auto* menu = new QMenu(QString::fromUtf8(text::kContextMenuName), parent);
    // The text after the tab is only shown in the shortcut column. It binds no key, and the
    // entries are disabled.
    for (const char* item : {"Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"})
        menu->addAction(QString::fromUtf8(item))->setEnabled(false);
    return menu;
}

void CTavrixView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateEditMenu(this);
    // popup returns at once, so the menu cannot live on the stack. This attribute deletes it when
    // it closes; otherwise each right click would leave one more child until the view is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// Does not pass on the scroll bars' values, so the position on the screen does not shift the
// printed page.
bool CTavrixView::PrintTo(QPrinter& printer) {
    if (!m_pDocument) return false;
    QPainter dc;
    if (!dc.begin(&printer)) return false;
    // Printer dots for each page pixel: at 600 dpi the factor is 6.25, so a page 800 pixels wide
    // takes 5000 dots, about 8.3 inches.
    const double scale = printer.resolution() / 96.0;
    dc.scale(scale, scale);
    const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
    SPaintRequest request;
    request.selection = CurrentSelection();
    // The paper is measured in dots but the painter is scaled, so the size is divided back into
    // page pixels: 4800 dots at 600 dpi make a client width of 768.
    request.client =
        QSize(static_cast<int>(paper.width() / scale), static_cast<int>(paper.height() / scale));
    request.page = &m_page;
    PaintDocument(dc, *m_pDocument, request);
    return dc.end();
}

// Created at the first print command and kept until the view is destroyed, so the returned
// reference stays valid that long.
QPrinter& CTavrixView::Printer() {
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void CTavrixView::OnFilePrint() {
    QPrintDialog dialog(&Printer(), this);
    if (dialog.exec() == QDialog::Accepted) PrintTo(Printer());
}

void CTavrixView::OnFilePrintDirect() {
    // Only native output needs an installed printer; with output to a PDF file the test is passed
    // over.
    if (Printer().outputFormat() == QPrinter::NativeFormat &&
        QPrinterInfo::availablePrinters().isEmpty()) {
        QMessageBox::warning(this, QString::fromUtf8(text::kAppTitle),
                             QStringLiteral("No printer is installed."));
        return;
    }
    PrintTo(Printer());
}

void CTavrixView::OnFilePrintPreview() {
    QPrintPreviewDialog preview(&Printer(), this);
    // The preview emits this whenever it needs its pages drawn, which can happen several times
    // while it is open, so PrintTo must be repeatable. It paints on the printer handed over by the
    // signal.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { PrintTo(*target); });
    preview.exec();
}

void CTavrixView::OnFilePrintSetup() {
    QPageSetupDialog dialog(&Printer(), this);
    dialog.exec();
}

}  // namespace tavrix
