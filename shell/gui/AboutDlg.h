// CAboutDlg: the About box, "About Tavrix", 221 x 137 dialog units in "MS Shell Dlg" 8 points
// with the application icon, "Tavrix, Version 2.0", the contact lines and a default OK button.
#pragma once

#include <QDialog>

namespace tavrix {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tavrix
