// The head shared by the records of the grid-reading members ("CNN 1.0", "QNN 1.0"): magic,
// u16 input offset, u16 grid side (32), u16 convolution count and the channels of each,
// u16 hidden units, u16 outputs, f64 error rate, f64 vote weight, the feature list.
#pragma once

#include <string>

#include "classifiers/BinaryIO.h"
#include "classifiers/GridMember.h"

namespace tavrix::io {

struct SConvRecordHead {
    SConvShape shape;
    double dError = 1.0;
    double dWeight = 0.0;
    CVector<unsigned char> features;
};

// Reads the head; throws CModelSetError with "<record>: <field> ..." when it is short or a
// value is out of range (grid side not 32, a shape count, an error rate or weight that is
// not finite, a negative weight).
SConvRecordHead ReadConvRecordHead(CRecordReader& r, const std::string& record);

// Writes the head (magic: its seven bytes; features: as WriteFeatureList, kept the member's
// own list).
void WriteConvRecordHead(CRecordWriter& w, const std::string& magic, const SConvShape& shape,
                         double error, double weight, const CVector<unsigned char>* features,
                         CVector<unsigned char>& kept);

}  // namespace tavrix::io
