// The main frame's toolbars: the Standard toolbar, up to ten user toolbars (stored with the
// workspace as lists of command ids), the customisation dialog, and Alt + drag of toolbar
// buttons within and between the bars (a button dropped away from every bar is removed).
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "shell/gui/Commands.h"
#include "shell/gui/CustomizeDlg.h"
#include "shell/gui/FrameHost.h"
#include "shell/gui/MainFrm.h"

namespace tavrix {

namespace {

// A bar's content moves between three forms: the actions on the QToolBar, a vector of command ids,
// and comma-separated text in the settings. ToolbarButtons and SetToolbarButtons convert between
// the first two, and loading, saving and dragging all go through them. A drag starts in
// eventFilter, which hands over to StartButtonDrag; the bar under the pointer then gets the drop
// through the same filter and passes it to DropButton. Both drag methods edit id lists and rebuild
// the bars later from the event loop. A rebuild makes new button widgets, so the filter has to be
// installed on them again each time.
constexpr const char* kButtonMime = "application/x-tavrix-toolbar-button";

QString IdsToString(const std::vector<int>& ids) {
    QStringList parts;
    for (int id : ids) parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

// Reads leniently: empty parts and parts that are not numbers are dropped, so "5,,x, 7" gives {5,
// 7} and empty text gives an empty list. Ids without a command pass here and are left out by
// SetToolbarButtons.
std::vector<int> IdsFromString(const QString& text) {
    std::vector<int> ids;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok) ids.push_back(id);
    }
    return ids;
}

}  // namespace

QToolBar* CMainFrame::MakeToolbar(const QString& objectName, const QString& title) {
    auto* bar = new QToolBar(title, this);
    // saveState() and restoreState() identify a bar by its object name, so the name must be unique
    // in the frame and the same in every run.
    bar->setObjectName(objectName);
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(true);
    bar->setFloatable(true);
    bar->setAcceptDrops(true);
    // This filter sees the drag and drop events of the bar itself; mouse events go to the buttons,
    // which WatchToolbarButtons covers.
    bar->installEventFilter(this);
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

std::vector<int> CMainFrame::DefaultStandardButtons() {
    return {cmd::kFileOpen, cmd::kSeparator, cmd::kReadDigits, cmd::kSeparator,
            cmd::kReadCharacters};
}

void CMainFrame::CreateToolbar() {
    m_wndToolBar =
        MakeToolbar(QStringLiteral("StandardToolBar"), QString::fromUtf8(text::kToolbarName));
    SetToolbarButtons(m_wndToolBar, DefaultStandardButtons());
}

std::vector<int> CMainFrame::ToolbarButtons(const QToolBar* bar) const {
    std::vector<int> ids;
    if (!bar) return ids;
    // A separator is reported as 0, which must equal cmd::kSeparator for a list to survive the
    // round trip through SetToolbarButtons. The other actions must carry their command id in
    // data().
    for (const QAction* a : bar->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return ids;
}

void CMainFrame::SetToolbarButtons(QToolBar* bar, const std::vector<int>& ids) {
    if (!bar) return;
    bar->clear();
    for (int id : ids) {
        if (id == cmd::kSeparator) {
            // Ids that Command() does not know are skipped, so the bar can end up with fewer
            // entries than the list had.
            bar->addSeparator();
        } else if (QAction* a = Command(id)) {
            bar->addAction(a);
        }
    }
    WatchToolbarButtons(bar);
}

// Must run after each change to a bar's actions, or the new buttons cannot be dragged. Repeating
// it on a button is harmless, because Qt does not install the same filter twice.
void CMainFrame::WatchToolbarButtons(QToolBar* bar) {
    for (QAction* a : bar->actions())
        if (QWidget* w = bar->widgetForAction(a)) w->installEventFilter(this);
}

// Takes the lowest free id, so the id of a deleted toolbar is used again. The new bar is empty;
// the result is null when all ids are taken.
QToolBar* CMainFrame::OnToolbarCreateNew(const QString& name) {
    for (int id = cmd::kFirstUserToolbar; id < cmd::kFirstUserToolbar + cmd::kUserToolbarCount;
         ++id) {
        if (m_userToolbars.count(id)) continue;
        QToolBar* bar = MakeToolbar(QStringLiteral("UserToolBar%1").arg(id), name);
        bar->setProperty("toolbarId", id);
        m_userToolbars[id] = bar;
        return bar;
    }
    return nullptr;
}

// Returns false for a bar that is not in the map, which includes the Standard toolbar. The entry
// is erased before the deferred deletion, so UserToolbars() no longer lists the bar while it waits
// to be destroyed.
bool CMainFrame::DeleteUserToolbar(QToolBar* bar) {
    for (auto it = m_userToolbars.begin(); it != m_userToolbars.end(); ++it) {
        if (it->second != bar) continue;
        m_userToolbars.erase(it);
        removeToolBar(bar);
        bar->deleteLater();
        return true;
    }
    return false;
}

std::vector<QToolBar*> CMainFrame::UserToolbars() const {
    std::vector<QToolBar*> bars;
    for (const auto& [id, bar] : m_userToolbars) bars.push_back(bar);
    return bars;
}

std::vector<QToolBar*> CMainFrame::Toolbars() const {
    std::vector<QToolBar*> bars{m_wndToolBar};
    for (QToolBar* bar : UserToolbars()) bars.push_back(bar);
    return bars;
}

std::vector<int> CMainFrame::CustomizableCommands() const {
    using namespace cmd;
    std::vector<int> ids;
    for (int id : m_menuOrder) {
        const bool unhandled = id == kEditUndo || id == kEditCut || id == kEditCopy ||
                               id == kEditPaste || id == kNextPane || id == kPrevPane;
        if (!unhandled) ids.push_back(id);
    }
    return ids;
}

void CMainFrame::OnViewCustomize() {
    // One dialog at a time: a second call brings the open one to the front. Closing deletes the
    // dialog, so m_customizeDlg must read as null afterwards for the next call to build a new one.
    if (!m_customizeDlg) {
        auto* dlg = new CCustomizeDlg(*this, this);
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        m_customizeDlg = dlg;
    }
    m_customizeDlg->show();
    m_customizeDlg->raise();
    m_customizeDlg->activateWindow();
}

void CMainFrame::SaveWorkspace() {
    if (!m_app.PersistSettings()) return;
    auto settings = OpenSettings();
    // Clears the whole group first; otherwise the keys of a user toolbar deleted since the last
    // save would bring it back on the next load.
    settings->remove(QStringLiteral("Toolbars"));
    settings->beginGroup(QStringLiteral("Toolbars"));
    settings->setValue(QStringLiteral("Standard"), IdsToString(ToolbarButtons(m_wndToolBar)));
    for (const auto& [id, bar] : m_userToolbars) {
        settings->setValue(QStringLiteral("User%1/Name").arg(id), bar->windowTitle());
        settings->setValue(QStringLiteral("User%1/Buttons").arg(id),
                           IdsToString(ToolbarButtons(bar)));
    }
    settings->endGroup();
    settings->setValue(QStringLiteral("Workspace/Geometry"), saveGeometry());
    settings->setValue(QStringLiteral("Workspace/State"), saveState());
}

// The commands must be registered before this runs, because SetToolbarButtons drops ids it cannot
// resolve.
void CMainFrame::LoadWorkspace() {
    if (!m_app.Options().restoreWorkspace) return;
    auto settings = OpenSettings();
    settings->beginGroup(QStringLiteral("Toolbars"));
    // The key's presence is tested, not its content: a Standard toolbar saved empty stays empty,
    // while a missing key leaves the default buttons.
    if (settings->contains(QStringLiteral("Standard")))
        SetToolbarButtons(m_wndToolBar,
                          IdsFromString(settings->value(QStringLiteral("Standard")).toString()));
    // Tries each possible id, since deletions can leave gaps. A bar gets its old id back, and with
    // it the object name that the saved state refers to.
    for (int id = cmd::kFirstUserToolbar; id < cmd::kFirstUserToolbar + cmd::kUserToolbarCount;
         ++id) {
        const QString key = QStringLiteral("User%1/").arg(id);
        if (!settings->contains(key + QStringLiteral("Name"))) continue;
        QToolBar* bar = MakeToolbar(QStringLiteral("UserToolBar%1").arg(id),
                                    settings->value(key + QStringLiteral("Name")).toString());
        bar->setProperty("toolbarId", id);
        m_userToolbars[id] = bar;
        SetToolbarButtons(
            bar, IdsFromString(settings->value(key + QStringLiteral("Buttons")).toString()));
    }
    settings->endGroup();
    // Comes after the loop because restoreState() can only place bars that already exist. With
    // nothing stored, both calls receive an empty array and change nothing.
    restoreGeometry(settings->value(QStringLiteral("Workspace/Geometry")).toByteArray());
    restoreState(settings->value(QStringLiteral("Workspace/State")).toByteArray());
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    auto* bar = qobject_cast<QToolBar*>(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Swallowing the Alt press keeps the button from going down, so a drag does not also
            // trigger its command. A press without Alt takes the normal path.
            if (button && mouse->button() == Qt::LeftButton &&
                (mouse->modifiers() & Qt::AltModifier)) {
                m_dragButton = button;
                m_dragStart = mouse->globalPosition().toPoint();
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (button && m_dragButton == button) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // The horizontal and vertical distances are added: with a start distance of 10,
                // moving 6 right and 4 down is enough.
                if ((mouse->globalPosition().toPoint() - m_dragStart).manhattanLength() >=
                    QApplication::startDragDistance()) {
                    // Cleared first, because the drag runs its own event loop and a further move
                    // event must not start a second one.
                    m_dragButton = nullptr;
                    StartButtonDrag(qobject_cast<QToolBar*>(button->parentWidget()),
                                    button->defaultAction());
                }
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // The button never saw the press, so it does not get the matching release either.
            if (button && m_dragButton == button) {
                m_dragButton = nullptr;
                return true;
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (bar) {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                // Both events must be accepted for Qt to deliver a drop here. Data of other
                // formats falls through to the base class.
                if (drag->mimeData()->hasFormat(QLatin1String(kButtonMime))) {
                    drag->setDropAction(Qt::MoveAction);
                    drag->accept();
                    return true;
                }
            }
            break;
        case QEvent::Drop:
            if (bar && DropButton(bar, static_cast<QDropEvent*>(event))) return true;
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::StartButtonDrag(QToolBar* source, QAction* action) {
    if (!source || !action) return;
    const int index = static_cast<int>(source->actions().indexOf(action));
    if (index < 0) return;
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kButtonMime), QByteArray::number(action->data().toInt()));
    // The index and the bar travel as object properties, not as MIME data. DropButton reads a
    // missing bar as null and then only inserts.
    mime->setProperty("sourceIndex", index);
    mime->setProperty("sourceBar", QVariant::fromValue(static_cast<QObject*>(source)));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    if (QWidget* w = source->widgetForAction(action)) drag->setPixmap(w->grab());
    // exec() returns only when the drag ends, and the bar may be deleted in the meantime.
    const QPointer<QToolBar> guard(source);
    if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction && guard) {
        // Dropped away from every toolbar: the button is removed.
        std::vector<int> ids = ToolbarButtons(guard);
        if (index < static_cast<int>(ids.size())) ids.erase(ids.begin() + index);
        // Deferred because the dragged button's own mouse event is still being handled further up
        // the stack, and the rebuild discards that button. If the bar is gone by then,
        // SetToolbarButtons gets null and returns.
        QTimer::singleShot(0, this, [this, guard, ids] { SetToolbarButtons(guard, ids); });
    }
}

bool CMainFrame::DropButton(QToolBar* target, QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (!mime->hasFormat(QLatin1String(kButtonMime))) return false;
    const int id = mime->data(QLatin1String(kButtonMime)).toInt();
    auto* source = qobject_cast<QToolBar*>(mime->property("sourceBar").value<QObject*>());
    const int sourceIndex = mime->property("sourceIndex").toInt();

    // Insert before the first button whose middle lies beyond the drop point.
    const QPoint at = event->position().toPoint();
    const QList<QAction*> actions = target->actions();
    // Stays at the end when the drop lies past all the middles. With middles at 12, 36 and 60, a
    // drop at x = 40 gives 2.
    int insertAt = static_cast<int>(actions.size());
    for (int i = 0; i < actions.size(); ++i) {
        const QWidget* w = target->widgetForAction(actions[i]);
        // An action without a widget is passed over but keeps its place in the count, so i still
        // matches the id list.
        if (!w) continue;
        const QPoint middle = w->geometry().center();
        const bool beyond =
            target->orientation() == Qt::Horizontal ? at.x() < middle.x() : at.y() < middle.y();
        if (beyond) {
            insertAt = i;
            break;
        }
    }
    std::vector<int> targetIds = ToolbarButtons(target);
    std::vector<int> sourceIds = ToolbarButtons(source);
    if (source == target) {
        if (sourceIndex < 0 || sourceIndex >= static_cast<int>(targetIds.size())) return false;
        // Removing the button shifts later positions down by one. Moving A from 0 to 2 in {A, B,
        // C} gives position 1, and the result is {B, A, C}.
        if (sourceIndex < insertAt) --insertAt;
        targetIds.erase(targetIds.begin() + sourceIndex);
    } else if (source && sourceIndex >= 0 && sourceIndex < static_cast<int>(sourceIds.size())) {
        sourceIds.erase(sourceIds.begin() + sourceIndex);
    }
    targetIds.insert(targetIds.begin() + std::clamp(insertAt, 0, int(targetIds.size())), id);
    const QPointer<QToolBar> targetGuard(target), sourceGuard(source);
    // The drop arrives while StartButtonDrag is still inside exec(), so the bars are rebuilt after
    // it has returned. Within one bar only targetIds is applied, because sourceIds still holds the
    // old order.
    QTimer::singleShot(0, this, [=, this] {
        if (sourceGuard && sourceGuard != targetGuard) SetToolbarButtons(sourceGuard, sourceIds);
        if (targetGuard) SetToolbarButtons(targetGuard, targetIds);
    });
    // Makes exec() return MoveAction, which tells StartButtonDrag that the button has found a
    // place and must not be removed.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return true;
}

}  // namespace tavrix
