// The table of member kinds and the dispatch on the kind byte. A kind's row names it for the
// messages and holds its record's reader and writer; the writer is found by the member's
// own Kind(), so it knows the member's type.
#include "classifiers/MemberFile.h"

#include <cstdio>
#include <string>

#include "classifiers/ConvNet.h"
#include "classifiers/MLP.h"
#include "classifiers/QuantConvNet.h"
#include "core/Error.h"

namespace tavrix {

namespace {

template <class T>
std::unique_ptr<CMember> ReadRecord(std::istream& in) {
    auto m = std::make_unique<T>();
    m->Load(in);
    return m;
}

template <class T>
void WriteRecord(CMember& m, std::ostream& out, const CVector<unsigned char>* features) {
    static_cast<T&>(m).Save(out, features);
}

struct SMemberKind {
    unsigned char kind;
    const char* name;
    std::unique_ptr<CMember> (*read)(std::istream&);
    void (*write)(CMember&, std::ostream&, const CVector<unsigned char>*);
};

constexpr SMemberKind kMemberKinds[] = {
    {kPerceptronKind, "perceptron", ReadRecord<CMLP>, WriteRecord<CMLP>},
    {kConvKind, "convolutional", ReadRecord<CConvNet>, WriteRecord<CConvNet>},
    {kQuantConvKind, "quantised convolutional", ReadRecord<CQuantConvNet>,
     WriteRecord<CQuantConvNet>},
};

const SMemberKind* FindKind(unsigned char kind) {
    for (const SMemberKind& k : kMemberKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// "kind 0x41 is none of perceptron ('M'), convolutional ('C') and ..."
std::string UnknownKind(unsigned char kind) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", kind);
    std::string text = std::string("kind ") + hex + " is none of ";
    const std::size_t n = std::size(kMemberKinds);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) text += i + 1 == n ? " and " : ", ";
        text += std::string(kMemberKinds[i].name) + " ('" + char(kMemberKinds[i].kind) + "')";
    }
    return text;
}

}  // namespace

std::unique_ptr<CMember> ReadMember(std::istream& in, unsigned char kind) {
    const SMemberKind* k = FindKind(kind);
    if (!k) throw CTavrixError(UnknownKind(kind));
    return k->read(in);
}

void WriteMember(CMember& m, std::ostream& out, const CVector<unsigned char>* features) {
    const SMemberKind* k = FindKind(m.Kind());
    if (!k) throw CTavrixError(UnknownKind(m.Kind()));
    k->write(m, out, features);
}

}  // namespace tavrix
