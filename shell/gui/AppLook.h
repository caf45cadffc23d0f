// The application looks 205 .. 219. Qt has only the "Windows" and "Fusion" styles, so each
// look is one of them with a palette of its own and a style sheet for the bars, menus, panes
// and tabs; 211 .. 214 repeat the last chosen Office 2007 colour style.
#pragma once

#include <QString>
#include <vector>

namespace tavrix {

inline constexpr unsigned kLookWindows2000 = 205;
inline constexpr unsigned kLookOfficeXP = 206;
inline constexpr unsigned kLookWindowsXP = 207;
inline constexpr unsigned kLookOffice2003 = 208;
inline constexpr unsigned kLookVS2005 = 209;
inline constexpr unsigned kLookVS2008 = 210;
inline constexpr unsigned kLookOffice2007Blue = 215;
inline constexpr unsigned kLookOffice2007Black = 216;
inline constexpr unsigned kLookOffice2007Silver = 217;
inline constexpr unsigned kLookOffice2007Aqua = 218;
inline constexpr unsigned kLookWindows7 = 219;
inline constexpr unsigned kDefaultLook = kLookWindows7;

// One item of the Application Look menu.
struct SLookMenuItem {
    unsigned id;
    const char* text;  // menu text with its & mnemonic
    bool office2007;   // in the "Office 200&7" submenu
};

// The menu items in menu order (219 and 211 .. 214 have none).
const std::vector<SLookMenuItem>& LookMenuItems();

// True for the ids 205 .. 219.
bool IsLookId(unsigned id);

// Installs look id on the application (style, palette, style sheet) and remembers the
// Office 2007 colour of 215 .. 218. Returns false, changing nothing, for an id outside
// 205 .. 219. Needs a QApplication.
bool ApplyApplicationLook(unsigned id);

// The Qt style name ApplyApplicationLook installed last ("Windows" or "Fusion"); empty before.
QString InstalledLookStyle();

// The Qt style name the look id uses ("Windows" or "Fusion"); empty outside 205 .. 219.
QString LookStyleName(unsigned id);

}  // namespace tavrix
