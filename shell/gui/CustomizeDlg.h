// CCustomizeDlg: the modeless "Customize" dialog. Pick a toolbar, then add commands to it,
// remove, reorder or separate its buttons; create user toolbars (at most 10), rename or delete
// them, or reset the Standard toolbar to its shipped buttons.
#pragma once

#include <QDialog>

class CMainFrame;
class QComboBox;
class QListWidget;
class QPushButton;
class QToolBar;

class CCustomizeDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CCustomizeDlg(CMainFrame& frame, QWidget* parent = nullptr);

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

    CMainFrame& m_frame;
    QComboBox* m_toolbarCombo = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_renameButton = nullptr;
};
