// The looks as data: a style, the palette's face, text and selection colours, and the colours
// of the bars, menus, pane captions and tabs, from which one style sheet per look is written.
#include "shell/gui/AppLook.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QVariant>

namespace tavrix {
namespace {

// Turns a look id into a row of one constant table and installs that row on the application as a
// Qt style, a palette and a style sheet, in that order. Ids 211 .. 214 own no row and are
// redirected to the stored Office 2007 colour. What must last between calls is kept in properties
// of the application object. A new look needs a row, a place in the id range and, to be offered, a
// menu item.
struct SLook {
    unsigned id;
    const char* style;
    const char* face;       // window and button face
    const char* text;       // text on the face
    const char* highlight;  // selection in lists and menus
    const char* highlightText;
    // The tabs share this pair: barTop fills an unselected tab, and barBottom draws its border as
    // well as the toolbar's.
    const char* barTop;  // toolbar gradient
    const char* barBottom;
    const char* menuBar;  // menu bar and status bar
    const char* barText;
    const char* hover;  // a button or menu item under the mouse
    // Also the fill of a pressed tool button.
    const char* hoverBorder;
    const char* paneTitle;  // dock caption and selected tab
    const char* paneTitleText;
    bool sheet;  // false: the style's own drawing only
};

// clang-format off
const SLook kLooks[] = {
    {205, "Windows", "#D4D0C8", "#000000", "#0A246A", "#FFFFFF", "#D4D0C8", "#D4D0C8", "#D4D0C8", "#000000", "#D4D0C8", "#FFFFFF", "#0A246A", "#FFFFFF", false},
    {206, "Windows", "#F0EFE9", "#000000", "#C1D2EE", "#000000", "#F7F6F1", "#E6E3D7", "#EFEDE4", "#000000", "#C1D2EE", "#316AC5", "#D6D3CE", "#000000", true},
    {207, "Fusion",  "#ECE9D8", "#000000", "#316AC5", "#FFFFFF", "#FEFEFD", "#D8D2BD", "#ECE9D8", "#000000", "#F4F3EE", "#CEC6A5", "#3D6EE0", "#FFFFFF", true},
    {208, "Fusion",  "#C3DAF9", "#000000", "#FFEEC2", "#000000", "#E3EFFF", "#7BA2E7", "#9EBEF5", "#000000", "#FFEEC2", "#000080", "#5C86D6", "#FFFFFF", true},
    {209, "Fusion",  "#EEEDE5", "#000000", "#316AC5", "#FFFFFF", "#FAF9F5", "#C4C1B0", "#F5F4EE", "#000000", "#C1D2EE", "#316AC5", "#9C9A8C", "#FFFFFF", true},
    {210, "Fusion",  "#E9ECFA", "#000000", "#3399FF", "#FFFFFF", "#FAFAFD", "#C4CBDB", "#D9DDEE", "#000000", "#FFE7A2", "#E5C365", "#4D6082", "#FFFFFF", true},
    {215, "Fusion",  "#BFDBFF", "#15428B", "#FFE69A", "#15428B", "#E3EFFF", "#AFD2FF", "#A5C3EE", "#15428B", "#FFE69A", "#DBCE99", "#7EA6DD", "#FFFFFF", true},
    {216, "Fusion",  "#535353", "#FFFFFF", "#F8C05C", "#000000", "#747474", "#3C3C3C", "#2F2F2F", "#FFFFFF", "#FFC76C", "#FFBD69", "#1E1E1E", "#FFFFFF", true},
    {217, "Fusion",  "#D0D4DD", "#4C535C", "#FFE69A", "#4C535C", "#F3F4F8", "#C2C7D1", "#DFE3EB", "#4C535C", "#FFE69A", "#DBCE99", "#9AA3B4", "#FFFFFF", true},
    {218, "Fusion",  "#C2D5E6", "#1E395B", "#9DC3E6", "#1E395B", "#E8F1F8", "#A7C1D9", "#D3E3F0", "#1E395B", "#FFE69A", "#DBCE99", "#6F97BD", "#FFFFFF", true},
    {219, "Fusion",  "#F0F0F0", "#000000", "#3399FF", "#FFFFFF", "#FFFFFF", "#DCE6F4", "#F5F6F7", "#000000", "#DCEBFC", "#7DA2CE", "#D5DFEC", "#000000", true},
};
// clang-format on

// What the look keeps besides Qt's style, palette and style sheet, as properties of the
// application object that holds them all: the Office 2007 colour style that 211 .. 214
// repeat (the last of 215 .. 218 chosen), and the style installed last (the application's
// style() is a style-sheet wrapper around it).
constexpr const char* kOffice2007Property = "tavrixOffice2007Style";
constexpr const char* kStyleProperty = "tavrixLookStyle";

// Without an application object the result is an invalid QVariant, which the callers take as
// nothing stored.
QVariant LookProperty(const char* name) {
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(name) : QVariant();
}

// Replaces 211 .. 214 by the stored colour id, then searches kLooks. Once 217 was applied, 212
// gives the row of 217; before that choice it gives 215. The result points into the constant
// table, and is null for an id without a row.
const SLook* FindLook(unsigned id) {
    if (id >= 211 && id <= 214) {
        const QVariant office2007 = LookProperty(kOffice2007Property);
        id = office2007.isValid() ? office2007.toUInt() : kLookOffice2007Blue;
    }
    for (const SLook& look : kLooks)
        if (look.id == id) return &look;
    return nullptr;
}

QPalette MakePalette(const SLook& look) {
    const QColor face(look.face);
    // The two-colour constructor works out the remaining roles, such as the bevel shades, from the
    // face; the calls below replace those that must differ.
    QPalette palette(face, face);
    palette.setColor(QPalette::WindowText, QColor(look.text));
    palette.setColor(QPalette::ButtonText, QColor(look.text));
    // Entry fields and lists stay black on white in all looks, because look.text is meant for the
    // face: the white text of 216 could not be read here.
    palette.setColor(QPalette::Base, Qt::white);
    // A factor of 110 raises the brightness by a tenth: the grey 83 of #535353 becomes about 91,
    // while #F0F0F0 passes the limit and ends as white.
    palette.setColor(QPalette::AlternateBase, face.lighter(110));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(look.highlight));
    palette.setColor(QPalette::HighlightedText, QColor(look.highlightText));
    return palette;
}

QString MakeStyleSheet(const SLook& look) {
    // Look 205 leaves here; installing the empty sheet also removes that of the look before.
    if (!look.sheet) return {};
    // The arguments fill %1 to %8 by position, so their order must follow the numbers: menuBar is
    // %1, paneTitleText is %8. A repeated number gets the same colour again.
    return QStringLiteral(
               "QMenuBar { background: %1; color: %2; }"
               "QMenuBar::item:selected { background: %3; border: 1px solid %4; color: #000000; }"
               "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %5, "
               "stop:1 %6); border: 1px solid %6; spacing: 2px; padding: 1px; }"
               "QToolButton { border: 1px solid transparent; padding: 1px; }"
               "QToolButton:hover { background: %3; border: 1px solid %4; }"
               "QToolButton:pressed { background: %4; }"
               "QStatusBar { background: %1; color: %2; }"
               "QStatusBar QLabel { color: %2; }"
               "QDockWidget { color: %8; }"
               "QDockWidget::title { background: %7; padding: 3px; }"
               "QTabBar::tab { background: %5; color: #000000; border: 1px solid %6; "
               "padding: 3px 12px; }"
               "QTabBar::tab:selected { background: %7; color: %8; }")
        .arg(QLatin1String(look.menuBar), QLatin1String(look.barText), QLatin1String(look.hover),
             QLatin1String(look.hoverBorder), QLatin1String(look.barTop),
             QLatin1String(look.barBottom), QLatin1String(look.paneTitle),
             QLatin1String(look.paneTitleText));
}

}  // namespace

const std::vector<SLookMenuItem>& LookMenuItems() {
    static const std::vector<SLookMenuItem> items = {
        {kLookWindows2000, "Windows &2000", false},
        {kLookOfficeXP, "Office &XP", false},
        {kLookWindowsXP, "&Windows XP", false},
        {kLookOffice2003, "Office 200&3", false},
        {kLookVS2005, "Visual Studio 200&5", false},
        {kLookVS2008, "Visual Studio 200&8", false},
        {kLookOffice2007Blue, "&Blue Style", true},
        {kLookOffice2007Black, "B&lack Style", true},
        {kLookOffice2007Silver, "&Silver Style", true},
        {kLookOffice2007Aqua, "&Aqua Style", true},
    };
    return items;
}

// The range takes in 211 .. 214 although kLooks has no rows for them, so it relies on the
// redirection in FindLook.
bool IsLookId(unsigned id) {
    return id >= 205 && id <= 219;
}

QString InstalledLookStyle() {
    return LookProperty(kStyleProperty).toString();
}

QString LookStyleName(unsigned id) {
    const SLook* look = IsLookId(id) ? FindLook(id) : nullptr;
    return look ? QString::fromLatin1(look->style) : QString();
}

bool ApplyApplicationLook(unsigned id) {
    if (!IsLookId(id)) return false;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return false;
    // 219 lies outside this range, so choosing it leaves the colour stored for 211 .. 214 as it
    // was.
    if (id >= kLookOffice2007Blue && id <= kLookOffice2007Aqua)
        app->setProperty(kOffice2007Property, id);
    const SLook* look = FindLook(id);
    if (!look) return false;
    const QString styleName = QString::fromLatin1(look->style);
    // Going from 207 to 208 keeps the Fusion style and changes only palette and sheet. The first
    // call finds an empty name and so installs the style.
    if (InstalledLookStyle() != styleName) {
        app->setStyle(QStyleFactory::create(styleName));
        app->setProperty(kStyleProperty, styleName);
    }
    // Set after the style, because a change of style can put the application palette back to its
    // defaults.
    app->setPalette(MakePalette(*look));
    app->setStyleSheet(MakeStyleSheet(*look));
    return true;
}

}  // namespace tavrix
