// The About box. Dialog units are turned into pixels from the dialog font: a horizontal unit is
// a quarter of the mean character width, a vertical unit an eighth of the line height.
#include "shell/gui/AboutDlg.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

#include "shell/gui/Commands.h"
#include "shell/gui/DocumentPainter.h"

namespace tavrix {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    InstallFontSubstitutions();
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QString::fromUtf8(text::kAboutTitle));
    setFont(QFont(QStringLiteral("MS Shell Dlg"), 8));

    const QFontMetricsF metrics(font());
    const double unitX = metrics.horizontalAdvance(QStringLiteral(
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                         52.0 / 4.0;
    const double unitY = metrics.height() / 8.0;
    auto rect = [&](int x, int y, int w, int h) {
        return QRect(qRound(x * unitX), qRound(y * unitY), qRound(w * unitX), qRound(h * unitY));
    };
    setFixedSize(rect(0, 0, 221, 137).size());

    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":/res/tavrix_32.png")));
    icon->move(rect(14, 14, 0, 0).topLeft());

    const char* const lines[] = {text::kAboutVersion, text::kAboutContact1, text::kAboutContact2};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf8(lines[i]), this);
        label->setObjectName(i == 0 ? QStringLiteral("VersionText") : QStringLiteral("Contact"));
        label->setTextFormat(Qt::PlainText);  // no prefix processing
        label->setGeometry(rect(41, 14 + 12 * i, 170, 8));
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(rect(164, 116, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tavrix
