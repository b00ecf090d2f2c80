#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bench {

// The number of runs the first argument asks for; 5 without one.
inline int runsFrom(int argc, char** argv)
{
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace bench
