// ln Γ(x) for x > 0, safe to call on several threads at once: std::lgamma
// also stores the sign of Γ(x) in the global signgam, which two files
// weighed side by side would write together. glibc's lgamma_r is the same
// computation (std::lgamma is built on it) without the global, so the
// values are the same to the bit.
#pragma once

#include <cmath>

namespace varnelle {

inline double log_gamma(double x)
{
#if defined(__GLIBC__)
    int sign = 0;
    return ::lgamma_r(x, &sign);
#else
    return std::lgamma(x);
#endif
}

}  // namespace varnelle
