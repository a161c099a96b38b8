// The render queue's grouping (quadratic in the count) and the mesh pool's insertions.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/Random.h"
#include "render/ManagedStaticMesh.h"
#include "render/RenderQueue.h"

namespace {

class Renderable : public CRenderable {
public:
    Renderable(CTexture* t0, CTexture* t1) : m_T0(t0), m_T1(t1) {}
    void Draw(CD3DManager*) override {}
    CTexture* GetTexture0() override { return m_T0; }
    CTexture* GetTexture1() override { return m_T1; }

private:
    CTexture* m_T0;
    CTexture* m_T1;
};

// A level's prop queue: n props over 8 texture pairs in random order.
void BM_RenderQueueSort(benchmark::State& state)
{
    std::vector<CTexture> textures(16);
    SeedRandom(7);
    std::vector<int> pairs;
    for (int64_t i = 0; i < state.range(0); ++i)
        pairs.push_back(RandomInt(7));
    for (auto _ : state) {
        state.PauseTiming();
        CRenderQueue queue;
        for (int p : pairs)
            queue.Add(new Renderable(&textures[size_t(p)], &textures[size_t(p) + 8]));
        state.ResumeTiming();
        queue.Sort();
        benchmark::DoNotOptimize(queue.GetRenderables().Base());
    }
}
BENCHMARK(BM_RenderQueueSort)->Arg(100)->Arg(1000)->Arg(5000);

// A level's pool: shape meshes of 56-byte vertices and quads of 20-byte ones, added alternately.
void BM_MeshPoolAdd(benchmark::State& state)
{
    for (auto _ : state) {
        CManagedStaticMesh pool(1024, 0);
        for (int64_t i = 0; i < state.range(0); ++i) {
            pool.Add(56, 40, 120);
            pool.Add(20, 4, 0);
        }
        benchmark::DoNotOptimize(pool.GetVertexBytes().Base());
    }
}
BENCHMARK(BM_MeshPoolAdd)->Arg(100)->Arg(1000);

} // namespace
