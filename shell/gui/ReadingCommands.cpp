// The window's reading settings and exports: Process > Threshold and View > Digits (stored
// with the other settings and applied to the next read), File > Export Results and Export
// Annotated Page, and Edit > Copy of the selected result line.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QSettings>
#include <iterator>

#include "formats/Formats.h"
#include "formats/Inputs.h"
#include "core/ErrorKinds.h"
#include "core/Errors.h"
#include "core/OutputFile.h"
#include "shell/gui/AnnotatedPage.h"
#include "shell/gui/Commands.h"
#include "shell/gui/FrameHost.h"
#include "shell/gui/MainFrm.h"
#include "shell/gui/OutputWnd.h"
#include "shell/gui/TavrixDoc.h"

namespace tavrix {

namespace cmd = tavrix::cmd;

namespace {

// The settings' keys. The binarisation is stored as "Preparation"; versions before automatic
// preparation stored it as "Threshold", writing their default "180" at every start, so only
// another value of that key is a choice to keep.
constexpr const char* kThresholdKey = "Preparation";
constexpr const char* kOldThresholdKey = "Threshold";
constexpr const char* kDigitScriptKey = "DigitScript";

// One checkable menu entry. The value has to be spelled exactly as ThresholdText or
// DigitScriptName returns it, because the setters tick an entry by comparing the two strings.
struct SChoice {
    int id;
    const char* text;
    const char* value;  // as stored
};
// The first of each list is the setting of a first start.
const SChoice kThresholds[] = {{cmd::kThresholdAuto, "&Automatic", "auto"},
                               {cmd::kThresholdFixed, "&Fixed Level (180)", "180"},
                               {cmd::kThresholdOtsu, "&Otsu", "otsu"},
                               {cmd::kThresholdSauvola, "&Sauvola", "sauvola"}};
const SChoice kScripts[] = {{cmd::kDigitsArabic, "&Arabic-Indic (\u0660\u0661\u0662)", "arabic"},
                            {cmd::kDigitsPersian, "&Persian (\u06F0\u06F1\u06F2)", "persian"},
                            {cmd::kDigitsAscii, "A&SCII (012)", "ascii"}};

}  // namespace

// Creates the commands that AddReadingMenus later places in the menus, so it has to run first. It
// also applies the stored threshold and digit script, which brings the document's read options in
// line with the settings at start-up.
void CMainFrame::CreateReadingCommands() {
    // Makes one action group from a list of choices and then applies the stored value. The setter
    // is called after the loop because it looks up the actions by id to tick the right one.
    // Ticking emits toggled and not triggered, so it does not call the setter again.
    auto group = [this](const SChoice* choices, int n, const QString& stored, auto apply) {
        auto* g = new QActionGroup(this);
        for (int i = 0; i < n; ++i) {
            QAction* a = AddCommand(choices[i].id, QString::fromUtf8(choices[i].text), {});
            a->setCheckable(true);
            g->addAction(a);
            const QString value = QString::fromUtf8(choices[i].value);
            connect(a, &QAction::triggered, this, [this, apply, value] { (this->*apply)(value); });
        }
        (this->*apply)(stored);
    };
    QString threshold, script;
    {
        const auto settings = OpenSettings();
        // The old key only supplies the default for the new one. With old "180" and no new key,
        // the text is cleared and ends as "auto"; with old "otsu" and no new key, it stays "otsu";
        // a new key of "180" wins over both and is kept.
        threshold = settings->value(QString::fromUtf8(kOldThresholdKey)).toString();
        if (threshold == QStringLiteral("180")) threshold.clear();
        threshold = settings->value(QString::fromUtf8(kThresholdKey), threshold).toString();
        if (threshold.isEmpty()) threshold = QString::fromUtf8(kThresholds[0].value);
        script = settings->value(QString::fromUtf8(kDigitScriptKey), kScripts[0].value).toString();
    }
    group(kThresholds, int(std::size(kThresholds)), threshold, &CMainFrame::SetThreshold);
    // The 3 is the length of kScripts; a further entry needs this number raised too, or no command
    // is created for it.
    group(kScripts, 3, script, &CMainFrame::SetDigitScript);

    QAction* a = AddCommand(cmd::kEditCopy, QStringLiteral("&Copy\tCtrl+C"),
                            QStringLiteral("Copy the selected result line\nCopy"));
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    connect(a, &QAction::triggered, this, &CMainFrame::OnEditCopy);

    // Both exports ask for their target through this member, so replacing it replaces the dialog
    // for both. A cancelled dialog gives an empty path, which the callers take as "do nothing".
    m_exportFileName = [this](const QString& title, const QString& filter) {
        return QFileDialog::getSaveFileName(this, title, QString(), filter);
    };
    // The exports' failures go to the error hook.
    auto report = [](auto&& exportTo) {
        // Everything is caught here because an exception must not leave a slot and travel through
        // Qt's event loop. The export runs inside this call, so the lambdas passed in may hold the
        // local path by reference.
        try {
            exportTo();
        } catch (...) {
            tavrix::ShowFailure(std::current_exception(), "Export");
        }
    };
    a = AddCommand(cmd::kExportResults, QStringLiteral("Export &Results..."),
                   QStringLiteral("Save the result lines of the last read as text, JSON or "
                                  "TSV\nExport Results"));
    connect(a, &QAction::triggered, this, [this, report] {
        const QString path =
            m_exportFileName(QStringLiteral("Export Results"),
                             QStringLiteral("Result lines (*.txt);;JSON (*.json);;TSV (*.tsv)"));
        if (!path.isEmpty()) report([&] { ExportResults(path); });
    });
    a = AddCommand(cmd::kExportAnnotated, QStringLiteral("Export &Annotated Page..."),
                   QStringLiteral("Save the page with the boxes, labels and confidences of the "
                                  "last read\nExport Annotated Page"));
    connect(a, &QAction::triggered, this, [this, report] {
        const QString path = m_exportFileName(QStringLiteral("Export Annotated Page"),
                                              QStringLiteral("PNG pictures (*.png)"));
        if (!path.isEmpty()) report([&] { ExportAnnotatedPage(path); });
    });
}

void CMainFrame::AddReadingMenus(QMenu* file, QMenu* process, QMenu* view) {
    // The exports go in front of the menu's second entry: with Open and Save present, the order
    // becomes Open, Export Results, Export Annotated Page, Save. With fewer than two entries the
    // null pointer makes insertAction append them.
    QAction* before = file->actions().size() > 1 ? file->actions()[1] : nullptr;
    file->insertAction(before, Command(cmd::kExportResults));
    file->insertAction(before, Command(cmd::kExportAnnotated));
    process->addSeparator();
    QMenu* threshold = process->addMenu(QStringLiteral("&Threshold"));
    for (const SChoice& c : kThresholds) threshold->addAction(Command(c.id));
    QMenu* digits = view->addMenu(QStringLiteral("&Digits"));
    for (const SChoice& c : kScripts) digits->addAction(Command(c.id));
}

// Serves both the menu and start-up. The text is parsed before anything is changed, so a rejected
// value leaves the read options, the ticks and the store as they were.
void CMainFrame::SetThreshold(const QString& text) {
    tavrix::SThreshold t;
    try {
        t = tavrix::ParseThreshold(text.toStdString());
    } catch (const tavrix::CTavrixError&) {
        return;  // a stored value this program does not know: keep the current one
    }
    m_doc.m_readOptions.threshold = t;
    // The parsed value is turned back into text, so the ticks and the store use the program's own
    // spelling and not that of the input. A level that is in none of the choices leaves every
    // entry unticked.
    const QString value = QString::fromStdString(tavrix::ThresholdText(t));
    for (const SChoice& c : kThresholds)
        if (QAction* a = Command(c.id)) a->setChecked(value == QString::fromUtf8(c.value));
    // This also runs at start-up, so a choice found only under the old key is then written under
    // the new one, provided that settings may be stored.
    if (m_app.PersistSettings())
        OpenSettings()->setValue(QString::fromUtf8(kThresholdKey), value);
}

// Works like SetThreshold: an unknown name changes nothing, and a known one updates the read
// options, the ticks and, if allowed, the store.
void CMainFrame::SetDigitScript(const QString& name) {
    tavrix::EDigitScript script;
    try {
        script = tavrix::ParseDigitScript(name.toStdString());
    } catch (const tavrix::CTavrixError&) {
        return;
    }
    m_doc.m_readOptions.digitScript = script;
    const QString value = QString::fromUtf8(tavrix::DigitScriptName(script));
    for (const SChoice& c : kScripts)
        if (QAction* a = Command(c.id)) a->setChecked(value == QString::fromUtf8(c.value));
    if (m_app.PersistSettings())
        OpenSettings()->setValue(QString::fromUtf8(kDigitScriptKey), value);
}

// Throws on failure and leaves the reporting to its caller; the menu command wraps it in the
// handler that shows the error.
void CMainFrame::ExportResults(const QString& path) {
    using namespace tavrix::formats;
    if (m_doc.m_vRegions.size() == 0)
        throw tavrix::CUsageError("There are no results to export: read the page first.");
    SRecordOptions shown;
    // Digit labels are switched on for every script but Arabic. The same options go into the
    // record and the TSV provenance, so the header describes the rows below it.
    shown.digitLabels = m_doc.m_readOptions.digitScript != tavrix::EDigitScript::Arabic;
    const SPageRecord record =
        RecordOf(m_doc.LastPage(), m_doc.GetPathName().toStdString(), 0, shown);
    std::string text;
    // The ending of the path picks the format, not the filter chosen in the dialog: "page.JSON"
    // gives JSON, while "page.json.txt" or a name without an ending gives plain lines.
    if (path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        text = JsonRecord(record) + '\n';
    } else if (path.endsWith(QStringLiteral(".tsv"), Qt::CaseInsensitive)) {
        const SProvenance provenance{ProgramVersion(),
                                     ModelTitle(m_doc.Reader(), m_doc.LastCommand()), shown};
        text = TsvHeader(provenance) + TsvRows(record);
    } else {
        for (const std::string& line : m_doc.ResultLines()) text += line + '\n';
    }
    // The whole text is built before the file is touched, so an exception while composing it
    // leaves an existing target unchanged.
    tavrix::WriteFileSafely(path.toStdString(), text);
}

void CMainFrame::ExportAnnotatedPage(const QString& path) {
    // Only an image is required here; unlike ExportResults, this does not ask for regions.
    if (!m_doc.m_image.IsValid()) throw tavrix::CUsageError("There is no page to export.");
    tavrix::SaveAnnotatedReadPage(m_doc.m_image, m_doc.LastPage(), path.toStdString());
}

void CMainFrame::OnEditCopy() {
    COutputList* list = m_wndOutput ? m_wndOutput->m_wndOutputList : nullptr;
    const int line = list ? list->GetCurSel() : -1;
    // Covers a missing pane, a missing list and an empty selection alike; the clipboard then keeps
    // its content. Past this point the row is valid, so item() returns an entry.
    if (line < 0) return;
    QApplication::clipboard()->setText(list->item(line)->text());
}

}  // namespace tavrix
