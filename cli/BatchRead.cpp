// The batch read: the inputs are gathered first (standard input read once, list files read
// whole), then worker threads take inputs in turn and the main thread writes each input's
// records as soon as it and every input before it are done, so the output is in input order
// and the same for any number of threads.
#include "cli/BatchRead.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "cli/ExitCodes.h"
#include "core/Processors.h"
#include "core/TestFaults.h"
#include "formats/Formats.h"
#include "formats/Inputs.h"

namespace tavrix::cli {

using namespace tavrix::formats;

namespace {

constexpr struct {
    const char* name;
    EOutputFormat format;
} kFormats[] = {{"text", EOutputFormat::Text},
                {"json", EOutputFormat::Json},
                {"tsv", EOutputFormat::Tsv},
                {"alto", EOutputFormat::Alto},
                {"hocr", EOutputFormat::Hocr}};

}  // namespace

bool ParseOutputFormat(const std::string& name, EOutputFormat* format) {
    for (const auto& f : kFormats)
        if (name == f.name) {
            *format = f.format;
            return true;
        }
    return false;
}

std::string OutputFormatNames() {
    std::string names;
    for (const auto& f : kFormats) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

namespace {

// The inputs of a batch in order: the IMAGE arguments, then the entries of the list as they
// are read, so that a long (or endless) list is read as its pages are, in bounded memory.
class CInputSource {
  public:
    CInputSource(const SBatchOptions& options, std::istream& in) : m_options(options), m_in(in) {}

    // Checks the arguments and opens the list; false after a usage message.
    bool Open(std::ostream& err) {
        const auto dashes = std::count(m_options.images.begin(), m_options.images.end(), "-");
        if (dashes + (m_options.filesFrom == "-") > 1) {
            err << "tavrix: standard input can be read only once (\"-\" as IMAGE or as the "
                   "--files-from list)\n";
            return false;
        }
        if (m_options.filesFrom.empty()) return true;
        if (m_options.filesFrom == "-") {
            m_list = std::make_unique<CPathListReader>(m_in, "-", m_options.nulList);
            return true;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(m_options.filesFrom, ec)) {
            err << "tavrix: --files-from \"" << m_options.filesFrom
                << "\" is a directory, not a list of paths\n";
            return false;
        }
        m_file.open(m_options.filesFrom, std::ios::binary);
        if (!m_file) {
            err << "tavrix: --files-from: cannot open \"" << m_options.filesFrom << "\"\n";
            return false;
        }
        m_list = std::make_unique<CPathListReader>(m_file, m_options.filesFrom, m_options.nulList);
        return true;
    }

    // The next input; false at the end. Throws CUsageError for a list that goes wrong.
    bool Next(SInput* input) {
        if (m_nArg < m_options.images.size()) {
            *input = SInput{};
            input->name = m_options.images[m_nArg++];
            if (input->name == "-") {
                input->inMemory = true;
                input->bytes = ReadAllBytes(m_in);
            }
            return true;
        }
        std::string path;
        if (!m_list || !m_list->Next(path)) return false;
        *input = SInput{std::move(path), false, {}};
        return true;
    }

  private:
    const SBatchOptions& m_options;
    std::istream& m_in;
    std::size_t m_nArg = 0;
    std::ifstream m_file;
    std::unique_ptr<CPathListReader> m_list;
};

// Progress of a batch on standard error: a line redrawn in place on a terminal, otherwise
// (when asked for) a line every tenth of the inputs, or every 100 when their number is not
// known, with pages a second and, when the number is known, the time left.
class CProgress {
  public:
    CProgress(int mode, std::ostream& err, long long total)
        : m_err(err), m_total(total), m_start(std::chrono::steady_clock::now()) {
        const bool terminal = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
        m_bOn = mode > 0 || (mode == 0 && terminal);
        m_bInPlace = terminal;
    }
    ~CProgress() {
        if (m_bOn && m_bInPlace && m_nShownInputs >= 0) m_err << '\n' << std::flush;
    }
    void Update(long long inputs, long long pages) { Show(inputs, pages, false); }
    // The last line, when the batch ends without having shown its last count.
    void Done() {
        if (m_bOn && m_nShownInputs != m_nInputs) Show(m_nInputs, m_nPages, true);
    }

  private:
    // Whether the count of inputs is one to show now: in place at most five times a second,
    // otherwise every tenth (or hundredth) of the inputs; the last always.
    bool Due(long long inputs, double elapsed) const {
        if (inputs == m_total) return true;
        if (m_bInPlace) return elapsed - m_dLastShown >= 0.2;
        const long long every = m_total > 0 ? std::max(1LL, m_total / 10) : 100;
        return inputs % every == 0;
    }
    void Show(long long inputs, long long pages, bool last) {
        m_nInputs = inputs;
        m_nPages = pages;
        if (!m_bOn) return;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        if (!last && !Due(inputs, elapsed)) return;
        m_dLastShown = elapsed;
        m_nShownInputs = inputs;
        std::string text = fmt::format("tavrix: {} image{}", inputs, inputs == 1 ? "" : "s");
        if (m_total > 0) text += fmt::format(" of {}", m_total);
        text += fmt::format(", {} page{}, {:.1f} pages a second", pages, pages == 1 ? "" : "s",
                            elapsed > 0 ? double(pages) / elapsed : 0.0);
        if (m_total > 0 && inputs > 0) {
            const long long left = (long long)(elapsed * double(m_total - inputs) / double(inputs));
            text += fmt::format(", {}:{:02d} left", left / 60, int(left % 60));
        }
        if (m_bInPlace)
            m_err << '\r' << text << "\033[K" << std::flush;
        else
            m_err << text << '\n' << std::flush;
    }

    std::ostream& m_err;
    long long m_total;  // the number of inputs, or -1 when not known (a list)
    std::chrono::steady_clock::time_point m_start;
    bool m_bOn = false, m_bInPlace = false;
    long long m_nInputs = 0, m_nPages = 0, m_nShownInputs = -1;
    double m_dLastShown = -1.0;
};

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
            // The page keeps its header all the same, written without a string of its own.
            if (m_format == EOutputFormat::Text && m_bHeaders)
                m_out << "==> " << name << " <==\n";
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
                m_status = std::max(m_status, ExitCodeOf(page.errorKind));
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
                case EOutputFormat::Hocr:
                    m_pages.push_back(page);
                    break;
            }
        }
    }

    int Finish() {
        // A document of the pages read; none when every page failed.
        if (std::any_of(m_pages.begin(), m_pages.end(), [](auto& p) { return !p.failed; })) {
            if (m_format == EOutputFormat::Alto) m_out << AltoDocument(m_pages, m_provenance);
            if (m_format == EOutputFormat::Hocr) m_out << HocrDocument(m_pages, m_provenance);
        }
        m_out.flush();
        // The worst (highest) code of the pages, whichever failed last.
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
    CInputSource source(options, in);
    if (!source.Open(err)) return kExitUsage;
    // The first two inputs, to know whether pages need their headers.
    std::vector<SInput> first(2);
    int peeked = 0;
    // A list that goes wrong part way ends the batch there: what came before is written.
    std::string listError;
    try {
        while (peeked < 2 && source.Next(&first[std::size_t(peeked)])) ++peeked;
    } catch (const CUsageError& e) {
        if (peeked == 0) {
            err << MessageLine(e.what());
            return kExitUsage;
        }
        listError = e.what();
    }
    if (peeked == 0) {
        err << "tavrix: no IMAGE given (as arguments or with --files-from)\n";
        return kExitUsage;
    }
    first.resize(std::size_t(peeked));

    CWriter writer(options.format, peeked > 1,
                   {ProgramVersion(), ModelTitle(reader, command), options.shown}, out, err);
    CProgress progress(options.progress, err,
                       options.filesFrom.empty() ? (long long)options.images.size() : -1);
    long long inputsDone = 0, pagesDone = 0;
    auto write = [&](const std::vector<SPageRecord>& records, const std::string& name) {
        writer.Write(records, name);
        out.flush();  // each input's records out as it is read (a list may be a stream)
        pagesDone += (long long)records.size();
        progress.Update(++inputsDone, pagesDone);
    };
    const PageCallback* on = options.onPage ? &options.onPage : nullptr;
    std::size_t nextPeeked = 0;
    auto take = [&](SInput* input) {
        if (nextPeeked < first.size()) {
            *input = std::move(first[nextPeeked++]);
            return true;
        }
        if (!listError.empty()) return false;
        try {
            return source.Next(input);
        } catch (const CUsageError& e) {
            listError = e.what();
            return false;
        }
    };
    auto finish = [&] {
        progress.Done();
        const int code = writer.Finish();
        if (listError.empty()) return code;
        err << MessageLine(listError);
        return std::max(code, kExitUsage);
    };
    // The inputs read on this thread, one after the other.
    auto readHere = [&] {
        for (SInput input; take(&input);)
            write(ReadSafely(reader, command, input, on, options), input.name);
        return finish();
    };
    int jobs = options.jobs > 0 ? options.jobs : AvailableProcessors();
    // Without a list the number of inputs is known: no more threads than inputs.
    if (options.filesFrom.empty()) jobs = std::min(jobs, int(options.images.size()));
    jobs = std::max(jobs, 1);
    if (jobs == 1 || peeked == 1) return readHere();

    // Workers take the inputs in order, at most a few per worker ahead of the writer; the
    // writer writes each input's records as soon as it and those before it are read.
    struct SDone {
        std::vector<SPageRecord> records;
        std::string name;
    };
    std::map<long long, SDone> done;
    std::mutex mutex, sourceMutex;  // the state; the list, whose reading may block
    std::condition_variable changed;
    long long taken = 0, written = 0;
    bool ended = false, stop = false;
    const long long window = 4LL * jobs;
    // What ended a worker outside its reads (memory for the batch's own state ran out): the
    // input it held has no records, so the run stops with it.
    std::exception_ptr failure;
    auto takeAndRead = [&] {
        for (;;) {
            SInput input;
            long long k;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || ended || taken - written < window; });
                if (stop || ended) return;
            }
            {
                // The list is read outside the state's lock, so that the writer goes on
                // writing while a worker waits for the list's next line.
                std::lock_guard<std::mutex> reading(sourceMutex);
                const bool more = take(&input);
                std::lock_guard<std::mutex> lock(mutex);
                if (!more || stop || ended) {
                    ended = ended || !more;
                    changed.notify_all();
                    return;
                }
                k = taken++;
            }
            SDone result{ReadSafely(reader, command, input, on, options), input.name};
            if (TestFaultRequested("batch-state")) throw std::bad_alloc();
            std::lock_guard<std::mutex> lock(mutex);
            done.emplace(k, std::move(result));
            changed.notify_all();
        }
    };
    auto work = [&] {
        try {
            takeAndRead();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
            stop = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    // When the writer fails (output that cannot be written), the workers take no further
    // input and are waited for before the failure goes on up.
    auto joinAll = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
    };
    try {
        try {
            for (int t = 0; t < jobs; ++t) threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than asked for (no memory for another stack): those there are do
            // the work; with none, the inputs are read here one after the other.
            if (threads.empty()) return readHere();
        }
        for (;;) {
            SDone next;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] {
                    return done.count(written) > 0 || (ended && written == taken) || failure;
                });
                if (failure || !done.count(written)) break;
                next = std::move(done[written]);
                done.erase(written);
            }
            write(next.records, next.name);
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++written;
            }
            changed.notify_all();
        }
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
    if (failure) std::rethrow_exception(failure);
    return finish();
}

}  // namespace tavrix::cli
