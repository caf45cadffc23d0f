// CTavrixDocCore: the document without the window system. It owns the page picture, the
// regions and the results of the last read command and a reader with its own model sets,
// which it loads when it is constructed, and writes result lines to an output-lines sink
// (the output pane of the window).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classifiers/Classifier.h"
#include "core/LabelTables.h"
#include "core/Labelling.h"
#include "core/MultiPageImage.h"
#include "core/PageImage.h"
#include "pipeline/ModelSearch.h"
#include "pipeline/OutputLines.h"
#include "pipeline/PageReader.h"
#include "pipeline/ReadCommands.h"

namespace tavrix {

class CTavrixDocCore {
  public:
    // Loads "DigitsFa.MCS" and then "CharsFa.MCS" from searchPath into its reader, which
    // then reads with the feature types and scale the sets keep ({1, 12} and 2.0 for a set
    // that keeps none; see CPageReader::Load). A set that
    // cannot be loaded is shown in the window's message box (ShowFailure) with the reader's
    // message ("ERROR >> File \"DigitsFa.MCS\" could not be loaded." or the one for
    // "CharsFa.MCS") under the caption "Error"; the document goes on without it. A read that
    // fails is shown there too and leaves the page without regions. out must outlive the
    // document.
    CTavrixDocCore(IOutputLines* out, const std::vector<std::string>& searchPath);
    virtual ~CTavrixDocCore() = default;

    // Opens a page picture: releases the previous one, loads path (an undecodable file leaves
    // no picture), clears the output lines and releases the regions. Returns false, changing
    // nothing, when the file cannot be opened at all.
    virtual bool OnOpenDocument(const std::string& path);

    // The pages of the opened file (a multi-page TIFF, a PDF): how many there are (1 for a
    // picture, 0 with none open), the one shown (from 0), and showing another. OpenPage
    // clears the output lines and the regions as opening a file does; a page that cannot be
    // decoded leaves no picture. False, changing nothing, when the file has no page index.
    int PageCount() const { return m_file ? m_file->PageCount() : 0; }
    int Page() const { return m_nPage; }
    bool OpenPage(int index);

    // The read commands; both do nothing without a valid picture. Then onInvalidate runs.
    void OnReadDigits();
    void OnReadCharacters();
    // Whether the read commands are available: exactly when the picture is valid.
    bool OnUpdateRead() const { return m_image.IsValid(); }

    // True when both model sets loaded.
    bool ModelsLoaded() const { return m_bModelsLoaded; }
    // Which set failed to load, or empty.
    const std::string& ModelError() const { return m_strModelError; }
    // The command of the last read (Digits before any).
    EReadCommand LastCommand() const { return m_lastCommand; }
    // The reader the commands go through.
    const tavrix::CPageReader& Reader() const { return m_reader; }
    // The label shown for region k: null when k is outside the regions or results, when the
    // region is noise for the last command or when its class has no entry in that command's
    // label table.
    const char* RegionLabel(int k) const;

    // The page as the last command read it (regions, results, labels, options' results).
    const tavrix::SPageResult& LastPage() const { return m_page; }
    // The result lines of the last command as the output pane shows them.
    std::vector<std::string> ResultLines() const;

    CPageImage m_image;
    CVector<SRegion> m_vRegions;
    CVector<SClassifierResult> m_vResults;
    // The read commands' options (the window's threshold and digit settings); the defaults
    // read as the window's Read Digits and Read Characters always have.
    tavrix::SReadOptions m_readOptions;

    // Called after each read command so the window can repaint.
    std::function<void()> onInvalidate;

  protected:
    IOutputLines* m_pOut;

  private:
    void Read(EReadCommand command);
    void Cleared();

    // The opened file, parsed once (a PDF stays open) for its other pages; m_file reads
    // m_fileBytes.
    std::vector<std::uint8_t> m_fileBytes;
    std::unique_ptr<tavrix::CPageFile> m_file;
    int m_nPage = 0;

    tavrix::CPageReader m_reader;
    tavrix::SPageResult m_page;  // the last read; m_vResults' output vectors point into it
    bool m_bModelsLoaded = false;
    std::string m_strModelError;
    EReadCommand m_lastCommand = EReadCommand::Digits;
};

}  // namespace tavrix
