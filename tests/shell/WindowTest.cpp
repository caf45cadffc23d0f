// The real main window, driven through its commands, menus, lists and events: bars and
// menus, command states, the output list after the read commands, the view following the
// selection, looks and recent files across restarts, Save, the model-set error boxes,
// drag and drop, toolbar customisation, printing and the small dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "GuiTestSupport.h"
#include "classifiers/ModelSet.h"
#include "core/Errors.h"
#include "core/MultiPageImage.h"
#include "pipeline/ReadCommands.h"
#include "shell/gui/AboutDlg.h"
#include "shell/gui/AppLook.h"
#include "shell/gui/Commands.h"
#include "shell/gui/CustomizeDlg.h"
#include "shell/gui/MainFrm.h"
#include "shell/gui/OutputWnd.h"
#include "shell/gui/TavrixDoc.h"
#include "shell/gui/TavrixView.h"
#include "tests/support/PageLoad.h"

using namespace tavrix;
using namespace tavrix::test;

namespace {

// Colours the view tests count in grabbed pictures: ink is black, the ink of the selected region
// turns blue, and the view is filled with grey while no page is open.
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kGrey = 0xCCCCCC;
// The product in full is 0.81225, printed with three decimals. Both digit regions of the test page
// are expected to give this same line, so a test tells them apart by position and not by text.
const QString kDigitLine = QStringLiteral("     2) Confidence = 0.812");  // 0.95 * 0.9 * 0.95
const QString kLetterLine = QStringLiteral("     ب) Confidence = 0.812");
const QString kNoiseLine = QStringLiteral("     NOISE");

// Two digits and, between them, a noise speck of 4 pixels.
const std::vector<QRect> kDigitInk = {QRect(30, 40, 20, 30), QRect(100, 50, 2, 2),
                                      QRect(150, 40, 15, 25)};
// A letter with two dots above it (one region after merging), a second letter and 9 pixels of
// noise.
const std::vector<QRect> kLetterInk = {QRect(40, 60, 30, 8), QRect(48, 45, 4, 4),
                                       QRect(58, 45, 4, 4), QRect(150, 60, 10, 30),
                                       QRect(220, 120, 3, 3)};

// Fixture that gives a test its own temporary folder, cleared settings, a digit and a letter model
// set and two page pictures. The program is not started here, because tests differ in the image
// and model folder they start with; a test calls Start itself. Stop followed by Start is a
// restart: the settings are cleared in SetUp and not in Start, so what the first run stored is
// there for the second.
class WindowTest : public ::testing::Test {
  protected:
    // The settings are cleared before anything starts, since looks, recent files and toolbars are
    // stored there and would leak from one test into the next. A failed assertion here makes
    // GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ClearSettings();
        m_models = m_dir.filePath(QStringLiteral("models"));
        ASSERT_TRUE(QDir().mkpath(m_models));
        ASSERT_TRUE(WriteDigitSet(m_models));
        ASSERT_TRUE(WriteLetterSet(m_models));
        m_digits = m_dir.filePath(QStringLiteral("digits.png"));
        m_letters = m_dir.filePath(QStringLiteral("letters.png"));
        ASSERT_TRUE(WritePage(m_digits, 300, 200, kDigitInk));
        ASSERT_TRUE(WritePage(m_letters, 300, 200, kLetterInk));
    }
    void TearDown() override { Stop(); }

    // An empty models argument means the fixture's own folder with both sets, and an empty image
    // starts without a page. The events posted during the start are processed before returning, so
    // that a test sees the window after its first layout.
    void Start(const QString& image = {}, const QString& models = {}) {
        m_app = StartApp(models.isEmpty() ? m_models : models, image);
        ASSERT_TRUE(m_app.started);
        QCoreApplication::processEvents();
    }
    // ExitInstance runs before the handle is replaced, so the settings are written while the
    // window still exists. The null check lets TearDown call this again after a test that has
    // already stopped its program, or after a SetUp that failed before any start.
    void Stop() {
        if (m_app.app) m_app.app->ExitInstance();
        m_app = SStartedApp();
    }

    // The accessors go through m_app at each call, so after a restart they reach the new window.
    // They need a running program: between Stop and the next Start there is nothing for them to
    // follow.
    CMainFrame* Frame() const { return m_app.app->MainFrame(); }
    CTavrixDoc* Doc() const { return m_app.app->Document(); }
    CTavrixView* View() const { return Frame()->View(); }
    COutputList* List() const { return Frame()->OutputWnd()->m_wndOutputList; }
    QAction* Command(int id) const { return Frame()->Command(id); }
    QStringList Lines() const {
        QStringList lines;
        for (int i = 0; i < List()->count(); ++i) lines << List()->item(i)->text();
        return lines;
    }
    // Pending events are processed first, so that a selection or scroll made just before is in the
    // picture. The viewport is grabbed without frame and scroll bars; with the scroll bars at
    // zero, a region's page coordinates can therefore be used directly as picture coordinates.
    QImage GrabView() const {
        QCoreApplication::processEvents();
        return View()->viewport()->grab().toImage();
    }
    // Finds a region by its number of ink pixels, so that tests need not assume the order in which
    // regions are found. The sizes on the test pages differ for this reason: 2 x 2 = 4 is the
    // noise speck and 20 x 30 = 600 the first digit. The result is -1 when nothing matches, so
    // callers check it before using it as an index.
    int IndexOfRegion(int pixels) const {
        for (int k = 0; k < Doc()->m_vRegions.size(); ++k)
            if (Doc()->m_vRegions[k].pixels == pixels) return k;
        return -1;
    }
    // The title must match exactly, ampersand included, as in "&File". The one title without a
    // mnemonic is "Process". An unknown title gives a null pointer.
    QMenu* TopMenu(const QString& title) const {
        for (QAction* a : Frame()->menuBar()->actions())
            if (a->text() == title) return a->menu();
        return nullptr;
    }

    // Declared before m_app and therefore destroyed after it, so the folder with the models and
    // pages outlives the program that uses them.
    QTemporaryDir m_dir;
    QString m_models, m_digits, m_letters;
    SStartedApp m_app;
};

QRect Box(const SRegion& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

// With no page open the list holds the three starting lines, none of them selected, and the scroll
// area has its default size of 800 x 800.
TEST_F(WindowTest, StartStateShowsTheThreeStartingLinesAndAGreyView) {
    Start();
    ASSERT_EQ(List()->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List()->item(i)->text(), QString::fromUtf8(text::kStartLines[i]));
    EXPECT_EQ(List()->GetCurSel(), -1);
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Untitled - Tavrix"));
    const QImage view = GrabView();
    // The count equals the area of the rectangle, so a single pixel of another colour fails the
    // check. The lowest 31 rows are left out of it.
    EXPECT_EQ(CountColour(view, QRect(0, 0, view.width(), view.height() - 31), kGrey),
              view.width() * (view.height() - 31));
    EXPECT_EQ(View()->ScrollSizes(), QSize(800, 800));
}

// In the button lists a separator is written as 0, so the five entries are three commands with a 0
// at positions 1 and 3. The loop then looks at the real widgets, because a command can be in the
// list and still have no visible button or an empty icon.
TEST_F(WindowTest, StandardToolbarHoldsThreeButtonsAndTwoSeparators) {
    Start();
    QToolBar* bar = Frame()->StandardToolbar();
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Standard"));
    EXPECT_EQ(bar->iconSize(), QSize(24, 24));
    const std::vector<int> expected = {cmd::kFileOpen, 0, cmd::kReadDigits, 0,
                                       cmd::kReadCharacters};
    EXPECT_EQ(Frame()->ToolbarButtons(bar), expected);
    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), 5);
    int buttons = 0;
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_FALSE(a->icon().isNull());
        EXPECT_FALSE(a->icon().pixmap(24, 24).isNull());
        ++buttons;
    }
    EXPECT_EQ(buttons, 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[3]->isSeparator());

    // Tooltips and status-bar prompts of the read commands.
    const struct {
        int id;
        const char* tip;
        const char* prompt;
    } prompts[] = {
        {cmd::kReadDigits, "خواندن ارقام", "برای شناسایی ارقام موجود در سند جاری کلیک کنید"},
        {cmd::kReadCharacters, "خواندن حــروف", "برای شناسایی حـروف موجود در سند جاری کلیک کنید"},
    };
    for (const auto& p : prompts) {
        QAction* a = Command(p.id);
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(p.tip));
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(p.prompt));
        a->showStatusText();  // what hovering the button or the menu item does
        EXPECT_EQ(Frame()->statusBar()->currentMessage(), QString::fromUtf8(p.prompt));
    }
}

TEST_F(WindowTest, MenusAndAcceleratorsAreThoseOfTheProgram) {
    Start();
    QStringList titles;
    for (QAction* a : Frame()->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "Process", "&View", "&Help"}));

    // Separators are written as "-" here, since their own text is empty. The Process menu below is
    // read without this step, which is why its separator appears there as "".
    QStringList file;
    for (QAction* a : TopMenu("&File")->actions()) file << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(file, (QStringList{"&Open...\tCtrl+O", "Export &Results...",
                                 "Export &Annotated Page...", "-", "Recent File", "-", "E&xit"}));
    // Entry 4 is the "Recent File" placeholder. It is disabled because the settings were cleared
    // and no file has been opened yet.
    EXPECT_FALSE(TopMenu("&File")->actions()[4]->isEnabled());
    EXPECT_EQ(TopMenu("&Edit")->actions()[0]->text(), QStringLiteral("&Copy\tCtrl+C"));

    QStringList process;
    for (QAction* a : TopMenu("Process")->actions()) process << a->text();
    EXPECT_EQ(process, (QStringList{"Read &Digits", "Read &Characters", "", "&Threshold"}));

    QStringList view;
    for (QAction* a : TopMenu("&View")->actions()) view << a->text();
    EXPECT_EQ(view, (QStringList{"&Toolbars and Docking Windows", "&Status Bar",
                                 "&Application Look", "&Digits", "&Next Page\tPage Down",
                                 "&Previous Page\tPage Up"}));
    // Entry 2 of the View menu is the look submenu. Its items and those of the nested Office 2007
    // menu go into one flat list, the nested ones marked with "> ", so that one comparison covers
    // both levels and their order.
    QMenu* looks = TopMenu("&View")->actions()[2]->menu();
    QStringList lookTexts;
    for (QAction* a : looks->actions()) {
        lookTexts << a->text();
        if (a->menu())
            for (QAction* b : a->menu()->actions()) lookTexts << "> " + b->text();
    }
    EXPECT_EQ(lookTexts,
              (QStringList{"Windows &2000", "Office &XP", "&Windows XP", "Office 200&3",
                           "Visual Studio 200&5", "Visual Studio 200&8", "Office 200&7",
                           "> &Blue Style", "> B&lack Style", "> &Silver Style", "> &Aqua Style"}));
    EXPECT_EQ(TopMenu("&Help")->actions()[0]->text(), QStringLiteral("&About Tavrix..."));

    // The whole key list of a command is compared, so the order matters too: Ctrl+Z comes before
    // Alt+Backspace. Commands such as New, which has no entry in the File menu checked above, must
    // still exist for their keys to work.
    const struct {
        int id;
        QList<QKeySequence> keys;
    } accelerators[] = {
        {cmd::kFileNew, {QKeySequence("Ctrl+N")}},
        {cmd::kFileOpen, {QKeySequence("Ctrl+O")}},
        {cmd::kFileSave, {QKeySequence("Ctrl+S")}},
        {cmd::kFilePrint, {QKeySequence("Ctrl+P")}},
        {cmd::kEditUndo, {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}},
        {cmd::kEditCut, {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}},
        {cmd::kEditCopy, {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}},
        {cmd::kEditPaste, {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}},
        {cmd::kNextPane, {QKeySequence("F6")}},
        {cmd::kPrevPane, {QKeySequence("Shift+F6")}},
        {cmd::kPageNext, {QKeySequence("PgDown")}},
        {cmd::kPagePrevious, {QKeySequence("PgUp")}},
    };
    for (const auto& a : accelerators) {
        ASSERT_NE(Command(a.id), nullptr) << a.id;
        EXPECT_EQ(Command(a.id)->shortcuts(), a.keys) << a.id;
    }
    for (int id : {cmd::kEditUndo, cmd::kEditCut, cmd::kEditPaste})
        EXPECT_FALSE(Command(id)->isEnabled()) << id;
    EXPECT_TRUE(Command(cmd::kEditCopy)->isEnabled());  // copies the selected result line

    // The bars-and-panes list, filled when the submenu opens.
    QMenu* panes = TopMenu("&View")->actions()[0]->menu();
    // The signal is emitted by hand, which fills the list without opening a popup that would have
    // to be closed again.
    emit panes->aboutToShow();
    QStringList paneTexts;
    for (QAction* a : panes->actions()) paneTexts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(paneTexts, (QStringList{"Standard", "Output", "-", "Customize..."}));
}

TEST_F(WindowTest, ReadCommandsAreEnabledOnlyWithAValidImage) {
    Start();
    auto readEnabled = [this] {
        return Command(cmd::kReadDigits)->isEnabled() && Command(cmd::kReadCharacters)->isEnabled();
    };
    // Written out separately and not as the negation of readEnabled: that negation would also be
    // true if just one of the two commands were disabled.
    auto readDisabled = [this] {
        return !Command(cmd::kReadDigits)->isEnabled() &&
               !Command(cmd::kReadCharacters)->isEnabled();
    };
    EXPECT_TRUE(readDisabled());
    EXPECT_FALSE(
        Frame()->StandardToolbar()->widgetForAction(Command(cmd::kReadDigits))->isEnabled());
    Command(cmd::kReadDigits)->trigger();  // does nothing
    EXPECT_EQ(List()->count(), 3);

    ASSERT_TRUE(m_app.app->OpenDocumentFile(m_digits));
    EXPECT_TRUE(readEnabled());
    // The three starting lines are gone: opening a document empties the list even before anything
    // is read.
    EXPECT_EQ(List()->count(), 0);
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("digits.png - Tavrix"));

    // A file that is not an image: opened, but no page; the list is cleared again.
    const QString notImage = m_dir.filePath(QStringLiteral("notes.txt"));
    QFile f(notImage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    // Reading first puts lines into the list. Without them the count of 0 after the next open
    // would prove nothing about clearing.
    Command(cmd::kReadDigits)->trigger();
    ASSERT_GT(List()->count(), 0);
    ASSERT_TRUE(m_app.app->OpenDocumentFile(notImage));
    EXPECT_TRUE(readDisabled());
    EXPECT_EQ(List()->count(), 0);
    EXPECT_EQ(Doc()->m_vRegions.size(), 0);
    EXPECT_FALSE(Command(cmd::kFileSave)->isEnabled());

    // A file that cannot be opened at all: one file error, nothing else changes.
    ASSERT_TRUE(m_app.app->OpenDocumentFile(m_digits));
    // The catcher has to exist before the call that shows the box, since it records the boxes that
    // appear while it is alive.
    CModalCatcher catcher;
    EXPECT_FALSE(m_app.app->OpenDocumentFile(m_dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_EQ(catcher.boxes.size(), 1u);
    EXPECT_TRUE(readEnabled());
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("digits.png - Tavrix"));
}

// The pages of a multi-page file: the title names the page shown, View > Next Page and
// Previous Page step through them, each at its own end disabled.
TEST_F(WindowTest, TheViewMenuStepsThroughThePagesOfAFile) {
    // The letters page goes first and the digits page second, so the two pages differ in content
    // and the pixel comparison can tell which one is shown.
    Start();
    const QString tiff = m_dir.filePath(QStringLiteral("two.tif"));
    ASSERT_NO_THROW(WriteMultiPageTiff({m_letters.toStdString(), m_digits.toStdString()},
                                       tiff.toStdString()));
    ASSERT_TRUE(m_app.app->OpenDocumentFile(tiff));
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("two.tif (page 1 of 2) - Tavrix"));
    // The page shown is the picture of that page, pixel for pixel.
    const auto shows = [this](const QString& path) {
        CPageImage picture;
        EXPECT_EQ(tavrix::test::LoadError(picture, path.toStdString()), "");
        const CPageImage& shown = Doc()->m_image;
        // The sizes are compared first, so the loops below stay inside both pictures. A difference
        // in size or in one pixel is reported as false, and the caller decides whether that is a
        // failure.
        if (shown.GetWidth() != picture.GetWidth() || shown.GetHeight() != picture.GetHeight())
            return false;
        for (std::uint32_t y = 0; y < shown.GetHeight(); ++y)
            for (std::uint32_t x = 0; x < shown.GetWidth(); ++x)
                if (shown.GetPixelColor(x, y) != picture.GetPixelColor(x, y)) return false;
        return true;
    };
    EXPECT_TRUE(shows(m_letters));
    EXPECT_FALSE(Command(cmd::kPagePrevious)->isEnabled());
    ASSERT_TRUE(Command(cmd::kPageNext)->isEnabled());
    // Fills the list on page 1, so that the empty list after the step to page 2 shows that the old
    // results were dropped.
    Command(cmd::kReadDigits)->trigger();
    Command(cmd::kPageNext)->trigger();
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("two.tif (page 2 of 2) - Tavrix"));
    EXPECT_TRUE(shows(m_digits));
    EXPECT_EQ(List()->count(), 0);  // the last page's results are gone
    EXPECT_FALSE(Command(cmd::kPageNext)->isEnabled());
    Command(cmd::kPagePrevious)->trigger();
    EXPECT_TRUE(shows(m_letters));
    // A picture of one page: no page in the title, no step.
    ASSERT_TRUE(m_app.app->OpenDocumentFile(m_digits));
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("digits.png - Tavrix"));
    EXPECT_FALSE(Command(cmd::kPageNext)->isEnabled());
}

// Line k of the output list belongs to region k of the document. The selection tests depend on
// this pairing, since they use one index for both.
TEST_F(WindowTest, ReadDigitsWritesOneLinePerRegionInRegionOrder) {
    Start(m_digits);
    Command(cmd::kReadDigits)->trigger();
    const CVector<SRegion>& regions = Doc()->m_vRegions;
    ASSERT_EQ(regions.size(), 3);
    ASSERT_EQ(List()->count(), 3);
    // The speck is looked up because its position among the three regions is not fixed by the
    // test. The two other regions must both give the digit line.
    const int noise = IndexOfRegion(4);
    ASSERT_GE(noise, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(List()->item(k)->text(), k == noise ? kNoiseLine : kDigitLine) << k;

    // Running it again appends a second block for the same regions.
    Command(cmd::kReadDigits)->trigger();
    ASSERT_EQ(List()->count(), 6);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(List()->item(3 + k)->text(), List()->item(k)->text());

    // The view: red labels under the two digits, none under the noise.
    const QImage view = GrabView();
    for (int k = 0; k < 3; ++k) {
        const SRegion& r = regions[k];
        // Looks for a label in a box of 30 x 26 pixels that starts at the middle of the region's
        // lower edge. For the digit at (30, 40) with size 20 x 30 that is the box from (40, 70).
        // More than 10 red pixels are asked for instead of an exact count, which would depend on
        // how the font is drawn.
        const int red = CountRed(view, QRect(r.x + r.width / 2, r.y + r.height, 30, 26));
        if (k == noise)
            EXPECT_EQ(red, 0);
        else
            EXPECT_GT(red, 10) << k;
    }
}

// Five ink rectangles must end as three regions: the bar with its two dots, the second letter and
// the noise.
TEST_F(WindowTest, ReadCharactersMergesTheDotsIntoTheirLetter) {
    Start(m_letters);
    Command(cmd::kReadCharacters)->trigger();
    const CVector<SRegion>& regions = Doc()->m_vRegions;
    ASSERT_EQ(regions.size(), 3);
    // The bar has 30 x 8 = 240 pixels and each dot 4 x 4 = 16, so the merged region has 272. Its
    // box reaches from the top of the dots at y = 45 to the bottom of the bar at 60 + 8 = 68,
    // which gives the height of 23 checked below.
    const int dotted = IndexOfRegion(240 + 16 + 16);
    ASSERT_GE(dotted, 0);
    EXPECT_EQ(Box(regions[dotted]), QRect(40, 45, 30, 23));
    const int noise = IndexOfRegion(9);
    ASSERT_GE(noise, 0);
    ASSERT_EQ(List()->count(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(List()->item(k)->text(), k == noise ? kNoiseLine : kLetterLine) << k;
}

// Covers the path from the list to the view: a new current line makes the region with the same
// index blue on the page and draws it at double size in a panel at the lower right.
TEST_F(WindowTest, SelectingALineMagnifiesItsRegionAndTurnsItBlue) {
    Start(m_digits);
    Command(cmd::kReadDigits)->trigger();
    const int a = IndexOfRegion(600);
    ASSERT_GE(a, 0);
    const SRegion region = Doc()->m_vRegions[a];
    QImage view = GrabView();
    // No blue before the click, so the blue counted afterwards comes from the selection.
    EXPECT_EQ(CountColour(view, view.rect(), kBlue), 0);

    // A click on the line.
    QListWidgetItem* item = List()->item(a);
    // The click goes to the viewport because that is the widget which receives mouse events in an
    // item view, and visualItemRect is given in viewport coordinates.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      List()->visualItemRect(item).center());
    ASSERT_EQ(List()->GetCurSel(), a);
    view = GrabView();
    // The count equals the region's ink, so the whole digit has changed colour and no blue from
    // elsewhere falls into its box.
    EXPECT_EQ(CountColour(view, Box(region), kBlue), region.pixels);
    // For the 20 x 30 digit the panel is 41 x 61 pixels, starting 51 from the right edge and 111
    // from the bottom. This leaves a margin of 10 on the right and 50 below, where the label is
    // drawn. The digit is a solid rectangle, so its enlarged copy must fill the panel with black
    // completely.
    const QRect panel(view.width() - 2 * region.width - 11, view.height() - 2 * region.height - 51,
                      2 * region.width + 1, 2 * region.height + 1);
    EXPECT_EQ(CountColour(view, panel, kBlack), panel.width() * panel.height());
    EXPECT_GT(CountRed(view, QRect(panel.left() + region.width, view.height() - 50, 30, 24)), 10);

    // The arrow keys move the selection and the panel with it.
    const int now = a < 2 ? a + 1 : a - 1;
    QTest::keyClick(List(), a < 2 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(List()->GetCurSel(), now);
    view = GrabView();
    const SRegion& moved = Doc()->m_vRegions[now];
    EXPECT_EQ(CountColour(view, Box(moved), kBlue), moved.pixels);
    EXPECT_EQ(CountColour(view, Box(region), kBlue), 0);
    // The region left behind must be black again, which shows that the blue is applied while
    // drawing a selection and does not stay on the page.
    EXPECT_EQ(CountColour(view, Box(region), kBlack), region.pixels);
}

// Row 2 can be selected while the document has no regions. The view must then stay plain grey,
// with no panel and no access to a region of that index.
TEST_F(WindowTest, StartingLinesSelectNoRegion) {
    Start();
    List()->setCurrentRow(2);
    const QImage view = GrabView();
    EXPECT_EQ(CountColour(view, QRect(0, 0, view.width(), view.height() - 31), kGrey),
              view.width() * (view.height() - 31));
}

// The default look has no entry in the menu, so after a first start none of the look commands is
// checked. The look ids serve as command ids too, which is why Command can be called with them.
TEST_F(WindowTest, FirstStartUsesTheWindows7LookWithNoItemMarked) {
    Start();
    EXPECT_EQ(m_app.app->m_nAppLook, kDefaultLook);
    for (const SLookMenuItem& item : LookMenuItems()) {
        QAction* a = Command(static_cast<int>(item.id));
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isChecked()) << item.id;
        ASSERT_NE(a->actionGroup(), nullptr);
        EXPECT_TRUE(a->actionGroup()->isExclusive());  // drawn as a radio mark
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#F0F0F0"));
}

TEST_F(WindowTest, ChosenLookIsStoredAndRestoredAfterARestart) {
    Start();
    Command(kLookOffice2007Silver)->trigger();
    EXPECT_TRUE(Command(kLookOffice2007Silver)->isChecked());
    EXPECT_FALSE(Command(kLookOffice2007Blue)->isChecked());
    // The value is read while the program is still running, so the choice is stored at once and
    // not first at exit. 217 is the id of the silver look.
    EXPECT_EQ(CTavrixApp::Settings()->value(QStringLiteral("ApplicationLook")).toUInt(), 217u);
    Command(kLookOffice2007Silver)->trigger();  // choosing it again keeps the mark
    EXPECT_TRUE(Command(kLookOffice2007Silver)->isChecked());

    Stop();
    // Palette and style belong to the application and could survive the restart. Another look is
    // applied in between, so that the silver colours checked below can come only from the stored
    // setting.
    ApplyApplicationLook(kLookWindows2000);  // something else in between
    Start();
    EXPECT_EQ(m_app.app->m_nAppLook, 217u);
    EXPECT_TRUE(Command(kLookOffice2007Silver)->isChecked());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#D0D4DD"));
    EXPECT_EQ(InstalledLookStyle(), QStringLiteral("Fusion"));

    // A stored value outside the looks falls back to the default.
    Stop();
    CTavrixApp::Settings()->setValue(QStringLiteral("ApplicationLook"), 4711);
    Start();
    EXPECT_EQ(m_app.app->m_nAppLook, kDefaultLook);
}

TEST_F(WindowTest, EveryLookIsVisiblyDifferent) {
    Start(m_digits);
    std::vector<unsigned> ids;
    for (const SLookMenuItem& item : LookMenuItems()) ids.push_back(item.id);
    // The default look is added by hand because it has no menu item. For the same reason the loop
    // calls OnApplicationLook directly instead of triggering commands.
    ids.push_back(kDefaultLook);
    std::vector<QImage> grabs;
    for (unsigned id : ids) {
        Frame()->OnApplicationLook(id);
        QCoreApplication::processEvents();
        grabs.push_back(Frame()->grab().toImage());
        EXPECT_EQ(InstalledLookStyle(), LookStyleName(id)) << id;
    }
    // Compares each picture with those after it, so every pair is looked at once. The same page is
    // open during all the grabs, which leaves the look as the difference between them.
    for (std::size_t i = 0; i < grabs.size(); ++i)
        for (std::size_t j = i + 1; j < grabs.size(); ++j)
            EXPECT_NE(grabs[i], grabs[j]) << ids[i] << " and " << ids[j];
}

TEST_F(WindowTest, SaveNeverWritesOverTheOpenedImage) {
    Start(m_digits);
    QFile original(m_digits);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The bytes on disk are the reference: after each refused or successful save the opened file
    // must still be equal to them.
    const QByteArray before = original.readAll();
    original.close();
    Command(cmd::kReadDigits)->trigger();  // the page is binarised in memory

    const QString link = m_dir.filePath(QStringLiteral("link.png"));
    // The link is a second name for the opened image. A check that compared only the text of the
    // two paths would let this save through and overwrite the original.
    ASSERT_TRUE(QFile::link(m_digits, link));
    for (const QString& target : {m_digits, link}) {
        // Replaces the file dialog by a fixed answer. The target is captured by value, since the
        // function stays in the frame after this pass of the loop has ended.
        Frame()->m_saveFileName = [target](const QString&) { return target; };
        CModalCatcher catcher;
        Command(cmd::kFileSave)->trigger();
        // Refused through the error hook: one error box with the refusal's text.
        ASSERT_EQ(catcher.boxes.size(), 1u) << target.toStdString();
        EXPECT_EQ(catcher.boxes[0].icon, int(QMessageBox::Critical));
        EXPECT_EQ(
            catcher.boxes[0].text,
            QStringLiteral("The page is not saved over the opened image \"%1\".").arg(target));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), before) << target.toStdString();
        original.close();
    }

    QString suggested;
    const QString copy = m_dir.filePath(QStringLiteral("copy.png"));
    Frame()->m_saveFileName = [&](const QString& s) {
        suggested = s;
        return copy;
    };
    Command(cmd::kFileSave)->trigger();
    // The proposed name is that of the opened file with "-page" added, in the same folder, so
    // accepting the proposal does not aim at the original.
    EXPECT_EQ(suggested, m_dir.filePath(QStringLiteral("digits-page.png")));
    CPageImage saved;
    ASSERT_EQ(tavrix::test::LoadError(saved, copy.toStdString()), "");
    EXPECT_EQ(saved.GetWidth(), 300u);
    EXPECT_EQ(saved.GetHeight(), 200u);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
}

// Which model files exist decides which boxes appear while the program starts.
TEST_F(WindowTest, MissingModelSetsShowExactlyOneErrorBox) {
    const QString digitsText =
        QStringLiteral("ERROR >> File \"DigitsFa.MCS\" could not be loaded.");
    const QString charsText = QStringLiteral("ERROR >> File \"CharsFa.MCS\" could not be loaded.");
    // The digit set is loaded first, and if that fails the letter set is not tried. So "neither"
    // gives one box and not two, and in the case "no digit set" the letters count as not loaded
    // although their file exists.
    const struct {
        const char* name;
        bool digits, chars;
        QStringList boxes;
        bool digitsLoaded, charsLoaded;
    } cases[] = {
        {"both present", true, true, {}, true, true},
        {"no digit set", false, true, {digitsText}, false, false},  // CharsFa.MCS not opened
        {"no letter set", true, false, {charsText}, true, false},
        {"neither", false, false, {digitsText}, false, false},
    };
    for (const auto& c : cases) {
        const QString dir = m_dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QDir().mkpath(dir));
        if (c.digits) {
            ASSERT_TRUE(WriteDigitSet(dir));
        }
        if (c.chars) {
            ASSERT_TRUE(WriteLetterSet(dir));
        }
        {
            // Created before Start, because the boxes appear during the start. The enclosing block
            // ends its life before the image is opened below.
            CModalCatcher catcher;
            Start({}, dir);
            QStringList texts;
            for (const SSeenBox& box : catcher.boxes) {
                texts << box.text;
                EXPECT_EQ(box.title, QStringLiteral("Error")) << c.name;
                EXPECT_EQ(box.icon, int(QMessageBox::Critical)) << c.name;
            }
            EXPECT_EQ(texts, c.boxes) << c.name;
        }
        // A set counts as loaded when it has at least one member. ModelsLoaded is true only if
        // both sets are, which is the first case of the table.
        EXPECT_EQ(Doc()->Reader().Set(EReadCommand::Digits).m_nMembers >= 1, c.digitsLoaded)
            << c.name;
        EXPECT_EQ(Doc()->Reader().Set(EReadCommand::Characters).m_nMembers >= 1, c.charsLoaded)
            << c.name;
        EXPECT_EQ(Doc()->ModelsLoaded(), c.digitsLoaded && c.charsLoaded) << c.name;
        // The read setup does not depend on the model files, so the same values are expected in
        // all four cases.
        const SReadSetup& setup = Doc()->Reader().Setup(EReadCommand::Digits);
        EXPECT_EQ(setup.featureTypes, (std::vector<unsigned char>{1, 12})) << c.name;
        EXPECT_EQ(setup.featureScale, 2.0f) << c.name;
        // The program goes on, and the commands stay available with an image.
        EXPECT_TRUE(Frame()->isVisible());
        ASSERT_TRUE(m_app.app->OpenDocumentFile(m_digits));
        EXPECT_TRUE(Command(cmd::kReadDigits)->isEnabled());
        Stop();
    }
}

// Five files are opened and four are kept, newest first, so page1.png drops out. The same order
// must come back from the settings after a restart.
TEST_F(WindowTest, RecentFilesKeepTheFourNewestAcrossARestart) {
    Start();
    QStringList pages;
    for (int i = 1; i <= 5; ++i) {
        pages << m_dir.filePath(QStringLiteral("page%1.png").arg(i));
        ASSERT_TRUE(WritePage(pages.back(), 40, 40, {QRect(10, 10, 5, 5)}));
        ASSERT_TRUE(m_app.app->OpenDocumentFile(pages.back()));
    }
    const QStringList newest = {pages[4], pages[3], pages[2], pages[1]};
    EXPECT_EQ(m_app.app->RecentFiles(), newest);
    Stop();

    Start();
    EXPECT_EQ(m_app.app->RecentFiles(), newest);
    QStringList items;
    // The File menu has other entries as well, so the recent files are picked by the start of
    // their object name.
    for (QAction* a : TopMenu("&File")->actions())
        if (a->objectName().startsWith("RecentFile")) items << a->text();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[0].startsWith("&1 ")) << items[0].toStdString();
    EXPECT_TRUE(items[0].endsWith("page5.png"));
    // Item 2 is page4.png. Opening it moves it to the front, and the order becomes page4, page5,
    // page3, page2.
    Frame()->findChild<QAction*>(QStringLiteral("RecentFile2"))->trigger();
    EXPECT_EQ(Doc()->GetPathName(), pages[3]);
    EXPECT_EQ(m_app.app->RecentFiles().front(), pages[3]);

    // A recent file that has gone: the file error, and it leaves the list.
    ASSERT_TRUE(QFile::remove(pages[1]));
    CModalCatcher catcher;
    // After that move page2.png, the file just deleted, is in fourth place.
    Frame()->findChild<QAction*>(QStringLiteral("RecentFile4"))->trigger();
    EXPECT_EQ(catcher.boxes.size(), 1u);
    EXPECT_FALSE(m_app.app->RecentFiles().contains(pages[1]));
}

TEST_F(WindowTest, ImageFromTheCommandLineOrDroppedOnTheWindowIsOpened) {
    Start(m_digits);
    EXPECT_TRUE(Doc()->m_image.IsValid());
    EXPECT_EQ(Doc()->GetPathName(), m_digits);
    // The scroll area now has the size of the page and no longer the default of an empty view.
    EXPECT_EQ(View()->ScrollSizes(), QSize(300, 200));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(m_letters)});
    // The events are sent to the frame directly, in the order of a real drag: the enter event has
    // to be accepted before a drop would be delivered. Both events hold a pointer to the same mime
    // data, which therefore must live until the drop has been handled.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Frame(), &drop);
    EXPECT_EQ(Doc()->GetPathName(), m_letters);
    EXPECT_EQ(m_app.app->RecentFiles().front(), m_letters);
}

TEST_F(WindowTest, UserToolbarsAreLimitedToTenAndKeptAcrossARestart) {
    Start();
    {
        // The dialog works on the live frame and sits in its own block, so it is gone before Stop
        // takes the frame down.
        CCustomizeDlg dialog(*Frame(), Frame());
        for (int i = 1; i <= 10; ++i)
            ASSERT_NE(dialog.NewToolbar(QStringLiteral("Custom %1").arg(i)), nullptr);
        {
            // The eleventh toolbar is refused with one box and a null result, and the count stays
            // at ten.
            CModalCatcher catcher;
            EXPECT_EQ(dialog.NewToolbar(QStringLiteral("Custom 11")), nullptr);
            EXPECT_EQ(catcher.boxes.size(), 1u);
        }
        EXPECT_EQ(Frame()->UserToolbars().size(), 10u);
        EXPECT_EQ(Frame()->UserToolbars().front()->objectName(),
                  QStringLiteral("UserToolBar59432"));

        // Add Print Preview behind the last button of the first user toolbar and of Standard.
        auto selectCommand = [&](int id) {
            for (int i = 0; i < dialog.m_commandList->count(); ++i)
                if (dialog.m_commandList->item(i)->data(Qt::UserRole).toInt() == id)
                    dialog.m_commandList->setCurrentRow(i);
        };
        QToolBar* user = Frame()->UserToolbars().front();
        dialog.SelectToolbar(user);
        selectCommand(cmd::kFilePrintPreview);
        dialog.AddSelectedCommand();
        dialog.AddSeparator();
        selectCommand(cmd::kReadDigits);
        dialog.AddSelectedCommand();
        EXPECT_EQ(Frame()->ToolbarButtons(user),
                  (std::vector<int>{cmd::kFilePrintPreview, 0, cmd::kReadDigits}));
        // The button added last is the selected one and stays selected while it moves. Read Digits
        // goes from position 2 to 1 and then to 0, passing the separator and Print Preview.
        dialog.MoveSelectedButton(-1);
        dialog.MoveSelectedButton(-1);
        EXPECT_EQ(Frame()->ToolbarButtons(user),
                  (std::vector<int>{cmd::kReadDigits, cmd::kFilePrintPreview, 0}));
        // Position 2 now holds the separator. Removing it leaves the two commands that are
        // expected again after the restart.
        dialog.m_buttonList->setCurrentRow(2);
        dialog.RemoveSelectedButton();

        dialog.SelectToolbar(Frame()->StandardToolbar());
        dialog.m_buttonList->setCurrentRow(0);
        dialog.RemoveSelectedButton();  // Open goes away
        // The default bar has five entries with its separators, so four remain. The reset must
        // bring Open back to its place.
        EXPECT_EQ(Frame()->ToolbarButtons(Frame()->StandardToolbar()).size(), 4u);
        dialog.ResetCurrentToolbar();
        EXPECT_EQ(Frame()->ToolbarButtons(Frame()->StandardToolbar()),
                  CMainFrame::DefaultStandardButtons());

        dialog.SelectToolbar(Frame()->UserToolbars().back());
        dialog.DeleteCurrentToolbar();
        EXPECT_EQ(Frame()->UserToolbars().size(), 9u);
    }
    Stop();

    Start();
    // The count is asserted before front() is used, which needs a list that is not empty.
    ASSERT_EQ(Frame()->UserToolbars().size(), 9u);
    EXPECT_EQ(Frame()->UserToolbars().front()->windowTitle(), QStringLiteral("Custom 1"));
    EXPECT_EQ(Frame()->ToolbarButtons(Frame()->UserToolbars().front()),
              (std::vector<int>{cmd::kReadDigits, cmd::kFilePrintPreview}));
    EXPECT_EQ(Frame()->ToolbarButtons(Frame()->StandardToolbar()),
              CMainFrame::DefaultStandardButtons());
}

TEST_F(WindowTest, AButtonDroppedOnAnotherToolbarMovesThere) {
    Start();
    QToolBar* user = Frame()->OnToolbarCreateNew(QStringLiteral("Custom 1"));
    ASSERT_NE(user, nullptr);
    user->show();
    QMimeData mime;
    // The dragged button is described by three things: its command id as decimal text, its
    // position and its bar. Position 4 is Read Characters in the default order Open, separator,
    // Read Digits, separator, Read Characters.
    mime.setData(QStringLiteral("application/x-tavrix-toolbar-button"),
                 QByteArray::number(cmd::kReadCharacters));
    mime.setProperty("sourceIndex", 4);
    mime.setProperty("sourceBar",
                     QVariant::fromValue(static_cast<QObject*>(Frame()->StandardToolbar())));
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::AltModifier);
    QCoreApplication::sendEvent(user, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::AltModifier);
    QCoreApplication::sendEvent(user, &drop);
    QCoreApplication::processEvents();
    // Just the button leaves the source bar. The separator that stood before it stays as the last
    // entry.
    EXPECT_EQ(Frame()->ToolbarButtons(Frame()->StandardToolbar()),
              (std::vector<int>{cmd::kFileOpen, 0, cmd::kReadDigits, 0}));
    EXPECT_EQ(Frame()->ToolbarButtons(user), (std::vector<int>{cmd::kReadCharacters}));
}

TEST_F(WindowTest, OutputPaneIsDockedAtTheBottomWithItsResultsTab) {
    Start();
    COutputWnd* pane = Frame()->OutputWnd();
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("Output"));
    EXPECT_EQ(Frame()->dockWidgetArea(pane), Qt::BottomDockWidgetArea);
    ASSERT_EQ(pane->m_wndTabs->count(), 1);
    EXPECT_EQ(pane->m_wndTabs->tabText(0), QStringLiteral("Results"));
    EXPECT_EQ(pane->m_wndTabs->tabPosition(), QTabWidget::South);
    EXPECT_FALSE(List()->isSortingEnabled());
    EXPECT_EQ(List()->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(List()->font().pointSize(), 11);
    // font() returns the family that was asked for, QFontInfo the one really used. The second
    // check therefore needs a system on which Courier New is replaced by Liberation Mono.
    EXPECT_EQ(QFontInfo(List()->font()).family(), QStringLiteral("Liberation Mono"));
    // A different font is set first, so that UpdateFonts has something to put right.
    List()->setFont(QFont(QStringLiteral("Caladea"), 20));
    pane->UpdateFonts();
    EXPECT_EQ(List()->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(List()->font().pointSize(), 11);
}

TEST_F(WindowTest, StatusBarHasTheMessageFieldAndTheLockKeyFields) {
    Start();
    QStatusBar* bar = Frame()->statusBar();
    auto* message = bar->findChild<QLabel*>(QStringLiteral("MessageField"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Ready"));
    std::vector<int> xs;
    for (const char* name : {"MessageField", "IndicatorCAP", "IndicatorNUM", "IndicatorSCRL"}) {
        auto* field = bar->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        xs.push_back(field->geometry().x());
    }
    // The fields are collected in the expected order from left to right, so sorted x positions
    // mean that the fields stand in this order.
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    Command(cmd::kViewStatusBar)->trigger();
    EXPECT_FALSE(bar->isVisible());
    Command(cmd::kViewStatusBar)->trigger();
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(WindowTest, AboutBoxAndEditContextMenu) {
    Start();
    {
        CModalCatcher catcher;
        Command(cmd::kAppAbout)->trigger();
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0].className, QStringLiteral("tavrix::CAboutDlg"));
        EXPECT_EQ(catcher.boxes[0].title, QStringLiteral("About Tavrix"));
    }
    // The dialog opened by the command is already closed, so its version text is read from a
    // second one that is created here and not shown.
    CAboutDlg about;
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("VersionText"))->text(),
              QStringLiteral("Tavrix, Version 2.0"));

    QWidget* viewport = View()->viewport();
    // The event is sent to the viewport, and the call returns while the menu is open. The menu can
    // therefore be looked up afterwards among the visible top-level widgets.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40),
                            viewport->mapToGlobal(QPoint(40, 40)));
    QCoreApplication::sendEvent(viewport, &event);
    QMenu* edit = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) edit = menu;
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->title(), QStringLiteral("Edit"));
    QStringList items;
    for (QAction* a : edit->actions()) {
        items << a->text();
        // Copy is disabled too in this context menu, unlike the Copy command in the menu bar,
        // which is enabled because it copies the selected result line.
        EXPECT_FALSE(a->isEnabled());
    }
    EXPECT_EQ(items, (QStringList{"Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"}));
    // Closed by hand, so that the popup does not stay open beyond this test.
    edit->close();
}

TEST_F(WindowTest, PrintingUsesThePaintRoutine) {
    Start(m_digits);
    Command(cmd::kReadDigits)->trigger();
    // Output goes to a PDF file, so no printer is needed. The start of the file and a size above
    // 1000 bytes show that a document with content was written, without fixing its exact bytes.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(View()->PrintTo(printer));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_GT(file.size(), 1000);
}

TEST_F(WindowTest, LargePageScrollsWhileThePanelStaysInTheWindowCorner) {
    const QString big = m_dir.filePath(QStringLiteral("big.png"));
    const QRect ink(1400, 1100, 20, 30);  // far down and to the right
    ASSERT_TRUE(WritePage(big, 1500, 1200, {QRect(30, 40, 20, 30), ink}));
    Start(big);
    EXPECT_EQ(View()->ScrollSizes(), QSize(1500, 1200));
    Command(cmd::kReadDigits)->trigger();
    ASSERT_EQ(Doc()->m_vRegions.size(), 2);
    // The order of the two regions is not assumed: the index of the far one is found by comparing
    // boxes.
    const int k = Box(Doc()->m_vRegions[0]) == ink ? 0 : 1;
    List()->setCurrentRow(k);
    QScrollBar* h = View()->horizontalScrollBar();
    QScrollBar* v = View()->verticalScrollBar();
    EXPECT_EQ(h->maximum(), 1500 - View()->viewport()->width());
    EXPECT_EQ(v->maximum(), 1200 - View()->viewport()->height());
    h->setValue(h->maximum());
    v->setValue(v->maximum());
    const QImage view = GrabView();
    // The page moves against the scroll position, so the region's place in the view is its page
    // position minus both scroll values. All its 20 x 30 = 600 pixels must be visible there in
    // blue.
    const QRect shown = ink.translated(-h->value(), -v->value());
    EXPECT_EQ(CountColour(view, shown, kBlue), 600);
    // The same panel formula as for an unscrolled page, with 20 x 30 filled in. The scroll values
    // do not appear in it, because the panel is placed from the window corner.
    const QRect panel(view.width() - 2 * 20 - 11, view.height() - 2 * 30 - 51, 41, 61);
    EXPECT_EQ(CountColour(view, panel, kBlack), 41 * 61);
}

TEST_F(WindowTest, PanesTakeTheFocusInTurnAndTheLayoutIsRestored) {
    Start();
    // A widget reports the focus only inside the active window, so the frame is activated before
    // the focus moves between view and list.
    QApplication::setActiveWindow(Frame());
    View()->setFocus();
    Command(cmd::kNextPane)->trigger();
    EXPECT_TRUE(List()->hasFocus());
    Command(cmd::kPrevPane)->trigger();
    EXPECT_TRUE(View()->hasFocus());

    // Size and toolbar visibility are changed away from what a first start gives, so that finding
    // them again after the restart shows that the layout was stored at exit.
    Frame()->resize(900, 650);
    Frame()->StandardToolbar()->hide();
    Stop();
    Start();
    EXPECT_EQ(Frame()->size(), QSize(900, 650));
    EXPECT_FALSE(Frame()->StandardToolbar()->isVisible());
}

TEST_F(WindowTest, PrintPreviewAndPrintSetupOpenTheirWindows) {
    Start(m_digits);
    // Both windows are modal. The catcher records them in the order of the commands, which is how
    // the two class names below are matched.
    CModalCatcher catcher;
    Command(cmd::kFilePrintPreview)->trigger();
    Command(cmd::kFilePrintSetup)->trigger();
    ASSERT_EQ(catcher.boxes.size(), 2u);
    EXPECT_EQ(catcher.boxes[0].className, QStringLiteral("QPrintPreviewDialog"));
    EXPECT_EQ(catcher.boxes[1].className, QStringLiteral("QPageSetupDialog"));
}

}  // namespace

// Process > Threshold and View > Digits apply to the next read and are stored with the
// settings; File > Export writes the last read as text, JSON, TSV and an annotated picture;
// Edit > Copy copies the selected result line.
TEST_F(WindowTest, ReadingSettingsExportsAndCopy) {
    Start(m_digits);
    // Called directly, the export throws when nothing has been read. Triggered as a command, the
    // same refusal is caught and shown as a box, which the next block checks.
    EXPECT_THROW(Frame()->ExportResults(m_dir.filePath(QStringLiteral("none.txt"))),
                 tavrix::CUsageError);
    {  // the command reports the refusal as an error box, titled for the export
        Frame()->m_exportFileName = [this](const QString&, const QString&) {
            return m_dir.filePath(QStringLiteral("none.txt"));
        };
        CModalCatcher catcher;
        Command(cmd::kExportResults)->trigger();
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0].title, QStringLiteral("Export"));
        EXPECT_EQ(catcher.boxes[0].text,
                  QStringLiteral("There are no results to export: read the page first."));
        EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("none.txt"))));
    }

    // A first start reads with automatic preparation.
    EXPECT_TRUE(Command(cmd::kThresholdAuto)->isChecked());
    EXPECT_FALSE(Command(cmd::kThresholdFixed)->isChecked());
    EXPECT_EQ(Doc()->m_readOptions.threshold.mode, EThresholdMode::Auto);
    Command(cmd::kDigitsPersian)->trigger();
    Command(cmd::kThresholdOtsu)->trigger();
    EXPECT_TRUE(Command(cmd::kDigitsPersian)->isChecked());
    EXPECT_FALSE(Command(cmd::kDigitsArabic)->isChecked());
    EXPECT_EQ(Doc()->m_readOptions.threshold.mode, EThresholdMode::Otsu);
    // Both choices are in the settings right after the click, as names and not as numbers.
    EXPECT_EQ(CTavrixApp::Settings()->value(QStringLiteral("DigitScript")).toString(),
              QStringLiteral("persian"));
    EXPECT_EQ(CTavrixApp::Settings()->value(QStringLiteral("Preparation")).toString(),
              QStringLiteral("otsu"));
    Command(cmd::kReadDigits)->trigger();
    const int noise = IndexOfRegion(4);
    // The same digit and confidence as in the other tests, but the label is the Persian digit two,
    // since the digit script was chosen before the read.
    const QString persianLine = QStringLiteral("     \u06F2) Confidence = 0.812");
    ASSERT_EQ(List()->count(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(List()->item(k)->text(), k == noise ? QStringLiteral("     NOISE") : persianLine)
            << k;

    const QString txt = m_dir.filePath(QStringLiteral("read.txt")),
                  json = m_dir.filePath(QStringLiteral("read.json")),
                  tsv = m_dir.filePath(QStringLiteral("read.tsv")),
                  png = m_dir.filePath(QStringLiteral("read.png"));
    for (const QString& path : {txt, json, tsv}) ASSERT_NO_THROW(Frame()->ExportResults(path));
    auto slurp = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    };
    // The text export is the output list line by line, with a newline after the last line too.
    EXPECT_EQ(slurp(txt), Lines().join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The label occurs twice, for the two digits; the noise region has no such label.
    EXPECT_EQ(slurp(json).count(QStringLiteral("\"label\":\"\u06F2\"")), 2);
    const QStringList rows = slurp(tsv).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 5);  // comment, columns, three regions
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("image\tpage\tx")));
    ASSERT_NO_THROW(Frame()->ExportAnnotatedPage(png));
    EXPECT_EQ(QImage(png).size(), QSize(4 * 300, 4 * 200));  // a small page drawn 4 times

    // Picks a line that is not noise: row 1 if the noise is in row 0, otherwise row 0. Either one
    // holds the digit line expected on the clipboard.
    List()->setCurrentRow(noise == 0 ? 1 : 0);
    Command(cmd::kEditCopy)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), persianLine);

    // The next start reads with the stored settings.
    Stop();
    Start(m_digits);
    EXPECT_TRUE(Command(cmd::kThresholdOtsu)->isChecked());
    EXPECT_EQ(Doc()->m_readOptions.digitScript, EDigitScript::Persian);

    // Settings of a version before automatic preparation ("Threshold", which those versions
    // wrote as "180" at every start): "180" is no choice, any other value is.
    Stop();
    // The newer key has to go, otherwise the stored "otsu" would decide and the old key would not
    // be looked at. With "180" alone the start falls back to automatic preparation.
    CTavrixApp::Settings()->remove(QStringLiteral("Preparation"));
    CTavrixApp::Settings()->setValue(QStringLiteral("Threshold"), QStringLiteral("180"));
    Start(m_digits);
    EXPECT_TRUE(Command(cmd::kThresholdAuto)->isChecked());
    Stop();
    // Removed again, so that this start too has nothing but the old key to go by. "sauvola" counts
    // as a choice and is taken over.
    CTavrixApp::Settings()->remove(QStringLiteral("Preparation"));
    CTavrixApp::Settings()->setValue(QStringLiteral("Threshold"), QStringLiteral("sauvola"));
    Start(m_digits);
    EXPECT_TRUE(Command(cmd::kThresholdSauvola)->isChecked());
    // Once chosen in this version, the fixed level stays chosen.
    Command(cmd::kThresholdFixed)->trigger();
    Stop();
    Start(m_digits);
    EXPECT_TRUE(Command(cmd::kThresholdFixed)->isChecked());
}
