// The command identifiers and the texts of the desktop program's menus, toolbar, status bar
// and panes. The numbers are the program's command ids; they also name the buttons stored with
// a customised toolbar.
#pragma once

namespace tavrix::cmd {

inline constexpr int kSeparator = 0;  // a toolbar separator in a stored button list

inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintDirect = 57608;  // Quick Print
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kFileMruFirst = 57616;  // the recent files are 57616 .. 57619
inline constexpr int kRecentFileCount = 4;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditUndo = 57643;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kNextPane = 57680;
inline constexpr int kPrevPane = 57681;

inline constexpr int kReadDigits = 32771;
inline constexpr int kReadCharacters = 32774;
// The reading settings (Process > Threshold, View > Digits) and the exports of File.
inline constexpr int kThresholdFixed = 32800;
inline constexpr int kThresholdOtsu = 32801;
inline constexpr int kThresholdSauvola = 32802;
inline constexpr int kDigitsArabic = 32803;
inline constexpr int kDigitsPersian = 32804;
inline constexpr int kDigitsAscii = 32805;
inline constexpr int kExportResults = 32806;
inline constexpr int kExportAnnotated = 32807;
inline constexpr int kThresholdAuto = 32808;
// View > Next Page / Previous Page: the pages of a multi-page file or a PDF.
inline constexpr int kPageNext = 32810;
inline constexpr int kPagePrevious = 32811;

inline constexpr int kViewCustomize = 126;
inline constexpr int kViewToolbars = 59392;  // where the list of bars and panes goes
inline constexpr int kViewStatusBar = 59393;

inline constexpr int kIndicatorCaps = 59137;
inline constexpr int kIndicatorNum = 59138;
inline constexpr int kIndicatorScroll = 59139;

inline constexpr int kFirstUserToolbar = 59432;  // user toolbars 59432 .. 59441
inline constexpr int kUserToolbarCount = 10;

inline constexpr int kOutputPane = 149;

}  // namespace tavrix::cmd

namespace tavrix::text {

inline constexpr const char* kAppTitle = "Tavrix";
inline constexpr const char* kReady = "Ready";
inline constexpr const char* kToolbarName = "Standard";
inline constexpr const char* kCustomize = "Customize...";
inline constexpr const char* kContextMenuName = "Edit";
inline constexpr const char* kOutputCaption = "Output";
inline constexpr const char* kResultsTab = "Results";
inline constexpr const char* kUntitled = "Untitled";

// Status-bar prompt and tooltip of the read commands, separated by a line feed.
inline constexpr const char* kReadDigitsPrompt =
    "برای شناسایی ارقام موجود در سند جاری کلیک کنید\nخواندن ارقام";
inline constexpr const char* kReadCharactersPrompt =
    "برای شناسایی حـروف موجود در سند جاری کلیک کنید\nخواندن حــروف";

inline constexpr const char* kStartLines[3] = {
    "Recognition Result is being displayed here.",
    "To start, open an image and press Process/Read.",
    "برای شروع، یکی از تصویرهای همراه برنامه را باز کرده و برای خواندن ارقام یا حروف، دکمه "
    "مناسب را بزنید",
};

inline constexpr const char* kAboutTitle = "About Tavrix";
inline constexpr const char* kAboutVersion = "Tavrix, Version 2.0";
inline constexpr const char* kAboutContact1 = "The Tavrix team";
inline constexpr const char* kAboutContact2 = "tavrix@example.org";

// Settings store: QSettings(kSettingsOrganisation, kSettingsApplication).
inline constexpr const char* kSettingsOrganisation = "Local AppWizard-Generated Applications";
inline constexpr const char* kSettingsApplication = "Tavrix";
inline constexpr const char* kLookKey = "ApplicationLook";

}  // namespace tavrix::text
