// The output pane and its result list.
#include "shell/gui/OutputWnd.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>

#include "shell/gui/Commands.h"
#include "shell/gui/DocumentPainter.h"

namespace tavrix {

// Shows the result lines in a dockable pane and asks for a repaint when the user moves through
// them. Text from the document passes through COutputPaneLines to the COutputWnd it points to,
// which adds it as a row of COutputList. The list takes one selected row at a time, so GetCurSel
// can answer with a single index. OnCreate has to run before lines are added, since the pane drops
// text while it has no list.
COutputList::COutputList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("OutputList"));
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformItemSizes(true);
}

int COutputList::GetCurSel() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.front());
}

void COutputList::keyPressEvent(QKeyEvent* event) {
    // Emitted before the base class moves the selection, so a slot that called GetCurSel at once
    // would still get the old row; receivers have to defer that work to the repaint.
    emit invalidateView();
    QListWidget::keyPressEvent(event);
}

void COutputList::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit invalidateView();
    QListWidget::mousePressEvent(event);
}

void COutputList::contextMenuEvent(QContextMenuEvent* event) {
    // A single-document frame: the list takes the focus and shows no menu.
    setFocus(Qt::OtherFocusReason);
    event->accept();
}

COutputWnd::COutputWnd(QWidget* parent) : QDockWidget(parent) {
    setObjectName(QStringLiteral("OutputPane%1").arg(cmd::kOutputPane));
    setWindowTitle(QString::fromUtf8(text::kOutputCaption));
    setWindowIcon(QIcon(QStringLiteral(":/res/output_pane_hc.png")));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::AllDockWidgetAreas);
}

int COutputWnd::OnCreate() {
    m_wndTabs = new QTabWidget(this);
    m_wndTabs->setObjectName(QStringLiteral("OutputTabs"));
    m_wndTabs->setTabPosition(QTabWidget::South);
    m_wndTabs->setDocumentMode(true);  // flat
    m_wndTabs->setTabsClosable(false);
    m_wndOutputList = new COutputList(m_wndTabs);
    // Needs the list made just above: without it UpdateFonts installs the substitutions but sets
    // no font.
    UpdateFonts();
    m_wndTabs->addTab(m_wndOutputList, QString::fromUtf8(text::kResultsTab));
    setWidget(m_wndTabs);
    // Comes after the list exists, because AppendLine ignores text while m_wndOutputList is null.
    for (const char* line : text::kStartLines) AppendLine(QString::fromUtf8(line));
    return 0;
}

void COutputWnd::UpdateFonts() {
    InstallFontSubstitutions();
    if (m_wndOutputList) m_wndOutputList->setFont(QFont(QStringLiteral("Courier New"), 11));
}

void COutputWnd::AppendLine(const QString& text) {
    if (m_wndOutputList) m_wndOutputList->addItem(text);
}

void COutputWnd::Clear() {
    if (m_wndOutputList) m_wndOutputList->clear();
}

void COutputPaneLines::AppendLine(const std::string& text) {
    if (m_pPane) m_pPane->AppendLine(QString::fromStdString(text));
}

void COutputPaneLines::Clear() {
    if (m_pPane) m_pPane->Clear();
}

}  // namespace tavrix
