// A complex number of two doubles, real part first.
#pragma once

namespace tavrix {

struct SCmplx {
    double re;
    double im;
};
static_assert(sizeof(SCmplx) == 16);

}  // namespace tavrix
