// The customisation dialog. It edits the frame's toolbars through their lists of command ids
// (CToolbarHost::ToolbarButtons / SetToolbarButtons, which the main frame implements) and shows every change at once.
#include "shell/gui/CustomizeDlg.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "shell/gui/Commands.h"

namespace tavrix {

namespace {

// A command's menu text without its mnemonic and shortcut.
QString CommandLabel(const QAction* action) {
    QString text = action->text();
    // Qt menu texts may carry the shortcut after a tab: "&Copy\tCtrl+C" becomes "Copy".
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) text.truncate(tab);
    // A doubled && stands for a real ampersand, so it is parked as \x01 while the single mnemonic
    // marks are removed: "Cut && &Paste" becomes "Cut & Paste".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

const QString kSeparatorText = QStringLiteral("---- Separator ----");

// The command's icon, or an empty one of the same size so that all rows line up.
QIcon ListIcon(const QAction* action) {
    // A null action is allowed, since FillButtons passes one for separators. The blank picture has
    // the 24 x 24 size set on both lists.
    if (action && !action->icon().isNull()) return action->icon();
    QPixmap blank(24, 24);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

}  // namespace

// Builds the widgets, connects them and fills the lists from the host. The dialog keeps only a
// reference to frame, so the host must outlive it, while the widgets belong to the dialog as their
// Qt parent.
CCustomizeDlg::CCustomizeDlg(CToolbarHost& frame, QWidget* parent)
    : QDialog(parent), m_frame(frame) {
    setObjectName(QStringLiteral("CustomizeDlg"));
    setWindowTitle(QStringLiteral("Customize"));
    setModal(false);

    m_toolbarCombo = new QComboBox(this);
    m_newButton = new QPushButton(QStringLiteral("&New..."), this);
    m_renameButton = new QPushButton(QStringLiteral("Re&name..."), this);
    m_deleteButton = new QPushButton(QStringLiteral("&Delete"), this);
    auto* reset = new QPushButton(QStringLiteral("&Reset"), this);
    auto* top = new QHBoxLayout;
    auto* toolbarLabel = new QLabel(QStringLiteral("&Toolbar:"), this);
    toolbarLabel->setBuddy(m_toolbarCombo);
    top->addWidget(toolbarLabel);
    top->addWidget(m_toolbarCombo, 1);
    top->addWidget(m_newButton);
    top->addWidget(m_renameButton);
    top->addWidget(m_deleteButton);
    top->addWidget(reset);

    m_commandList = new QListWidget(this);
    m_commandList->setObjectName(QStringLiteral("Commands"));
    // CommandLabel reads the action without a null test, so each id offered by
    // CustomizableCommands must have a command.
    for (int id : m_frame.CustomizableCommands()) {
        const QAction* action = m_frame.Command(id);
        auto* item = new QListWidgetItem(ListIcon(action), CommandLabel(action), m_commandList);
        // The id travels with the row, and AddSelectedCommand reads it back from there rather than
        // from the row number.
        item->setData(Qt::UserRole, id);
    }
    m_buttonList = new QListWidget(this);
    m_buttonList->setObjectName(QStringLiteral("Buttons"));
    for (QListWidget* list : {m_commandList, m_buttonList}) list->setIconSize(QSize(24, 24));

    auto* add = new QPushButton(QStringLiteral("&Add >"), this);
    auto* remove = new QPushButton(QStringLiteral("< Re&move"), this);
    auto* separator = new QPushButton(QStringLiteral("&Separator"), this);
    auto* up = new QPushButton(QStringLiteral("Move &Up"), this);
    auto* down = new QPushButton(QStringLiteral("Move Do&wn"), this);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* b : {add, remove, separator, up, down}) middle->addWidget(b);
    middle->addStretch();

    auto* lists = new QGridLayout;
    auto* commandsLabel = new QLabel(QStringLiteral("&Commands:"), this);
    commandsLabel->setBuddy(m_commandList);
    auto* buttonsLabel = new QLabel(QStringLiteral("Toolbar &buttons:"), this);
    buttonsLabel->setBuddy(m_buttonList);
    lists->addWidget(commandsLabel, 0, 0);
    lists->addWidget(buttonsLabel, 0, 2);
    lists->addWidget(m_commandList, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(m_buttonList, 1, 2);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);

    // Picking another toolbar only needs the button list rebuilt. FillToolbars blocks this signal
    // while it refills the combo box.
    connect(m_toolbarCombo, &QComboBox::currentIndexChanged, this, [this] { FillButtons(); });
    connect(m_newButton, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const int n = static_cast<int>(m_frame.UserToolbars().size()) + 1;
        const QString name = QInputDialog::getText(
            this, QStringLiteral("New Toolbar"), QStringLiteral("Toolbar name:"), QLineEdit::Normal,
            QStringLiteral("Custom %1").arg(n), &ok);
        // Cancel leaves ok false, and a name of nothing but spaces is ignored too.
        if (ok && !name.trimmed().isEmpty()) NewToolbar(name.trimmed());
    });
    connect(m_renameButton, &QPushButton::clicked, this, [this] {
        QToolBar* bar = CurrentToolbar();
        if (!bar || bar == m_frame.StandardToolbar()) return;
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Rename Toolbar"),
                                                   QStringLiteral("Toolbar name:"),
                                                   QLineEdit::Normal, bar->windowTitle(), &ok);
        if (ok && !name.trimmed().isEmpty()) {
            bar->setWindowTitle(name.trimmed());
            // The combo box holds a copy of the title, so it is refilled to show the new name,
            // with the same bar selected.
            FillToolbars(bar);
        }
    });
    connect(m_deleteButton, &QPushButton::clicked, this, &CCustomizeDlg::DeleteCurrentToolbar);
    connect(reset, &QPushButton::clicked, this, &CCustomizeDlg::ResetCurrentToolbar);
    connect(add, &QPushButton::clicked, this, &CCustomizeDlg::AddSelectedCommand);
    // The slot takes no item. It works on the current row, which the double click has already set.
    connect(m_commandList, &QListWidget::itemDoubleClicked, this,
            &CCustomizeDlg::AddSelectedCommand);
    connect(remove, &QPushButton::clicked, this, &CCustomizeDlg::RemoveSelectedButton);
    connect(separator, &QPushButton::clicked, this, &CCustomizeDlg::AddSeparator);
    connect(up, &QPushButton::clicked, this, [this] { MoveSelectedButton(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveSelectedButton(1); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    FillToolbars(m_frame.StandardToolbar());
    resize(560, 420);
}

QToolBar* CCustomizeDlg::CurrentToolbar() const {
    // An empty combo box has no data, so the result is then null and callers test for it.
    return qobject_cast<QToolBar*>(m_toolbarCombo->currentData().value<QObject*>());
}

void CCustomizeDlg::SelectToolbar(QToolBar* bar) {
    FillToolbars(bar);
}

void CCustomizeDlg::FillToolbars(QToolBar* select) {
    // clear() and the first addItem() change the current index. Unblocked, they would call
    // FillButtons on a half-filled combo box; instead it runs once at the end.
    const QSignalBlocker block(m_toolbarCombo);
    m_toolbarCombo->clear();
    for (QToolBar* bar : m_frame.Toolbars()) {
        // The pointer is stored as QObject* because CurrentToolbar asks the QVariant for exactly
        // that type.
        m_toolbarCombo->addItem(bar->windowTitle(),
                                QVariant::fromValue(static_cast<QObject*>(bar)));
        // If select is not among the toolbars, the first one stays current, since a combo box
        // selects the first item added to it.
        if (bar == select) m_toolbarCombo->setCurrentIndex(m_toolbarCombo->count() - 1);
    }
    FillButtons();
}

void CCustomizeDlg::FillButtons() {
    // The row is saved because clear() drops the selection.
    const int row = m_buttonList->currentRow();
    m_buttonList->clear();
    // Row i of the list stands for element i of ToolbarButtons. The editing methods rely on this
    // when they use a row as an index into the ids.
    for (int id : m_frame.ToolbarButtons(CurrentToolbar())) {
        QListWidgetItem* item;
        if (id == cmd::kSeparator) {
            item = new QListWidgetItem(ListIcon(nullptr), kSeparatorText, m_buttonList);
        } else {
            const QAction* action = m_frame.Command(id);
            // An id without a command still gets a row, labelled with its number, so rows and ids
            // stay in step.
            item = new QListWidgetItem(ListIcon(action),
                                       action ? CommandLabel(action) : QString::number(id),
                                       m_buttonList);
        }
        item->setData(Qt::UserRole, id);
    }
    // The old row is kept where possible: row 4 becomes row 2 when three rows are left, and -1
    // stays no selection.
    m_buttonList->setCurrentRow(std::min(row, m_buttonList->count() - 1));
    UpdateButtons();
}

void CCustomizeDlg::UpdateButtons() {
    // Renaming and deleting are offered for user toolbars only, and the New button goes grey once
    // the limit is reached.
    const bool user = CurrentToolbar() && CurrentToolbar() != m_frame.StandardToolbar();
    m_deleteButton->setEnabled(user);
    m_renameButton->setEnabled(user);
    m_newButton->setEnabled(m_frame.UserToolbars().size() < std::size_t(cmd::kUserToolbarCount));
}

// Common end of the edits: hands the whole id list to the host, reads it back through FillButtons
// and then selects selectRow. An edit thus never changes the list widget alone.
void CCustomizeDlg::Apply(const std::vector<int>& ids, int selectRow) {
    m_frame.SetToolbarButtons(CurrentToolbar(), ids);
    FillButtons();
    // Removing the last of three buttons asks for row 2 and gets row 1. With an empty list both
    // limits are -1, so nothing is selected.
    m_buttonList->setCurrentRow(std::clamp(selectRow, -1, m_buttonList->count() - 1));
}

void CCustomizeDlg::AddSelectedCommand() {
    const QListWidgetItem* command = m_commandList->currentItem();
    if (!command || !CurrentToolbar()) return;
    std::vector<int> ids = m_frame.ToolbarButtons(CurrentToolbar());
    // Without a selected button the command goes to the end; with row 1 selected it goes to index
    // 2. Apply then selects the new row, so repeated adds line up in the order they were made.
    const int at = m_buttonList->currentRow() < 0 ? static_cast<int>(ids.size())
                                                  : m_buttonList->currentRow() + 1;
    ids.insert(ids.begin() + at, command->data(Qt::UserRole).toInt());
    Apply(ids, at);
}

void CCustomizeDlg::AddSeparator() {
    if (!CurrentToolbar()) return;
    std::vector<int> ids = m_frame.ToolbarButtons(CurrentToolbar());
    // Same position rule as in AddSelectedCommand. A separator is an ordinary element of the list,
    // so it can be moved and removed like a button.
    const int at = m_buttonList->currentRow() < 0 ? static_cast<int>(ids.size())
                                                  : m_buttonList->currentRow() + 1;
    ids.insert(ids.begin() + at, cmd::kSeparator);
    Apply(ids, at);
}

void CCustomizeDlg::RemoveSelectedButton() {
    const int row = m_buttonList->currentRow();
    std::vector<int> ids = m_frame.ToolbarButtons(CurrentToolbar());
    if (row < 0 || row >= static_cast<int>(ids.size())) return;
    ids.erase(ids.begin() + row);
    // The same row number now holds the button that followed, so pressing Remove again takes the
    // next one.
    Apply(ids, row);
}

void CCustomizeDlg::MoveSelectedButton(int step) {
    const int row = m_buttonList->currentRow();
    std::vector<int> ids = m_frame.ToolbarButtons(CurrentToolbar());
    const int to = row + step;
    // Moving row 0 up gives -1 and moving the last row down gives the size, and both leave the
    // toolbar as it is. A missing selection is caught by row < 0.
    if (row < 0 || to < 0 || to >= static_cast<int>(ids.size())) return;
    std::swap(ids[row], ids[to]);
    // The selection follows the moved button, so the same key can be pressed repeatedly.
    Apply(ids, to);
}

QToolBar* CCustomizeDlg::NewToolbar(const QString& name) {
    QToolBar* bar = m_frame.OnToolbarCreateNew(name);
    // The disabled New button already prevents this in the dialog, but direct callers can still
    // reach the limit and get null.
    if (!bar) {
        QMessageBox::information(
            this, QStringLiteral("Customize"),
            QStringLiteral("No more than %1 toolbars can be created.").arg(cmd::kUserToolbarCount));
        return nullptr;
    }
    bar->show();
    FillToolbars(bar);
    return bar;
}

void CCustomizeDlg::DeleteCurrentToolbar() {
    QToolBar* bar = CurrentToolbar();
    if (!m_frame.DeleteUserToolbar(bar)) return;
    // The combo box still holds the removed bar's pointer, so it must be refilled before
    // CurrentToolbar is used again.
    FillToolbars(m_frame.StandardToolbar());
}

void CCustomizeDlg::ResetCurrentToolbar() {
    QToolBar* bar = CurrentToolbar();
    if (!bar) return;
    // With -1 no row is selected afterwards, so the next added command goes to the end.
    Apply(bar == m_frame.StandardToolbar() ? m_frame.ShippedStandardButtons()
                                           : std::vector<int>{},
          -1);
}

}  // namespace tavrix
