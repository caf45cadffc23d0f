// The batch read: the inputs are gathered first (standard input read once, list files read
// whole), then worker threads take inputs in turn and the main thread writes each input's
// records as soon as it and every input before it are done, so the output is in input order
// and the same for any number of threads.
#include "cli/BatchRead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "cli/ExitCodes.h"
#include "cli/Formats.h"
#include "cli/Inputs.h"
#include "core/Processors.h"

namespace tavrix::cli {

using namespace tavrix::format;

bool ParseOutputFormat(const std::string& name, EOutputFormat* format) {
    static const struct {
        const char* name;
        EOutputFormat format;
    } kFormats[] = {{"text", EOutputFormat::Text},
                    {"json", EOutputFormat::Json},
                    {"tsv", EOutputFormat::Tsv},
                    {"alto", EOutputFormat::Alto}};
    for (const auto& f : kFormats)
        if (name == f.name) {
            *format = f.format;
            return true;
        }
    return false;
}

namespace {

// Gathers the inputs in order; false after a usage message.
bool GatherInputs(const SBatchOptions& options, std::istream& in, std::ostream& err,
                  std::vector<SInput>& inputs) {
    const auto dashes = std::count(options.images.begin(), options.images.end(), "-");
    if (dashes + (options.filesFrom == "-") > 1) {
        err << "tavrix: standard input can be read only once (\"-\" as IMAGE or as the "
               "--files-from list)\n";
        return false;
    }
    for (const std::string& image : options.images) {
        SInput input;
        input.name = image;
        if (image == "-") {
            input.inMemory = true;
            input.bytes = ReadAllBytes(in);
        }
        inputs.push_back(std::move(input));
    }
    if (!options.filesFrom.empty()) {
        std::vector<std::string> paths;
        if (options.filesFrom == "-") {
            paths = ReadPathList(in);
        } else {
            std::ifstream list(options.filesFrom);
            if (!list) {
                err << "tavrix: --files-from: cannot open \"" << options.filesFrom << "\"\n";
                return false;
            }
            paths = ReadPathList(list);
        }
        for (std::string& p : paths) inputs.push_back(SInput{std::move(p), false, {}});
    }
    if (inputs.empty()) {
        err << "tavrix: no IMAGE given (as arguments or with --files-from)\n";
        return false;
    }
    return true;
}

// ReadInputPages with whatever escapes it (an allocation failing before a page is reached,
// or while its error record is made) turned into one error record; an empty list when even
// that cannot be made. Worker threads must not throw.
std::vector<SPageRecord> ReadSafely(const CPageReader& reader, EReadCommand command,
                                    const SInput& input, const PageCallback* on,
                                    const SBatchOptions& options) {
    try {
        return ReadInputPages(reader, command, input, nullptr, on, options.read, options.shown);
    } catch (const std::bad_alloc&) {
        try {
            return {ErrorRecord(command, input.name, EErrorKind::OutOfMemory, "out of memory")};
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            return {ErrorRecord(command, input.name, EErrorKind::Failure, e.what())};
        } catch (...) {
        }
    }
    return {};
}

// The header line of one page in text output of several pages.
std::string TextHeader(const SPageRecord& page) {
    if (page.page > 0) return "==> " + page.image + " (page " + std::to_string(page.page) + ") <==";
    return "==> " + page.image + " <==";
}

// Writes the records of one input as they come, in the chosen format; ALTO keeps them for
// the one document written at the end.
class CWriter {
  public:
    CWriter(EOutputFormat format, bool headers, const SProvenance& provenance, std::ostream& out,
            std::ostream& err)
        : m_format(format), m_bHeaders(headers), m_provenance(provenance), m_out(out), m_err(err) {
        if (m_format == EOutputFormat::Tsv) m_out << TsvHeader(m_provenance);
    }

    void Write(const std::vector<SPageRecord>& records, const std::string& name) {
        if (records.empty()) {  // not even an error record could be made
            m_out.flush();
            m_err << "tavrix: out of memory reading \"" << name << "\"\n";
            m_status = std::max(m_status, kExitFailure);
            return;
        }
        for (const SPageRecord& page : records) {
            if (!page.warning.empty()) {
                m_out.flush();
                m_err << "tavrix: warning: \"" << page.image << "\"";
                if (page.page > 0) m_err << " (page " << page.page << ")";
                m_err << ": " << page.warning << '\n';
            }
            if (page.failed) {
                m_out.flush();  // the message after the output before it
                m_err << "tavrix: cannot read image \"" << page.image << "\"";
                if (page.page > 0) m_err << " (page " << page.page << ")";
                m_err << ": " << page.errorMessage << '\n';
                const bool image = page.errorKind == EErrorKind::MissingFile ||
                                   page.errorKind == EErrorKind::UnreadableImage;
                m_status = std::max(m_status, image ? kExitImage : kExitFailure);
            }
            switch (m_format) {
                case EOutputFormat::Text:
                    if (m_bHeaders || page.page > 0) m_out << TextHeader(page) << '\n';
                    for (const std::string& line : TextLines(page)) m_out << line << '\n';
                    break;
                case EOutputFormat::Json:
                    m_out << JsonRecord(page) << '\n';
                    break;
                case EOutputFormat::Tsv:
                    m_out << TsvRows(page);
                    break;
                case EOutputFormat::Alto:
                    m_pages.push_back(page);
                    break;
            }
        }
    }

    int Finish() {
        if (m_format == EOutputFormat::Alto &&
            std::any_of(m_pages.begin(), m_pages.end(), [](auto& p) { return !p.failed; }))
            m_out << AltoDocument(m_pages, m_provenance);
        m_out.flush();
        return m_status;
    }

  private:
    EOutputFormat m_format;
    bool m_bHeaders;
    SProvenance m_provenance;
    std::ostream& m_out;
    std::ostream& m_err;
    std::vector<SPageRecord> m_pages;
    int m_status = kExitOk;
};

}  // namespace

int RunBatchRead(const CPageReader& reader, EReadCommand command, const SBatchOptions& options,
                 std::istream& in, std::ostream& out, std::ostream& err) {
    std::vector<SInput> inputs;
    if (!GatherInputs(options, in, err, inputs)) return kExitUsage;

    CWriter writer(options.format, inputs.size() > 1,
                   {ProgramVersion(), ModelTitle(reader, command), options.shown}, out, err);
    const int n = static_cast<int>(inputs.size());
    const PageCallback* on = options.onPage ? &options.onPage : nullptr;
    int jobs = options.jobs > 0 ? options.jobs : AvailableProcessors();
    jobs = std::clamp(jobs, 1, n);
    if (jobs == 1) {
        for (const SInput& input : inputs)
            writer.Write(ReadSafely(reader, command, input, on, options), input.name);
        return writer.Finish();
    }

    std::vector<std::optional<std::vector<SPageRecord>>> done(n);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int k; (k = next.fetch_add(1)) < n;) {
            std::vector<SPageRecord> records = ReadSafely(reader, command, inputs[k], on, options);
            std::lock_guard<std::mutex> lock(mutex);
            done[k] = std::move(records);
            ready.notify_all();
        }
    };
    std::vector<std::thread> threads;
    // When the writer fails (output that cannot be written), the workers take no further
    // input and are waited for before the failure goes on up.
    auto joinAll = [&] {
        next = n;
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
    };
    try {
        try {
            for (int t = 0; t < jobs; ++t) threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than asked for (no memory for another stack): those there are do
            // the work; with none, this thread does.
            if (threads.empty()) work();
        }
        for (int k = 0; k < n; ++k) {
            std::vector<SPageRecord> records;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return done[k].has_value(); });
                records = std::move(*done[k]);
                done[k].reset();
            }
            writer.Write(records, inputs[k].name);
        }
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
    return writer.Finish();
}

}  // namespace tavrix::cli
