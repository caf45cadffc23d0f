// The member records of a set file, read and written by kind: each record starts with its
// kind byte ('M' a perceptron's "MLP 1.0", 'C' a convolutional network's "CNN 1.0", 'Q' a
// quantised network's "QNN 1.0"), and one table (MemberFile.cpp) gives each kind its name
// and the code that reads and writes its record.
#pragma once

#include <iosfwd>
#include <memory>

#include "classifiers/Member.h"

namespace tavrix {

// Reads the record at the stream's position, whose first byte (not yet read) is kind, into a
// new member. Throws CTavrixError naming the kinds there are when kind is none of them, and
// what the kind's reader throws when the record is damaged.
std::unique_ptr<CMember> ReadMember(std::istream& in, unsigned char kind);

// Writes m's record with the feature list features (null: none; see the kinds' Save, which
// make it the member's own). Throws what the kind's writer throws when the member cannot be
// stored or the stream fails.
void WriteMember(CMember& m, std::ostream& out, const CVector<unsigned char>* features);

}  // namespace tavrix
