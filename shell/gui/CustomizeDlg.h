// CCustomizeDlg: the modeless "Customize" dialog. Pick a toolbar, then add commands to it,
// remove, reorder or separate its buttons; create user toolbars (at most 10), rename or delete
// them, or reset the Standard toolbar to its shipped buttons.
#pragma once

#include <QDialog>
#include <vector>

class QAction;
class QComboBox;
class QListWidget;
class QPushButton;
class QToolBar;

namespace tavrix {

// The toolbars the dialog edits and the commands it offers, as the main frame keeps them.
class CToolbarHost {
  public:
    // The command with id, or null.
    virtual QAction* Command(int id) const = 0;
    // The commands offered for buttons, in menu order.
    virtual std::vector<int> CustomizableCommands() const = 0;
    virtual QToolBar* StandardToolbar() const = 0;
    // Every toolbar, the Standard one first; the user toolbars in id order.
    virtual std::vector<QToolBar*> Toolbars() const = 0;
    virtual std::vector<QToolBar*> UserToolbars() const = 0;
    // The buttons of bar as command ids, separators as 0, and their replacement.
    virtual std::vector<int> ToolbarButtons(const QToolBar* bar) const = 0;
    virtual void SetToolbarButtons(QToolBar* bar, const std::vector<int>& ids) = 0;
    // The Standard toolbar's buttons as shipped.
    virtual std::vector<int> ShippedStandardButtons() const = 0;
    // A new user toolbar, or null when all ten exist.
    virtual QToolBar* OnToolbarCreateNew(const QString& name) = 0;
    // False for the Standard toolbar or an unknown bar.
    virtual bool DeleteUserToolbar(QToolBar* bar) = 0;

  protected:
    ~CToolbarHost() = default;
};

class CCustomizeDlg : public QDialog {
    Q_OBJECT
  public:
    CCustomizeDlg(CToolbarHost& frame, QWidget* parent);

    // The toolbar being edited.
    QToolBar* CurrentToolbar() const;
    void SelectToolbar(QToolBar* bar);

    // The dialog's actions, also reachable from tests.
    void AddSelectedCommand();  // inserts the selected command after the selected button
    void RemoveSelectedButton();
    void AddSeparator();
    void MoveSelectedButton(int step);
    QToolBar* NewToolbar(const QString& name);  // null when 10 user toolbars exist
    void DeleteCurrentToolbar();                // user toolbars only
    void ResetCurrentToolbar();                 // Standard: the shipped buttons; user: empty

    QListWidget* m_commandList = nullptr;
    QListWidget* m_buttonList = nullptr;

  private:
    void FillToolbars(QToolBar* select);
    void FillButtons();
    void UpdateButtons();
    void Apply(const std::vector<int>& ids, int selectRow);

    CToolbarHost& m_frame;
    QComboBox* m_toolbarCombo = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_renameButton = nullptr;
};

}  // namespace tavrix
