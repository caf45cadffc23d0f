// A complex number of two doubles, real part first.
#pragma once

struct SCmplx {
    double re;
    double im;
};
static_assert(sizeof(SCmplx) == 16);
