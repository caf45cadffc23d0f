// _tavrix: the compiled part of the Python module. A Reader owns one loaded CPageReader and
// reads with the GIL released, so Python threads read pages in parallel on one reader; a
// Page holds the record the command line writes (to_json is its JSON Lines record) and the
// per-class outputs. features and load_samples open the feature extractor and the dataset
// readers to numpy.
#include <fmt/format.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ErrorKinds.h"
#include "core/Errors.h"
#include "core/LabelTables.h"
#include "core/Matrix.h"
#include "core/MultiPageImage.h"
#include "core/PdfApi.h"
#include "core/Processors.h"
#include "features/FeatureExtractor.h"
#include "formats/Formats.h"
#include "formats/Inputs.h"
#include "pipeline/ModelSearch.h"
#include "pipeline/PageReader.h"
#include "training/SampleFile.h"

namespace py = pybind11;
using namespace tavrix;
using namespace tavrix::formats;

namespace {

// A read page: the record the formats write, the per-class outputs of its regions.
struct SPyPage {
    // Plain C++ copies, with no link back to the reader or to Python's image, so a Page stays
    // usable after both are gone. The options that shaped the read travel inside the record as
    // record.shown, which the getters below consult.
    SPageRecord record;
    std::string modelTitle;
    std::vector<std::vector<double>> outputs;  // per region; empty for noise
};

// Built by Page.regions from one entry of the record and the outputs at the same index. It holds
// copies, so a Region outlives its Page.
struct SPyRegion {
    SRegionRecord record;
    std::vector<double> outputs;
    SRecordOptions shown;  // what the read's options add, as the records show it
};

// Exact match, case included: "Digits" is refused. Letters are called Characters in the
// enumeration, so the two vocabularies meet here. Read, ReadPages and Title all pass through this
// function, which gives them the same error for a bad kind.
EReadCommand ParseKind(const std::string& kind) {
    if (kind == "digits") return EReadCommand::Digits;
    if (kind == "letters") return EReadCommand::Characters;
    throw CUsageError("kind must be \"digits\" or \"letters\", not \"" + kind + "\"");
}

// A numpy image as a picture: H x W grey, or H x W x 3 red, green, blue; uint8. Throws
// CUsageError (tavrix.UsageError, a ValueError) for any other array.
void ImageFromArray(const py::array& array, CPageImage& image) {
    // Tested before the conversion below, whose forcecast would otherwise turn a float or 16-bit
    // array into bytes without complaint and change its values.
    if (!py::isinstance<py::array_t<std::uint8_t>>(array))
        throw CUsageError("the image array must have dtype uint8");
    // With the dtype settled, this asks for C order: a transposed or sliced array is copied into
    // contiguous rows, while one already laid out so is used as it is. The offset arithmetic below
    // depends on that layout.
    const auto a = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>(array);
    const bool rgb = a.ndim() == 3 && a.shape(2) == 3;
    // Testing ndim before shape matters, as shape(1) does not exist for a 1-D array. An H x W x 4
    // array fails too, since rgb needs exactly three channels.
    if (!(a.ndim() == 2 || rgb) || a.shape(0) < 1 || a.shape(1) < 1)
        throw CUsageError("the image array must be H x W (grey) or H x W x 3 (RGB) with H, W >= 1");
    // Widened to 64 bits before multiplying, so the size test sees the true product: 70000 x 70000
    // is 4,900,000,000, which in 32 bits would wrap to 605,032,704. The test also comes before the
    // sides are narrowed for Create.
    const auto h = static_cast<std::uint64_t>(a.shape(0)), w = static_cast<std::uint64_t>(a.shape(1));
    if (w * h > CPageImage::kMaxPixels)
        throw CUsageError("the picture is too large or has no pixels");
    image.Create(std::uint32_t(w), std::uint32_t(h), rgb ? 24 : 8);
    const std::uint8_t* src = a.data();
    for (std::uint64_t y = 0; y < h; ++y) {
        // The array's first row is the top of the picture, so it goes to the highest row index:
        // with h = 3, y = 0 fills row 2 and y = 2 fills row 0. Leaving out the reversal would read
        // the page upside down.
        std::uint8_t* row = image.GetBits(std::uint32_t(h - 1 - y));  // rows from the bottom
        if (!rgb) {
            std::copy_n(src + y * w, w, row);
            continue;
        }
        const std::uint8_t* p = src + y * w * 3;
        for (std::uint64_t x = 0; x < w; ++x) {  // stored blue, green, red
            row[3 * x] = p[3 * x + 2];
            row[3 * x + 1] = p[3 * x + 1];
            row[3 * x + 2] = p[3 * x];
        }
    }
}

// Joins a record to its outputs by position: outputs[k] belongs to record.regions[k]. A null
// result leaves outputs empty, which the regions getter accepts.
SPyPage PageOf(const SPageRecord& record, const SPageResult* result, const std::string& title) {
    SPyPage page{record, title, {}};
    if (result)
        for (const SRegionResult& r : result->regions) page.outputs.push_back(r.outputs);
    return page;
}

// Looked up when a failure has to be raised, not while this module is being initialised, so
// loading _tavrix does not itself import the tavrix package. Needs the GIL.
py::object ReadError() { return py::module_::import("tavrix").attr("ReadError"); }

// A record's image name as Python names files (os.fsdecode): bytes that are not UTF-8 come
// back as the surrogates they were given as.
py::str ImageName(const std::string& name) {
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(name.data(), Py_ssize_t(name.size()));
    if (!text) throw py::error_already_set();
    // The decoder returned a new reference, so it is stolen here; borrowing it would leak one
    // string per call.
    return py::reinterpret_steal<py::str>(text);
}

// Turns an error record into a Python ReadError. The tuple becomes the exception's arguments: kind
// name, message, image name. The error is set in the interpreter first and then picked up by
// error_already_set, which carries it through the C++ frames. Call it with the GIL held.
[[noreturn]] void Raise(const SPageRecord& record) {
    PyErr_SetObject(ReadError().ptr(),
                    py::make_tuple(ErrorKindName(record.errorKind), record.errorMessage,
                                   ImageName(record.image))
                        .ptr());
    throw py::error_already_set();
}

// The read options of a call, from its keyword arguments: threshold ("auto", the default,
// "180", "normalised", "otsu", "sauvola" or a number), remove_lines (None: automatic, True:
// always, False: never), reject_below, top, order ("labelling" or "reading"), strings,
// digits ("arabic", "persian", "ascii") and join_strokes (True, False, "on", "off" or
// "auto", the default), as the command line's.
struct SPyOptions {
    // An option can have two sides: read steers the reader, shown decides what the record and the
    // Page getters display. top, for example, sets read.topClasses and shown.top; setting just the
    // first would compute the classes while Region.top still gave None.
    SReadOptions read;
    SRecordOptions shown;
};

// Walks the keyword arguments in the order they were given and checks each value before the image
// is opened. Options that are absent keep the defaults of the two structures, apart from
// joinStrokes. Uses Python objects throughout, so it must finish before the GIL is released.
SPyOptions ParseOptions(const py::dict& options) {
    SPyOptions o;
    // Set explicitly, so a call without join_strokes gets "auto" whatever SReadOptions itself
    // starts with.
    o.read.joinStrokes = EJoinStrokes::Automatic;
    try {
        for (const auto& [key, value] : options) {
            const std::string name = py::str(key);
            if (name == "threshold") {
                o.read.threshold = ParseThreshold(py::str(value));
            } else if (name == "dpi") {
                o.read.dpi = value.cast<double>();
                // Written as a negated range rather than as two "outside" tests so that NaN is
                // refused: both comparisons are false for NaN, and the negation makes that an
                // error. reject_below uses the same form.
                if (!(o.read.dpi >= 10 && o.read.dpi <= 2400))
                    throw CUsageError("dpi must be from 10 to 2400");
            } else if (name == "remove_lines") {
                // None has to be tested before the cast, because pybind11 converts None to false
                // and the automatic choice would silently become Keep.
                o.read.lineRemoval = value.is_none()       ? ELineRemoval::Automatic
                                     : value.cast<bool>() ? ELineRemoval::Remove
                                                          : ELineRemoval::Keep;
            } else if (name == "reject_below") {
                o.read.rejectBelow = value.cast<double>();
                if (!(o.read.rejectBelow >= 0 && o.read.rejectBelow <= 1))
                    throw CUsageError("reject_below must be between 0 and 1");
                // Set even for a level of 0, which rejects nothing: Region.rejected then answers
                // False instead of None, showing that the caller did ask.
                o.shown.rejection = true;
            } else if (name == "top") {
                o.read.topClasses = value.cast<int>();
                // The range is checked after the cast to int, so 0 and negative counts get this
                // message and do not reach the reader.
                if (o.read.topClasses < 1 || o.read.topClasses > 255)
                    throw CUsageError("top must be from 1 to 255");
                o.shown.top = true;
            } else if (name == "order") {
                const std::string order = py::str(value);
                if (order != "reading" && order != "labelling")
                    throw CUsageError("order must be \"labelling\" or \"reading\"");
                o.read.readingOrder = o.shown.lines = order == "reading";
            } else if (name == "strings") {
                // A true value switches on line numbers and reading order as well, since strings
                // are made of whole text lines. A false value changes nothing, so it does not
                // cancel an order="reading" given beside it.
                if (value.cast<bool>())
                    o.shown.strings = o.shown.lines = o.read.readingOrder = true;
            } else if (name == "digits") {
                o.read.digitScript = ParseDigitScript(py::str(value));
                o.shown.digitLabels = true;
            } else if (name == "join_strokes") {
                // Booleans are handled before text: str(True) is "True", which ParseJoinStrokes
                // would lower to "true" and refuse, as it knows just on, off and auto.
                o.read.joinStrokes =
                    py::isinstance<py::bool_>(value)
                        ? (value.cast<bool>() ? EJoinStrokes::On : EJoinStrokes::Off)
                        : ParseJoinStrokes(py::str(value));
            } else {
                // A TypeError, as Python gives for an unexpected keyword argument. Neither handler
                // below catches it, so it reaches the caller unchanged.
                throw py::type_error("unknown read option \"" + name + "\"");
            }
        }
    } catch (const CUsageError&) {
        // Usage errors pass through untouched. The handler after this one is for the library's
        // other errors, which are raised again as usage errors with the same text, so a bad option
        // value has one exception type whichever parser found it.
        throw;
    } catch (const CTavrixError& e) {  // a threshold or digit script that is no such thing
        throw CUsageError(e.what());
    }
    return o;
}

// A path as the file system has it: str (a name that is not UTF-8 comes as os.fsdecode
// gives it, with surrogates), or an os.PathLike of either.
std::string FileName(const py::object& path) {
    // os.fsencode does the type check too: anything that is not str, bytes or os.PathLike raises
    // TypeError here. The result is the raw bytes of the name, which ImageName later decodes the
    // opposite way.
    return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// Holds the one CPageReader that all reads of a Python Reader share. The read methods follow one
// pattern: parse the Python arguments and copy the image data with the GIL held, run the
// recognition on C++ values alone with it released, then build the Page objects once it is held
// again. Code added inside a released block must not touch a Python object.
class CPyReader {
  public:
    // Loads both sets; a set that fails names the directories it was looked for in.
    explicit CPyReader(const std::vector<std::string>& searchPath) {
        // Both sets are loaded up front, so no read has to load one later while other threads use
        // the reader. The price is that a failure of either set stops construction, even for a
        // caller who wants only the other kind.
        for (const EReadCommand command : {EReadCommand::Digits, EReadCommand::Characters}) {
            try {
                m_reader.Load(searchPath, command);
            } catch (const CModelSetError& e) {
                // Thrown again as the same type, so Python still sees the model set error; the
                // text gains the places searched and the argument that changes them.
                throw CModelSetError(std::string(e.what()) + "; " +
                                     DescribeModelSearch(searchPath, SetFileName(command)) +
                                     " (Reader(models=DIR) names the directory)");
            }
        }
    }

    // One page of a path, of encoded bytes or of a numpy array.
    SPyPage Read(const py::object& image, const std::string& kind, int page,
                 const std::string& name, const py::dict& options) {
        const EReadCommand command = ParseKind(kind);
        const SPyOptions o = ParseOptions(options);
        // Kind, options and page number are checked before the image is touched, so a mistake in
        // the call is reported as such even if the file is unreadable as well.
        if (page < 1) throw CUsageError("page numbers start at 1");
        const std::string title = ModelTitle(m_reader, command);
        if (py::isinstance<py::array>(image)) {
            CPageImage picture;
            const std::string shown = name.empty() ? "<array>" : name;
            // Copies the pixels while the GIL is held. The read below works on this private
            // picture, so other Python threads may change the array meanwhile without affecting
            // the result.
            ImageFromArray(image.cast<py::array>(), picture);
            if (page != 1) throw CUsageError("an array holds one page");
            SPageResult result;
            // Carries a failure out of the released block. Raise builds Python objects, so the
            // exception is stored here and dealt with after the block has ended and its destructor
            // has taken the GIL back.
            std::exception_ptr failure;
            {
                py::gil_scoped_release release;
                try {
                    // Whatever this throws is caught, so for an array a failed read surfaces as
                    // ReadError with a kind, just as a failed file does, and not as the type the
                    // exception translator would choose.
                    m_reader.Read(command, picture, result, o.read);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (failure) Raise(ErrorRecord(command, shown, failure));
            // Page number 0 marks an image that is not part of a multi-page file, the convention
            // Page.page documents.
            return PageOf(RecordOf(result, shown, 0, o.shown), &result, title);
        }
        SInput input;
        // Tested before the path branch, because os.fsencode accepts bytes as well and would take
        // the encoded picture for a file name. The content is copied into input, so the released
        // read does not depend on the Python buffer.
        if (py::isinstance<py::bytes>(image) || py::isinstance<py::bytearray>(image)) {
            const std::string data = image.cast<std::string>();
            input.name = name.empty() ? "<bytes>" : name;
            input.inMemory = true;
            input.bytes.assign(data.begin(), data.end());
        } else {
            input.name = FileName(image);
        }
        std::vector<SPageRecord> records;
        std::vector<SPageResult> results;
        {
            py::gil_scoped_release release;
            // No page number is passed, so the whole input is read even when one page is wanted.
            // Callers who need several pages of one file do better with read_pages than with
            // repeated calls of read.
            records = ReadInputPages(m_reader, command, input, &results, nullptr, o.read, o.shown);
        }
        // A lone failed record with page 0 means the input as a whole could not be read. It is
        // raised before the range test: otherwise asking for page 3 of a damaged file would say
        // that it has 1 page(s) and hide the real cause.
        if (records.size() == 1 && records[0].failed && records[0].page == 0) Raise(records[0]);
        // Page numbers start at 1, so with 2 records page 2 is the last valid one and page 3
        // raises IndexError.
        if (page > int(records.size()))
            throw py::index_error("\"" + input.name + "\" has " + std::to_string(records.size()) +
                                  " page(s)");
        const SPageRecord& rec = records[page - 1];
        // Failure of the requested page alone; failures of other pages in the file do not matter
        // to this call.
        if (rec.failed) Raise(rec);
        // Relies on results running parallel to records, one entry for each page at the same
        // index.
        return PageOf(rec, &results[page - 1], title);
    }

    // Every page of a path or encoded bytes, failures as error records (never raises for
    // the file itself). name, when given (str, bytes or os.PathLike), is what the records
    // call the image in place of the path or "<bytes>".
    std::vector<SPyPage> ReadPages(const py::object& image, const std::string& kind,
                                   const py::dict& options, const py::object& name) {
        const EReadCommand command = ParseKind(kind);
        const SPyOptions o = ParseOptions(options);
        const std::string title = ModelTitle(m_reader, command);
        SInput input;
        if (py::isinstance<py::bytes>(image)) {
            const std::string data = image.cast<std::string>();
            input.name = "<bytes>";
            input.inMemory = true;
            input.bytes.assign(data.begin(), data.end());
        } else {
            input.name = FileName(image);
        }
        std::vector<SPageRecord> records;
        {
            py::gil_scoped_release release;
            // No per-class results are requested, so PageOf receives null below and Region.outputs
            // is empty for pages read this way. The values in the record itself, such as
            // confidence and top, do not depend on them.
            records = ReadInputPages(m_reader, command, input, nullptr, nullptr, o.read, o.shown);
        }
        // Applied after the read, because until then input.name is the path to open. It renames
        // failed records too, so errors also carry the caller's name.
        if (!name.is_none()) {
            const std::string shown = FileName(name);
            for (SPageRecord& r : records) r.image = shown;
        }
        std::vector<SPyPage> pages;
        for (const SPageRecord& r : records) pages.push_back(PageOf(r, nullptr, title));
        return pages;
    }

    std::string Title(const std::string& kind) const {
        // Does not read anything; an unknown kind raises the same usage error as in read.
        return ModelTitle(m_reader, ParseKind(kind));
    }

  private:
    CPageReader m_reader;
};

// Accepts one string such as "1,12" or an iterable whose items are numbers or such strings, mixed
// freely. The order is kept and repeated types are not removed here.
std::vector<unsigned char> TypesFrom(const py::object& types) {
    // A str must be recognised first, since Python can iterate it too: "1,12" would fall apart
    // into "1", ",", "1" and "2".
    if (py::isinstance<py::str>(types)) return ParseFeatureTypes(types.cast<std::string>());
    std::vector<unsigned char> out;
    for (const py::handle t : types) {
        if (py::isinstance<py::str>(t)) {
            for (unsigned char v : ParseFeatureTypes(t.cast<std::string>())) out.push_back(v);
        } else {
            const int v = t.cast<int>();
            // Checked while still an int. After narrowing to unsigned char, 257 would have become
            // 1, a valid but wrong type.
            if (v < 0 || v >= kFeatureTypeCount)
                throw CUsageError("feature type " + std::to_string(v) + " is no type (0 .. 21)");
            out.push_back(static_cast<unsigned char>(v));
        }
    }
    return out;
}

// A region image (ink: any non-zero value) as the extractor's 0/1 matrix.
CMatrix<unsigned char> RegionFrom(const py::array& array) {
    // C order is requested so that the index r * columns + c below also holds for slices and
    // transposed arrays.
    const auto a = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>(array);
    if (a.ndim() != 2 || a.shape(0) < 1 || a.shape(1) < 1)
        throw CUsageError("a region image must be a non-empty 2-D array");
    CMatrix<unsigned char> m;
    RequireAllocated(m.init(int(a.shape(0)), int(a.shape(1)), false, 0));
    const std::uint8_t* p = a.data();
    for (int r = 0; r < m.m_nRows; ++r)
        for (int c = 0; c < m.m_nCols; ++c) m[r][c] = p[r * a.shape(1) + c] ? 1 : 0;
    return m;
}

// One array gives a 1-D vector; any other iterable of arrays gives a 2-D array with a row for each
// region. A 3-D numpy stack counts as one array and is refused by RegionFrom, so stacks have to be
// passed as a list.
py::array_t<double> Features(const py::object& image, const py::object& types, float scale) {
    // As the command line's --scale: a finite number above 0.
    if (!(std::isfinite(scale) && scale > 0))
        throw CUsageError("scale must be a finite number above 0, not " + std::to_string(scale));
    CFeatureExtractor extractor(TypesFrom(types), scale);
    const bool many = !py::isinstance<py::array>(image);
    std::vector<CMatrix<unsigned char>> regions;
    // All regions are converted before the GIL is released; the extraction loop then works on C++
    // matrices alone.
    if (many)
        for (const py::handle h : image) regions.push_back(RegionFrom(py::cast<py::array>(h)));
    else
        regions.push_back(RegionFrom(image.cast<py::array>()));
    // The vector length is the first extraction's count; every region has the same.
    std::vector<double> values;
    // Stays 0 when the sequence is empty, which makes the result an array of shape (0, 0) instead
    // of an error.
    int count = 0;
    {
        py::gil_scoped_release release;
        for (auto& r : regions) {
            extractor.Extract(&r);
            count = extractor.m_nCount;
            // The values are copied out after each region because the same extractor serves the
            // next one. Just the first m_nCount entries of the buffer are taken.
            values.insert(values.end(), extractor.m_vBuffer.begin(),
                          extractor.m_vBuffer.begin() + count);
        }
    }
    std::vector<py::ssize_t> shape;
    // Three regions of 40 values each give the shape (3, 40); a single array gives (40).
    if (many) shape.push_back(py::ssize_t(regions.size()));
    shape.push_back(count);
    py::array_t<double> out(shape);
    // The values were appended region after region, which is the row order of a C-ordered array,
    // so one flat copy fills it.
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

// Returns a list of uint8 images and an int32 array of labels, matched by index. The images are a
// list and not one 3-D array, so they may differ in size.
py::tuple LoadSamples(const std::string& path) {
    std::vector<SSample> samples;
    {
        py::gil_scoped_release release;
        // Reading the file needs no Python object, so other threads can run meanwhile. The arrays
        // below are created after the GIL is back.
        samples = ReadSampleFile(path);
    }
    py::list images;
    py::array_t<std::int32_t> labels(py::ssize_t(samples.size()));
    auto* l = labels.mutable_data();
    for (size_t k = 0; k < samples.size(); ++k) {
        const auto& m = samples[k].image;
        // A new array that owns its memory, so the images stay valid once samples is destroyed on
        // return.
        py::array_t<std::uint8_t> img({py::ssize_t(m.m_nRows), py::ssize_t(m.m_nCols)});
        auto* p = img.mutable_data();
        // Copied one row at a time through m[r], which assumes nothing about how the matrix places
        // its rows in memory.
        for (int r = 0; r < m.m_nRows; ++r) std::copy_n(m[r], m.m_nCols, p + r * m.m_nCols);
        images.append(img);
        l[k] = samples[k].nLabel;
    }
    return py::make_tuple(images, labels);
}

// One Python exception type per error kind, from the table of the kinds: tavrix.Error, and
// below it each kind's type, derived from its tavrix base and from the built-in exception
// Python code expects (ImageError an OSError, UsageError a ValueError, OutOfMemoryError a
// MemoryError, ...). The system's exceptions and std::bad_alloc are raised as the type of
// their kind with their text; anything else goes on to pybind11's own translation.
void RegisterErrorTypes(py::module_& m) {
    // Static so that the translator below can reach it without a capture: pybind11 takes a plain
    // function pointer there. The elements are handles, not objects, so no reference is dropped
    // when statics are destroyed after the interpreter has ended. Indexed by the value of the
    // kind, so the values must run from 0 up to the table's size less one.
    static py::handle types[std::size(kErrorKinds)];
    const py::module_ builtins = py::module_::import("builtins");
    // The order of the table matters: a kind's parent must stand before it, since types[parent] is
    // read while the child is being made. Failure, the root, therefore comes ahead of the kinds
    // derived from it.
    for (const SErrorKindInfo& k : kErrorKinds) {
        const int i = static_cast<int>(k.kind);
        py::object bases;
        if (k.kind == EErrorKind::Failure)
            bases = py::reinterpret_borrow<py::object>(PyExc_Exception);
        else if (k.pythonAlso)
            bases = py::make_tuple(types[static_cast<int>(k.pythonParent)],
                                   builtins.attr(k.pythonAlso));
        else
            bases = py::make_tuple(types[static_cast<int>(k.pythonParent)]);
        // The part before the dot becomes the type's __module__, so tracebacks show
        // tavrix.UsageError and not the name of this compiled module.
        const std::string name = std::string("tavrix.") + k.pythonName;
        PyObject* type = PyErr_NewException(name.c_str(), bases.ptr(), nullptr);
        if (!type) throw py::error_already_set();
        types[i] = type;  // kept for the life of the process, as pybind11's own types
        // add_object takes a reference of its own, so the one stored in types stays valid even if
        // the attribute is deleted from the module.
        m.add_object(k.pythonName, py::handle(type));
    }
    py::register_exception_translator([](std::exception_ptr p) {
        // An empty pointer holds nothing to translate, and rethrowing it would be undefined.
        if (!p) return;
        try {
            // Rethrowing is how the stored exception regains its type. One that neither handler
            // matches leaves this function, and pybind11 then offers it to the next translator.
            std::rethrow_exception(p);
        } catch (const CTavrixError& e) {
            PyErr_SetString(types[static_cast<int>(ErrorKindOf(p))].ptr(), e.what());
        } catch (const std::bad_alloc&) {
            // Uses a fixed text, as what() of bad_alloc differs between standard libraries. The
            // type is the same one a memory error reported by the library itself gets.
            PyErr_SetString(types[static_cast<int>(EErrorKind::OutOfMemory)].ptr(),
                            "out of memory");
        }
    });
}

}  // namespace

// Runs once, when the module is first imported. What has to exist before the first call from
// Python, namely the PDF reader, numpy's lookup and the exception types, is set up ahead of the
// classes and functions.
PYBIND11_MODULE(_tavrix, m) {
    m.doc() = "Compiled part of the tavrix module";
    m.attr("__version__") = ProgramVersion();
    // The PDF reader is linked in: no module to look for beside the interpreter.
    tavrix::SetPdfApi(tavrix_pdf_api());
    // pybind11 looks numpy up once, in a function-local static whose initialisation imports
    // numpy; done here, under the import lock, rather than by the first of several threads
    // (another thread could take the GIL during that import and wait on the static for ever).
    py::module_::import("numpy");
    (void)py::array_t<std::uint8_t>(py::ssize_t(0));
    (void)py::array_t<double>(py::ssize_t(0));
    // Must have run before a bound function can throw, since the translator looks up its types in
    // the table filled here.
    RegisterErrorTypes(m);

    // The getters use None in two senses: the region is noise and has no such value, or the option
    // that would show the value was not given. The second is decided by shown, so it is the same
    // for all regions of a page. Getters that may return None declare py::object, because their
    // branches have different types.
    py::class_<SPyRegion>(m, "Region",
                          "One region of a read page: its box, ink and what it was read as; "
                          "the fields of a region of the JSON record")
        .def_property_readonly(
            "x", [](const SPyRegion& r) { return r.record.x; }, "Left column of the box")
        .def_property_readonly(
            "y", [](const SPyRegion& r) { return r.record.y; }, "Top row of the box")
        .def_property_readonly(
            "width", [](const SPyRegion& r) { return r.record.width; },
            "Width of the box in pixels")
        .def_property_readonly(
            "height", [](const SPyRegion& r) { return r.record.height; },
            "Height of the box in pixels")
        .def_property_readonly(
            "box",
            [](const SPyRegion& r) {
                return py::make_tuple(r.record.x, r.record.y, r.record.width, r.record.height);
            },
            "(x, y, width, height)")
        .def_property_readonly(
            "pixels", [](const SPyRegion& r) { return r.record.pixels; },
            "Ink pixels of the region (of all its parts, for a letter)")
        .def_property_readonly(
            "noise", [](const SPyRegion& r) { return r.record.noise; },
            "True for a region too small to read: it has no class")
        .def_property_readonly(
            "class_",
            [](const SPyRegion& r) -> py::object {
                if (r.record.noise) return py::none();
                return py::int_(r.record.classIndex);
            },
            "The class index (-1 when the set gives no answer); None for noise")
        .def_property_readonly(
            "label",
            [](const SPyRegion& r) -> py::object {
                // Noise is tested as well as hasLabel, so a region without a class cannot show a
                // label.
                if (r.record.noise || !r.record.hasLabel) return py::none();
                return py::str(r.record.label);
            },
            "The label of the class (a digit or letter); None for noise or a class with no label")
        .def_property_readonly(
            "confidence",
            [](const SPyRegion& r) -> py::object {
                if (r.record.noise) return py::none();
                return py::float_(r.record.confidence);
            },
            "How sure the read is, from 0 to 1; None for noise")
        .def_property_readonly(
            "output",
            [](const SPyRegion& r) -> py::object {
                if (r.record.noise) return py::none();
                return py::float_(r.record.output);
            },
            "The combined output of the winning class; None for noise")
        .def_property_readonly(
            "outputs",
            [](const SPyRegion& r) {
                // Given no owner object, pybind11 copies the data. Each access returns a fresh
                // array, and writing to it does not change the Region.
                return py::array_t<double>(py::ssize_t(r.outputs.size()), r.outputs.data());
            },
            "The combined output of every class (empty for noise)")
        .def_property_readonly(
            "rejected",
            [](const SPyRegion& r) -> py::object {
                if (!r.shown.rejection) return py::none();
                // Noise answers False, not None: it has no confidence to compare, and None is kept
                // for reads without reject_below.
                return py::bool_(!r.record.noise && r.record.rejected);
            },
            "With reject_below: whether the confidence is below it; otherwise None")
        .def_property_readonly(
            "top",
            [](const SPyRegion& r) -> py::object {
                if (!r.shown.top) return py::none();
                py::list top;
                for (std::size_t k = 0; k < r.record.top.size(); ++k) {
                    // Guards against fewer labels than classes. The conditional produces a
                    // temporary string, which the const reference keeps alive to the end of the
                    // iteration.
                    const std::string& label =
                        k < r.record.topLabels.size() ? r.record.topLabels[k] : "";
                    top.append(
                        py::make_tuple(r.record.top[k].first,
                                       label.empty() ? py::object(py::none()) : py::str(label),
                                       r.record.top[k].second));
                }
                return py::object(std::move(top));
            },
            "With top=K: the K best classes as (class, label, output); otherwise None")
        .def_property_readonly(
            "line",
            [](const SPyRegion& r) -> py::object {
                if (!r.shown.lines) return py::none();
                return py::int_(r.record.line);
            },
            "With order=\"reading\": the text line the region is on; otherwise None")
        .def("__repr__", [](const SPyRegion& r) {
            // For example "<Region 10,20 15x30 class 7 '7' confidence 0.912>", or "<Region 10,20
            // 2x1 noise>". The quoted label is left out when the class has none.
            std::string what = r.record.noise
                                   ? std::string("noise")
                                   : "class " + std::to_string(r.record.classIndex) +
                                         (r.record.hasLabel ? " '" + r.record.label + "'" : "") +
                                         fmt::format(" confidence {:.3f}", r.record.confidence);
            return fmt::format("<Region {},{} {}x{} {}>", r.record.x, r.record.y, r.record.width,
                               r.record.height, what);
        });

    // The text forms are produced from the record at each call and not stored. A failed page is
    // still a Page: its error is set, and to_json and to_tsv pass its record on, while to_alto and
    // to_hocr raise.
    py::class_<SPyPage>(m, "Page",
                        "One read page (or a page that failed, with error set): the fields of "
                        "the JSON record and the command line's formats")
        .def_property_readonly("image", [](const SPyPage& p) { return ImageName(p.record.image); },
                               "The image's name as given")
        .def_property_readonly("page", [](const SPyPage& p) { return p.record.page; },
                               "The page of a multi-page file, from 1; 0 for a one-page file")
        .def_property_readonly("kind", [](const SPyPage& p) { return CommandName(p.record.command); },
                               "\"digits\" or \"letters\"")
        .def_property_readonly("width", [](const SPyPage& p) { return p.record.width; },
                               "Width of the page in pixels")
        .def_property_readonly("height", [](const SPyPage& p) { return p.record.height; },
                               "Height of the page in pixels")
        .def_property_readonly("model_title", [](const SPyPage& p) { return p.modelTitle; },
                               "The title of the model set that read the page")
        .def_property_readonly("version", [](const SPyPage&) { return std::string(ProgramVersion()); },
                               "The version of the program that read the page")
        .def_property_readonly("threshold", [](const SPyPage& p) { return p.record.threshold; },
                               "The binarisation that read the page (\"180\", \"normalised\", ...)")
        .def_property_readonly("warning", [](const SPyPage& p) -> py::object {
            if (p.record.warning.empty()) return py::none();
            return py::str(p.record.warning);
        }, "Why the page's binarisation looks wrong, or None")
        .def_property_readonly("strings", [](const SPyPage& p) -> py::object {
            // Decided by the option and not by the content, so a page without text read with
            // strings=True gives an empty list, not None.
            if (!p.record.shown.strings) return py::none();
            return py::cast(p.record.strings);
        }, "With strings=True: each text line as one string; otherwise None")
        .def_property_readonly("error", [](const SPyPage& p) -> py::object {
            if (!p.record.failed) return py::none();
            py::dict d;
            d["kind"] = ErrorKindName(p.record.errorKind);
            d["message"] = p.record.errorMessage;
            return d;
        }, "None, or {\"kind\", \"message\"} for a page that could not be read")
        .def_property_readonly("regions", [](const SPyPage& p) {
            // Builds and copies the whole list on each access. Loops should fetch page.regions
            // once and keep it; len(page) gives the count without copying.
            std::vector<SPyRegion> out;
            for (size_t k = 0; k < p.record.regions.size(); ++k)
                out.push_back({p.record.regions[k],
                               k < p.outputs.size() ? p.outputs[k] : std::vector<double>{},
                               p.record.shown});
            return out;
        }, "The regions, in labelling order or, with order=\"reading\", in reading order")
        .def("__repr__", [](const SPyPage& p) {
            // Python's repr adds the quotes and also escapes surrogates. A name with a byte that
            // is not UTF-8 could not be cast to a UTF-8 string directly, but its repr can.
            const std::string image = py::repr(ImageName(p.record.image)).cast<std::string>();
            const std::string where =
                p.record.page > 0 ? fmt::format(" page {}", p.record.page) : std::string();
            // A failed page shows its kind and message, as in "<Page 'a.tif' page 2 KIND:
            // MESSAGE>"; a read one ends like "digits 800x600: 12 regions". Page 0 is left out of
            // both.
            if (p.record.failed)
                return fmt::format("<Page {}{} {}: {}>", image, where,
                                   ErrorKindName(p.record.errorKind), p.record.errorMessage);
            return fmt::format("<Page {}{} {} {}x{}: {} regions>", image, where,
                               CommandName(p.record.command), p.record.width, p.record.height,
                               p.record.regions.size());
        })
        .def("to_json", [](const SPyPage& p) { return JsonRecord(p.record); },
             "The JSON Lines record the command line writes for this page")
        .def("lines", [](const SPyPage& p) { return TextLines(p.record); },
             "The result lines of the command line's text output")
        .def("to_tsv", [](const SPyPage& p, bool header) {
                 // The header is built from this page's own options, as the rows are, so the
                 // columns agree. To put several pages in one table, read them with the same
                 // options and pass header=False for all but the first.
                 std::string out = header ? TsvHeader({ProgramVersion(), p.modelTitle, p.record.shown}) : "";
                 return out + TsvRows(p.record);
             }, py::arg("header") = true,
             "The TSV rows the command line writes for this page, after its header by default")
        .def("to_alto", [](const SPyPage& p) {
            // A failed page has no content to lay out, so its stored error is raised as ReadError,
            // the same exception read would have given.
            if (p.record.failed) Raise(p.record);
            return AltoDocument({p.record}, {ProgramVersion(), p.modelTitle, p.record.shown});
        }, "The page as an ALTO v4 document, as `tavrix digits --format alto` writes it")
        .def("to_hocr", [](const SPyPage& p) {
            // Same rule as to_alto: the stored error is raised and no document is made.
            if (p.record.failed) Raise(p.record);
            return HocrDocument({p.record}, {ProgramVersion(), p.modelTitle, p.record.shown});
        }, "The page as an hOCR 1.2 document, as `tavrix digits --format hocr` writes it")
        .def("__len__", [](const SPyPage& p) { return p.record.regions.size(); });

    // The GIL is released inside the methods and not by a call guard here, because they handle
    // Python objects both before and after the read. The default options dictionary is a single
    // object shared by all calls; ParseOptions just iterates over it.
    py::class_<CPyReader>(m, "Reader")
        .def(py::init<const std::vector<std::string>&>(), py::arg("search_path"))
        .def("read", &CPyReader::Read, py::arg("image"), py::arg("kind") = "digits",
             py::arg("page") = 1, py::arg("name") = "", py::arg("options") = py::dict())
        .def("read_pages", &CPyReader::ReadPages, py::arg("image"), py::arg("kind") = "digits",
             py::arg("options") = py::dict(), py::arg("name") = py::none())
        .def("model_title", &CPyReader::Title, py::arg("kind") = "digits");

    // The default types are text, so they take the string branch of TypesFrom.
    m.def("features", &Features, py::arg("image"), py::arg("types") = "1,12",
          py::arg("scale") = 2.0f);
    m.def("load_samples", &LoadSamples, py::arg("path"));
#ifdef TAVRIX_TEST_HOOKS
    // For the tests of the error types: throws the C++ exception of the kind named as in
    // the error records, with text.
    m.def("_throw_error_of_kind", [](const std::string& record, const std::string& text) {
        // Looks the name up in the same table that RegisterErrorTypes uses, so a test can go
        // through the kinds and see the Python type of each.
        for (const SErrorKindInfo& k : kErrorKinds)
            if (record == k.record) ThrowErrorOfKind(k.kind, text);
        // bad_alloc is a standard exception and not a kind of the table, so it has a name of its
        // own here; it exercises the translator's second handler.
        if (record == "bad_alloc") throw std::bad_alloc();
        throw CUsageError("no error kind \"" + record + "\"");
    });
#endif
    m.def(
        "_read_path_list",
        [](const py::bytes& data, const std::string& name, bool nul) {
            // The stream works on its own copy of the data. Binary mode keeps line ends and NUL
            // bytes as they are, on which the list's rules depend.
            std::istringstream in(std::string(data), std::ios::binary);
            CPathListReader list(in, name, nul);
            py::list paths;
            // Paths are returned as bytes because a file name need not be valid UTF-8; a
            // conversion to str could fail or alter it.
            for (std::string path; list.Next(path);) paths.append(py::bytes(path));
            return paths;
        },
        py::arg("data"), py::arg("name"), py::arg("nul"),
        "The paths of a --files-from list held in data, as bytes, by the command line's rules "
        "(UsageError naming name and the line for a NUL byte, an over-long or an empty "
        "NUL-ended entry).");
    m.def("available_processors", &tavrix::AvailableProcessors,
          "The processors this process may use: its affinity mask (taskset) and its cgroup's "
          "CPU quota; read_many's default jobs.");
}
