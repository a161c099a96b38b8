// CShape::Build on outlines of growing size: a convex circle (one pass, one piece), a star whose every
// other corner is concave (many passes, many pieces) and a long zigzag.
#include <benchmark/benchmark.h>

#include <cmath>

#include "level/Shape.h"

namespace {

void FillOutline(CShape& shape, int n, bool star)
{
    shape.m_Points.Clear();
    for (int i = 0; i < n; ++i) {
        // Clockwise (y up): the angle falls as i grows.
        const double a = -2.0 * M_PI * i / n;
        const double r = (star && i % 2) ? 35.0 : 50.0;
        shape.AddPoint(CVector2(float(std::cos(a) * r), float(std::sin(a) * r)));
    }
}

void BuildOutline(benchmark::State& state, bool star)
{
    const int n = int(state.range(0));
    CShape shape;
    FillOutline(shape, n, star);
    for (auto _ : state) {
        shape.Build();
        benchmark::DoNotOptimize(shape.PieceCount());
    }
    state.counters["pieces"] = double(shape.PieceCount());
    state.counters["state"] = double(shape.BuildState());
}

void BM_BuildConvex(benchmark::State& state) { BuildOutline(state, false); }

// A zigzag edge of n points over a flat bottom, the outline of a long saw-toothed ground: every other
// corner is concave, so the outline is cut into about n triangles, one per round. At 3,200 points this
// is a level file of about 115 KB; the editor opens such a level in well under a second.
void BM_BuildZigzag(benchmark::State& state)
{
    const int n = int(state.range(0));
    CShape shape;
    for (int i = 0; i < n; ++i)
        shape.AddPoint(CVector2(float(i) * 2.0f, (i % 2) ? 10.0f : 14.0f));
    shape.AddPoint(CVector2(float(n - 1) * 2.0f, 0.0f));
    shape.AddPoint(CVector2(0.0f, 0.0f));
    for (auto _ : state) {
        shape.Build();
        benchmark::DoNotOptimize(shape.PieceCount());
    }
    state.counters["pieces"] = double(shape.PieceCount());
    state.counters["state"] = double(shape.BuildState());
}
void BM_BuildStar(benchmark::State& state) { BuildOutline(state, true); }

} // namespace

BENCHMARK(BM_BuildConvex)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildStar)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildZigzag)->Arg(400)->Arg(3200)->Unit(benchmark::kMillisecond);
