// The model set object and its "MCS 1.0" file: magic, 400 reserved bytes, set code,
// feature list, member records (each read and written by its kind, MemberFile.h), UTF-16LE
// labels and title, and for a set with stages the stage record (Stages.h).
// The loader checks every read, count and member against the file's size and the first
// member; a set that fails is left empty and the failure goes to the error hook.
#include "classifiers/ModelSet.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "classifiers/BinaryIO.h"
#include "classifiers/MemberFile.h"
#include "classifiers/Utf16.h"
#include "core/HugeArena.h"
#include "core/OutputFile.h"

namespace tavrix {

using tavrix::CTavrixError;
using tavrix::io::CRecordReader;
using tavrix::io::CRecordWriter;

namespace {

constexpr char kSetMagic[7] = {'M', 'C', 'S', ' ', '1', '.', '0'};
constexpr int kReservedBytes = 400;

// The feature scale in the reserved block: the tag "TXSC", then the value as float32.
constexpr char kScaleTag[4] = {'T', 'X', 'S', 'C'};

// Gives the feature scale kept in the first eight bytes of the reserved block, or 0 when there is
// none. A block without the tag counts as no scale, and so does a tagged value that is NaN,
// infinite, zero or negative.
float ScaleFromReserved(const unsigned char* reserved) {
    if (!std::equal(kScaleTag, kScaleTag + 4, reserved)) return 0.0f;
    float scale = 0.0f;
    std::memcpy(&scale, reserved + 4, sizeof scale);  // little-endian, as the file
    return std::isfinite(scale) && scale > 0.0f ? scale : 0.0f;
}

void ScaleToReserved(float scale, unsigned char* reserved) {
    // Written as a negated comparison so that NaN is turned away as well as 0 and negatives. The
    // block then stays untagged, which ScaleFromReserved reads back as 0.
    if (!(scale > 0.0f)) return;
    std::memcpy(reserved, kScaleTag, 4);
    std::memcpy(reserved + 4, &scale, sizeof scale);
}

std::string MemberField(int i, const std::string& what) {
    return "member " + std::to_string(i) + ": " + what;
}

// Checks that a member agrees with the set built so far; returns what is wrong or "".
// Members agree when they have the same outputs and read the same feature values; the
// convolutional ones read the grid after those values.
std::string CheckMember(const CMCS& set, const CMember& m) {
    const int outputs = m.GetOutputCount();
    if (m.GetInputCount() < 1 || outputs < 1) return "has no inputs or no outputs";
    if (outputs > kMaxSetClasses)
        return "has " + std::to_string(outputs) + " outputs, a set holds at most " +
               std::to_string(kMaxSetClasses) + " classes";
    // The first member has nothing to agree with; it sets the feature and output counts that later
    // ones must match.
    if (set.m_nMembers == 0) return "";
    const CMember& first = *set.m_pMembers[0];
    // Feature values are compared, not input counts, so kinds can be mixed: a perceptron with 200
    // inputs and a network that reads its grid after 200 values both report 200 here, though their
    // input counts differ.
    if (m.FeatureValues() != first.FeatureValues() || outputs != first.GetOutputCount()) {
        const bool grid = m.ReadsGrid() || first.ReadsGrid();
        const char* what = grid ? " feature values and " : " inputs and ";
        return "has " + std::to_string(grid ? m.FeatureValues() : m.GetInputCount()) + what +
               std::to_string(outputs) + " outputs, the first member " +
               std::to_string(grid ? first.FeatureValues() : first.GetInputCount()) + " and " +
               std::to_string(first.GetOutputCount());
    }
    return "";
}

std::vector<std::uint16_t> ReadUnits(CRecordReader& r, int n, const std::string& field) {
    // Comes before the vector is sized, so that a damaged length is refused before memory is taken
    // for it.
    r.Require(n, 2, field);
    std::vector<std::uint16_t> units(n);
    for (auto& u : units) u = r.Value<std::uint16_t>(field);
    return units;
}

}  // namespace

CMCS::CMCS() = default;

CMCS::~CMCS() {
    Clear();
}

void CMCS::Clear() {
    // Goes over every slot, not just the first m_nMembers, so no member outlives the reset.
    for (auto& m : m_pMembers) m.reset();
    m_nMembers = 0;
    m_nClasses = 0;
    m_dErrorSum = 0.0;
    m_dWeightSum = 0.0;
    m_nSetCode = 0;
    m_vLabels.release();
    m_vFeatures.release();
    m_fFeatureScale = 0.0f;
    m_strTitle.clear();
    m_Stages = {};
}

// Takes ownership in either case: a member that is refused is destroyed when the call returns. The
// error and weight sums take the member's values as they are now, so a later SetError or SetWeight
// on it does not reach them.
bool CMCS::AddMember(std::unique_ptr<CMember> member) {
    if (!member || m_nMembers >= kMaxSetMembers || !CheckMember(*this, *member).empty())
        return false;
    if (m_nMembers == 0) m_nClasses = static_cast<std::int16_t>(member->GetOutputCount());
    m_dErrorSum += member->Error();
    m_dWeightSum += member->Weight();
    m_pMembers[m_nMembers++] = std::move(member);
    return true;
}

void CMCS::SetLabels(const std::vector<std::string>& labels) {
    RequireAllocated(m_vLabels.init(static_cast<int>(labels.size())));
    for (int i = 0; i < m_vLabels.size(); ++i) m_vLabels[i] = labels[i];
}

int CMCS::LoadSet(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // errno is put into the message at once, before other calls can change it.
    if (!in)
        throw CModelSetError("Model set \"" + path +
                             "\" cannot be opened: " + std::strerror(errno));
    return LoadSet(in, path);
}

// The name serves only the failure message. Errors of other types than CModelSetError pass through
// as Read threw them. Returns the number of members loaded.
int CMCS::LoadSet(std::istream& in, const std::string& name) {
    try {
        Read(in);
    } catch (const CModelSetError& e) {
        throw CModelSetError("Model set \"" + name + "\" could not be read: " + e.what());
    }
    return m_nMembers;
}

void CMCS::Read(std::istream& in) {
    // Loading must start from an empty set, because CheckMember and AddMember take m_nMembers == 0
    // to mean that the next member is the first.
    Clear();
    try {
        LoadFrom(in);
    } catch (const COutOfMemoryError&) {
        // Memory failures have their own handlers ahead of the general one, so callers can tell
        // them from a damaged file; the general handler would turn them into CModelSetError. Each
        // path empties the set, so no half-loaded state is left.
        Clear();
        throw;
    } catch (const std::bad_alloc&) {
        Clear();
        throw;
    } catch (const std::exception& e) {
        Clear();
        throw CModelSetError(e.what());
    }
}

// Reads the fields strictly in file order straight into the set. It does not clean up after a
// failure itself; Read does that, so call it only from there.
void CMCS::LoadFrom(std::istream& in) {
    {
        // This reader and the arena live only as long as the block. Labels, title and stage record
        // are read after the arena's scope has closed.
        CRecordReader r(in);
        // The members' weights are about as large as the file: one arena of that size holds
        // them, on huge pages where the kernel gives them.
        const CHugeArenaScope arena(r.Left());
        char magic[7];
        r.Bytes(magic, sizeof magic, "magic");  // any seven bytes are accepted
        unsigned char reserved[kReservedBytes];
        r.Bytes(reserved, kReservedBytes, "reserved block");
        m_fFeatureScale = ScaleFromReserved(reserved);
        m_nSetCode = r.Value<std::uint8_t>("set code");
        const std::int32_t n = r.Value<std::int32_t>("feature-list length");
        // The length comes from the file, so it is checked before init allocates that much.
        r.Require(n, 1, "feature list");
        if (!m_vFeatures.init(n)) throw COutOfMemoryError("feature list cannot be allocated");
        r.Bytes(m_vFeatures.m_pData, n, "feature list");

        const int count = r.Value<std::int16_t>("member count");
        if (count < 1 || count > kMaxSetMembers)
            throw CTavrixError("member count " + std::to_string(count) + " is outside 1 to " +
                               std::to_string(kMaxSetMembers));
        for (int i = 0; i < count; ++i) {
            // The kind byte is only looked at, not consumed, because it belongs to the record:
            // ReadMember expects the stream to stand on it.
            const unsigned char kind = r.Peek(MemberField(i, "kind"));
            std::unique_ptr<CMember> member;
            try {
                member = ReadMember(in, kind);
            } catch (const COutOfMemoryError&) {
                // Passed on unchanged, without the member number, so that Read still recognises it
                // as a memory failure.
                throw;
            } catch (const CTavrixError& e) {
                throw CTavrixError(MemberField(i, e.what()));
            }
            // AddMember makes the same check but only answers false, so it is made here first to
            // get the text for the message. With that and the count limit passed, AddMember cannot
            // refuse the member, and its result is not needed.
            const std::string wrong = CheckMember(*this, *member);
            if (!wrong.empty()) throw CTavrixError(MemberField(i, wrong));
            AddMember(std::move(member));
        }
    }

    CRecordReader r(in);  // measured again: the members have read on their own
    const int nl = r.Value<std::uint8_t>("label count");
    RequireAllocated(m_vLabels.init(nl));
    for (int c = 0; c < nl; ++c) {
        const std::string field = "label " + std::to_string(c);
        const int len = r.Value<std::int16_t>(field + " length");
        // The length is a signed 16-bit value, so a damaged one can be negative as well as too
        // large.
        if (len < 0 || len > kMaxLabelUnits)
            throw CTavrixError(field + " length " + std::to_string(len) + " is outside 0 to " +
                               std::to_string(kMaxLabelUnits));
        const std::vector<std::uint16_t> units = ReadUnits(r, len, field);
        // For example, the units A, B, 0, C give the label "AB".
        std::size_t used = 0;  // the text ends at the first zero unit
        while (used < units.size() && units[used] != 0) ++used;
        m_vLabels[c] = tavrix::Utf16ToUtf8(units.data(), used);
    }
    const int t = r.Value<std::int16_t>("title length");
    if (t < 0) throw CTavrixError("title length " + std::to_string(t) + " is negative");
    const std::vector<std::uint16_t> title = ReadUnits(r, t, "title");
    // Unlike a label, the title is converted at its full length, with no cut at a zero unit.
    m_strTitle = tavrix::Utf16ToUtf8(title.data(), title.size());
    // Comes last in the file and is given the set with its members, labels and title already in
    // place.
    ReadStageRecord(r, in, *this);
}

namespace {

// Being noreturn, it ends the save at the call, so SaveSet can use a converted text right after
// the test for it without an else branch.
[[noreturn]] void SaveFailure(const std::string& name, const std::string& what) {
    throw CModelSetError("Model set \"" + name + "\" could not be written: " + what);
}

}  // namespace

void CMCS::SaveSet(const std::string& path) {
    // Encoded in memory, then written safely: the old file stays until the new one is
    // complete on disk.
    std::ostringstream bytes(std::ios::binary);
    // The path is passed only as the name for messages. A set that cannot be stored throws here,
    // before the file on disk is touched.
    SaveSet(bytes, path);
    try {
        tavrix::WriteFileSafely(path, bytes.view());
    } catch (const COutOfMemoryError&) {
        throw;
    } catch (const tavrix::CTavrixError& e) {
        // A failure to write the file gets a type of its own, COutputError, while a set that
        // cannot be encoded is reported as CModelSetError by SaveFailure.
        throw COutputError("Model set \"" + path + "\" could not be written: " + e.what());
    }
}

// Checks and converts everything first and starts writing only then, so a label, title, stage
// setting or member that cannot be stored leaves the stream untouched.
void CMCS::SaveSet(std::ostream& out, const std::string& name) {
    if (m_nMembers < 1 || m_nMembers > kMaxSetMembers)
        SaveFailure(name, "member count " + std::to_string(m_nMembers) + " is outside 1 to 40");
    if (m_vLabels.size() > kMaxLabels)
        SaveFailure(name, std::to_string(m_vLabels.size()) + " labels, at most 255 fit");
    std::vector<std::vector<std::uint16_t>> labels;
    for (int c = 0; c < m_vLabels.size(); ++c) {
        auto units = tavrix::Utf8ToUtf16(m_vLabels[c]);
        if (!units) SaveFailure(name, "label " + std::to_string(c) + " is not valid UTF-8");
        // The limit counts UTF-16 units, not characters: a character outside the basic plane takes
        // two, so only 12 of those fit in 24 units. LoadFrom refuses longer labels.
        if (units->size() > kMaxLabelUnits)
            SaveFailure(name, "label " + std::to_string(c) + " has " +
                                  std::to_string(units->size()) + " UTF-16 units, at most 24 fit");
        // LoadFrom ends a label at its first zero unit, so a label holding one would come back
        // shortened.
        for (const std::uint16_t u : *units)
            if (u == 0) SaveFailure(name, "label " + std::to_string(c) + " holds a zero character");
        labels.push_back(std::move(*units));
    }
    const auto title = tavrix::Utf8ToUtf16(m_strTitle);
    if (!title) SaveFailure(name, "the title is not valid UTF-8");
    // The length is stored as a signed 16-bit value: 32768 would be read back as -32768, which
    // LoadFrom rejects as negative.
    if (title->size() > 32767) SaveFailure(name, "the title is longer than 32767 UTF-16 units");
    // nFirst of 0 means a set without stages, which has nothing to check.
    if (m_Stages.nFirst != 0)
        if (const std::string wrong = StageProblem(*this, m_Stages.nFirst, m_Stages.dLevel);
            !wrong.empty())
            SaveFailure(name, "stage record: " + wrong);

    // Members are written to memory first, so nothing reaches out when one cannot be stored.
    std::ostringstream members(std::ios::binary);
    for (int i = 0; i < m_nMembers; ++i) {
        CMember& m = *m_pMembers[i];
        try {
            // Each record gets the member's own feature list, not the set's m_vFeatures.
            WriteMember(m, members, &m.Features());
        } catch (const CModelSetError&) {
            throw;
        } catch (const COutOfMemoryError&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            // Only here is the member's number added; the failures caught above keep their type
            // and text.
            SaveFailure(name, MemberField(i, e.what()));
        }
    }

    CRecordWriter w(out);
    w.Bytes(kSetMagic, sizeof kSetMagic);
    // Zeroed, so the bytes that the scale does not use are the same in every file, and a set
    // without a scale has no tag.
    unsigned char reserved[kReservedBytes] = {};
    ScaleToReserved(m_fFeatureScale, reserved);
    w.Bytes(reserved, kReservedBytes);
    w.Value(static_cast<std::uint8_t>(m_nSetCode));
    w.Value<std::int32_t>(m_vFeatures.size());
    w.Bytes(m_vFeatures.m_pData, m_vFeatures.size());
    w.Value<std::int16_t>(m_nMembers);
    const std::string bytes = members.str();
    w.Bytes(bytes.data(), std::int64_t(bytes.size()));
    // Fits in one byte because the label count was checked above; the signed 16-bit lengths below
    // rest on the checks above in the same way.
    w.Value(static_cast<std::uint8_t>(labels.size()));
    for (const auto& units : labels) {
        w.Value(static_cast<std::int16_t>(units.size()));
        for (const std::uint16_t u : units) w.Value(u);
    }
    w.Value(static_cast<std::int16_t>(title->size()));
    for (const std::uint16_t u : *title) w.Value(u);
    WriteStageRecord(w, *this);
    // One test after all the writes is enough, as a standard stream that has failed stays failed
    // until it is cleared.
    if (!w.Good()) SaveFailure(name, "write failed");
}

// Returns the first problem found, or "" when the set fits. Members are numbered from 1 here,
// whereas load and save messages count from 0, so "member 1" here is "member 0" there.
std::string CMCS::CheckFor(const std::string& file, int nFeatureValues, int nClasses) const {
    const std::string head = "ERROR >> File \"" + file + "\": ";
    if (m_nMembers < 1) return head + "the set has no members.";
    for (int i = 0; i < m_nMembers; ++i) {
        const CMember& m = *m_pMembers[i];
        const std::string member = head + "member " + std::to_string(i + 1) + " ";
        const bool grid = m.ReadsGrid();
        if (m.FeatureValues() != nFeatureValues)
            return member + (grid ? "reads its grid after " : "takes ") +
                   std::to_string(m.FeatureValues()) + (grid ? " feature values" : " inputs") +
                   ", the features give " + std::to_string(nFeatureValues) + ".";
        if (m.GetOutputCount() != nClasses)
            return member + "gives " + std::to_string(m.GetOutputCount()) +
                   " outputs, the label table has " + std::to_string(nClasses) + " classes.";
        // Comes after the two count checks, which are cheap, because it has to go through the
        // member's stored numbers.
        const std::string wrong = m.CheckValues();
        if (!wrong.empty()) return member + wrong + ".";
    }
    return "";
}

// The throwing form of CheckFor, with the same text as the exception's message.
void CMCS::RequireFor(const std::string& file, int nFeatureValues, int nClasses) const {
    const std::string wrong = CheckFor(file, nFeatureValues, nClasses);
    if (!wrong.empty()) throw CModelSetError(wrong);
}

}  // namespace tavrix
