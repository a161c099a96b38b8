// The props (rock, gem, arch) as flat-shaded normal-mapped meshes, and the creature: its mesh, rig and the
// two baked animations.
#include <array>
#include <cstring>
#include <stdexcept>

#include "Generator.h"

namespace content {

namespace {

// Builds three static props and one animated creature in memory and writes each as a binary file
// under data/. A prop is a list of separate triangles: the shape functions turn each face outward
// from a centre point, and PropBuilder derives normals, texture coordinates and tangents when it
// writes the file. The creature has one fixed index list and a full set of vertices for each
// frame, rebuilt from a pose that is a function of cycle time. The index list and the frame
// builder agree only through vertex order, so the two must be changed together.
constexpr float kPi = 3.14159265358979f;

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
V3 operator-(V3 a, V3 b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
V3 operator*(V3 a, float s) { return { a.x * s, a.y * s, a.z * s }; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x }; }
// A vector of almost no length gives +z instead of a division by zero, so a triangle without area
// still gets a finite normal.
V3 Unit(V3 a)
{
    const float l = std::sqrt(Dot(a, a));
    return l > 1e-12f ? a * (1.0f / l) : V3 { 0, 0, 1 };
}
V3 RotZ(V3 p, float a) { return { p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z }; }
V3 RotX(V3 p, float a) { return { p.x, p.y * std::cos(a) - p.z * std::sin(a), p.y * std::sin(a) + p.z * std::cos(a) }; }

// Copies the float in the host's own byte order, whereas PutI writes the low byte first on any
// host; the two agree on a little-endian machine.
void PutF(std::vector<uint8_t>& out, float f)
{
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
}
void PutI(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
void PutText(std::vector<uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// ---- Props ----

// Triangles of a prop, each given clockwise as seen from outside (the front of a face is where its
// outward normal points); the writer makes the flat normals, box-projected UVs and tangents.
class PropBuilder {
public:
    void Triangle(V3 a, V3 b, V3 c) { m_Tris.push_back({ a, b, c }); }
    void Quad(V3 a, V3 b, V3 c, V3 d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
    size_t Count() const { return m_Tris.size(); }

    // Layout: three text lines, a zero byte, the vertex and triangle counts, the vertices of 14
    // floats (56 bytes) each, then 32-bit indices. Triangles share no vertices, which keeps the
    // normals flat, so the indices simply count up from 0.
    std::vector<uint8_t> File(const std::string& text, const std::string& albedo, const std::string& normals,
                              float unitsPerRepeat) const
    {
        std::vector<uint8_t> out;
        PutText(out, text + "\r\n" + albedo + "\r\n" + normals + "\r\n");
        out.push_back(0);
        PutI(out, int32_t(m_Tris.size() * 3));
        PutI(out, int32_t(m_Tris.size()));
        // The negative scale makes u and v fall as the coordinates rise. With 10 units per repeat,
        // the point (5, 2) on a face looking along z gets (-0.5, -0.2).
        const float s = -1.0f / unitsPerRepeat;
        for (const auto& t : m_Tris) {
            // Clockwise seen from the front in the left-handed world (y up, z away from the viewer).
            V3 n = Unit(Cross(t[2] - t[0], t[1] - t[0]));
            float uv[3][2];
            const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
            for (int i = 0; i < 3; ++i) {
                const V3 p = t[size_t(i)];
                // The texture is projected along the largest component of the normal, which
                // stretches it least. On a tie z wins over x and y, and x wins over y. All three
                // corners use the same n, so a triangle is never split between projections.
                if (az >= ax && az >= ay) {
                    uv[i][0] = p.x * s;
                    uv[i][1] = p.y * s;
                } else if (ax >= ay) {
                    uv[i][0] = p.z * s;
                    uv[i][1] = p.y * s;
                } else {
                    uv[i][0] = p.x * s;
                    uv[i][1] = p.z * s;
                }
            }
            // dP = T du + B dv over the two edges.
            const V3 e1 = t[1] - t[0], e2 = t[2] - t[0];
            const float du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
            const float du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
            float det = du1 * dv2 - du2 * dv1;
            // A triangle whose texture coordinates have no area would otherwise divide by zero in
            // the next two lines.
            if (std::fabs(det) < 1e-12f)
                det = 1e-12f;
            V3 tu = (e1 * dv2 - e2 * dv1) * (1.0f / det);
            V3 tv = (e2 * du1 - e1 * du2) * (1.0f / det);
            // Kept in the face's plane.
            tu = Unit(tu - n * Dot(tu, n));
            tv = Unit(tv - n * Dot(tv, n));
            // Negating undoes the negative texture scale, and the v direction is stored before the
            // u direction. For a face looking along z, first is (0, 1, 0) and second is (1, 0, 0).
            const V3 first = tv * -1.0f, second = tu * -1.0f;
            for (int i = 0; i < 3; ++i) {
                const V3 p = t[size_t(i)];
                for (float f : { p.x, p.y, p.z, n.x, n.y, n.z, first.x, first.y, first.z, second.x, second.y, second.z,
                                 uv[i][0], uv[i][1] })
                    PutF(out, f);
            }
        }
        for (int32_t i = 0; i < int32_t(m_Tris.size() * 3); ++i)
            PutI(out, i);
        return out;
    }

private:
    std::vector<std::array<V3, 3>> m_Tris;
};

// The triangles are made counter-clockwise seen from outside in a right-handed sense; in the game's
// left-handed view that is clockwise, which is what the writer expects. Flip when needed by `Outward`.
void Outward(V3& a, V3& b, V3& c, V3 centre)
{
    const V3 n = Cross(b - a, c - a);
    if (Dot(n, (a + b + c) * (1.0f / 3.0f) - centre) < 0)
        std::swap(b, c);
}

std::vector<uint8_t> RockProp()
{
    // Icosphere of one subdivision.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<V3> v = { { -1, t, 0 }, { 1, t, 0 }, { -1, -t, 0 }, { 1, -t, 0 }, { 0, -1, t }, { 0, 1, t },
                          { 0, -1, -t }, { 0, 1, -t }, { t, 0, -1 }, { t, 0, 1 }, { -t, 0, -1 }, { -t, 0, 1 } };
    std::vector<std::array<int, 3>> f = { { 0, 11, 5 }, { 0, 5, 1 }, { 0, 1, 7 }, { 0, 7, 10 }, { 0, 10, 11 },
                                          { 1, 5, 9 }, { 5, 11, 4 }, { 11, 10, 2 }, { 10, 7, 6 }, { 7, 1, 8 },
                                          { 3, 9, 4 }, { 3, 4, 2 }, { 3, 2, 6 }, { 3, 6, 8 }, { 3, 8, 9 },
                                          { 4, 9, 5 }, { 2, 4, 11 }, { 6, 2, 10 }, { 8, 6, 7 }, { 9, 8, 1 } };
    for (V3& p : v)
        p = Unit(p);
    std::vector<std::array<int, 3>> g;
    std::vector<std::pair<std::pair<int, int>, int>> mids;
    // Returns the index of an edge's midpoint, pushed out to the unit sphere. The key is the
    // sorted pair, so both triangles at an edge get the same vertex: 12 corners and 30 edges make
    // 42 vertices. Separate copies would be moved by different random factors below and open
    // cracks.
    auto mid = [&](int a, int b) {
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        for (const auto& m : mids)
            if (m.first == key)
                return m.second;
        v.push_back(Unit((v[size_t(a)] + v[size_t(b)]) * 0.5f));
        mids.push_back({ key, int(v.size() - 1) });
        return int(v.size() - 1);
    };
    for (const auto& tri : f) {
        const int a = mid(tri[0], tri[1]), b = mid(tri[1], tri[2]), c = mid(tri[2], tri[0]);
        // Three corner triangles and the middle one replace each face, so 20 faces become 80.
        // Their winding need not be right here, since Outward settles it later.
        g.push_back({ tri[0], a, c });
        g.push_back({ tri[1], b, a });
        g.push_back({ tri[2], c, b });
        g.push_back({ a, b, c });
    }
    Rng rng(0x0C0C);
    // One factor is drawn per vertex, in the order of `v`; adding a vertex or another draw changes
    // the factors of those that follow. Scaling the whole point by one factor moves it along its
    // own ray, so the faces still look away from the origin.
    for (V3& p : v) {
        const float r = float(rng.Range(0.8, 1.2));
        p = { p.x * 2.0f * r, p.y * 1.5f * r, p.z * 1.75f * r };
        if (p.y < -0.6f)
            p.y = -0.6f - (p.y + 0.6f) * 0.15f; // flattened underside
    }
    PropBuilder b;
    for (const auto& tri : g) {
        V3 a = v[size_t(tri[0])], c1 = v[size_t(tri[1])], c2 = v[size_t(tri[2])];
        Outward(a, c1, c2, { 0, 0, 0 });
        // The last two corners are passed swapped because File takes its normal from Cross(t[2] -
        // t[0], t[1] - t[0]), the reverse of the order Outward uses. Without the swap the normals
        // would point inward.
        b.Triangle(a, c2, c1);
    }
    return b.File("Rock", "StoneAlbedo.png", "StonesNormal.png", 10.0f);
}

// A closed convex-ish solid's face, oriented away from `centre`.
void Face(PropBuilder& b, V3 a, V3 c, V3 d, V3 centre)
{
    Outward(a, c, d, centre);
    b.Triangle(a, d, c);
}

std::vector<uint8_t> GemProp()
{
    PropBuilder b;
    const float angles[5] = { -25, -12, 0, 13, 25 };
    const float heights[5] = { 3.4f, 4.8f, 6.0f, 4.4f, 3.0f };
    const float radii[5] = { 0.55f, 0.7f, 0.85f, 0.65f, 0.5f };
    for (int k = 0; k < 5; ++k) {
        const float a = angles[k] * kPi / 180.0f, h = heights[k], r = radii[k];
        const float tilt = (k % 2 ? 0.15f : -0.12f);
        // Leans the crystal along z first, then sideways, where a positive angle leans towards +x,
        // and last sinks it by 0.5. The centre and tip go through the same steps, so the outward
        // test still holds for the leaning crystal.
        auto place = [&](V3 p) { return RotZ(RotX(p, tilt), -a) + V3 { 0, -0.5f, 0 }; };
        const V3 centre = place({ 0, h * 0.5f, 0 });
        const V3 tip = place({ 0, h + r * 1.6f, 0 });
        for (int i = 0; i < 6; ++i) {
            const float a0 = float(i) * kPi / 3.0f + 0.3f * float(k), a1 = float(i + 1) * kPi / 3.0f + 0.3f * float(k);
            const V3 b0 = place({ r * std::cos(a0), 0, r * std::sin(a0) }), b1 = place({ r * std::cos(a1), 0, r * std::sin(a1) });
            const V3 t0 = place({ r * std::cos(a0), h, r * std::sin(a0) }), t1 = place({ r * std::cos(a1), h, r * std::sin(a1) });
            // Each of the six sides is two triangles plus one up to the tip, 18 per crystal. The
            // base gets no faces; the sinking keeps it below y = 0.
            Face(b, b0, b1, t1, centre);
            Face(b, b0, t1, t0, centre);
            Face(b, t0, t1, tip, centre);
        }
    }
    return b.File("Gem", "GemAlbedo.png", "GemNormal.png", 4.0f);
}

// A box segment between two angles of the arch ring (or a pillar), each face oriented outward.
void Block(PropBuilder& b, const std::array<V3, 4>& front, float depth)
{
    // front: 4 corners at z = -depth/2 in order around; the back copies them at +depth/2.
    std::array<V3, 4> f = front, k = front;
    for (auto& p : f)
        p.z = -depth * 0.5f;
    for (auto& p : k)
        p.z = depth * 0.5f;
    V3 centre {};
    // Eight corners weighted by 1/8 each give their mean, a point inside the block.
    for (int i = 0; i < 4; ++i)
        centre = centre + f[size_t(i)] * 0.125f + k[size_t(i)] * 0.125f;
    Face(b, f[0], f[1], f[2], centre);
    Face(b, f[0], f[2], f[3], centre);
    Face(b, k[0], k[1], k[2], centre);
    Face(b, k[0], k[2], k[3], centre);
    for (int i = 0; i < 4; ++i) {
        const size_t j = size_t((i + 1) % 4);
        Face(b, f[size_t(i)], f[j], k[j], centre);
        Face(b, f[size_t(i)], k[j], k[size_t(i)], centre);
    }
}

std::vector<uint8_t> ArchProp()
{
    PropBuilder b;
    // Pillars 2 wide, 6 tall, with a plinth.
    for (float side : { -1.0f, 1.0f }) {
        const float x0 = side * 6.2f, x1 = side * 3.8f;
        Block(b, { V3 { x0, -0.5f, 0 }, V3 { x0, 0.8f, 0 }, V3 { x1, 0.8f, 0 }, V3 { x1, -0.5f, 0 } }, 2.6f);
        const float p0 = side * 6.0f, p1 = side * 4.0f;
        Block(b, { V3 { p0, 0.8f, 0 }, V3 { p0, 6.0f, 0 }, V3 { p1, 6.0f, 0 }, V3 { p1, 0.8f, 0 } }, 2.0f);
    }
    // The ring: 12 segments from the left pillar over to the right one; the middle one stands out.
    for (int i = 0; i < 12; ++i) {
        // The ring is centred on (0, 6) with radii 4 and 6, so its ends sit exactly on the pillar
        // tops. Each segment spans 15 degrees; segments 5 and 6 meet at the top, where the larger
        // radius reaches y = 12.4.
        const float a0 = kPi - float(i) * kPi / 12.0f, a1 = kPi - float(i + 1) * kPi / 12.0f;
        const float outer = (i == 5 || i == 6) ? 6.4f : 6.0f;
        Block(b, { V3 { 4.0f * std::cos(a0), 6 + 4.0f * std::sin(a0), 0 }, V3 { outer * std::cos(a0), 6 + outer * std::sin(a0), 0 },
                   V3 { outer * std::cos(a1), 6 + outer * std::sin(a1), 0 }, V3 { 4.0f * std::cos(a1), 6 + 4.0f * std::sin(a1), 0 } },
              2.0f);
    }
    return b.File("Arch", "ArchAlbedo.png", "StonesNormal.png", 10.0f);
}

// ---- The creature ----

struct AniVertex {
    V3 p;
    float u, v;
};

constexpr int kSlices = 16, kStacks = 10;
// One extra column repeats the seam so that u can run from 0 to 1, and one extra ring closes the
// other pole: 17 * 11 = 187 vertices, after which the leg vertices begin.
constexpr int kBodyVertices = (kSlices + 1) * (kStacks + 1);
constexpr int kLegs = 8;

struct LegPose {
    V3 hip, knee, foot;
};

struct Pose {
    float bob = 0, roll = 0, pitch = 0;
    std::array<LegPose, kLegs> legs;
};

// Relies on the order in which CreatureFrame emits vertices: body rings from top to bottom, then
// for each leg two tubes of 8 vertices. The second tube of leg 1 thus starts at 187 + 16 + 8 =
// 211. The total is 1344 indices.
std::vector<uint16_t> CreatureIndices()
{
    std::vector<uint16_t> idx;
    for (int j = 0; j < kStacks; ++j)
        for (int i = 0; i < kSlices; ++i) {
            const int a = j * (kSlices + 1) + i, b = a + 1, c = a + kSlices + 1, d = c + 1;
            for (int k : { a, c, b, b, c, d })
                idx.push_back(uint16_t(k));
        }
    for (int leg = 0; leg < kLegs; ++leg)
        for (int seg = 0; seg < 2; ++seg) {
            const int base = kBodyVertices + leg * 16 + seg * 8;
            for (int s = 0; s < 4; ++s) {
                const int a = base + s, b = base + (s + 1) % 4, c = base + 4 + s, d = base + 4 + (s + 1) % 4;
                for (int k : { a, c, b, b, c, d })
                    idx.push_back(uint16_t(k));
            }
        }
    return idx;
}

// Emits the four corners at `from`, then the four at `to`, as CreatureIndices expects; the ends
// stay open. The corners spread over 0.11 in u, which keeps a leg inside its own strip of 0.125.
void Tube(std::vector<AniVertex>& out, V3 from, V3 to, float r0, float r1, float v0, float v1, float u0)
{
    const V3 axis = Unit(to - from);
    V3 side = Unit(Cross(axis, { 0, 0, 1 }));
    // Within about 18 degrees of the z axis the cross product with z becomes too short to give a
    // steady direction, so x is used instead.
    if (Dot(side, side) < 0.5f || std::fabs(Dot(axis, { 0, 0, 1 })) > 0.95f)
        side = Unit(Cross(axis, { 1, 0, 0 }));
    const V3 up = Unit(Cross(side, axis));
    for (int end = 0; end < 2; ++end)
        for (int s = 0; s < 4; ++s) {
            const float a = float(s) * kPi / 2.0f + kPi / 4.0f;
            const float r = end ? r1 : r0;
            const V3 p = (end ? to : from) + side * (r * std::cos(a)) + up * (r * std::sin(a));
            out.push_back({ p, u0 + 0.11f * float(s) / 3.0f, end ? v1 : v0 });
        }
}

std::vector<AniVertex> CreatureFrame(const Pose& pose)
{
    std::vector<AniVertex> out;
    for (int j = 0; j <= kStacks; ++j) {
        const float phi = float(j) * kPi / float(kStacks);
        for (int i = 0; i <= kSlices; ++i) {
            const float theta = kPi + 2.0f * kPi * float(i) / float(kSlices);
            // The seam lies at the back, since theta starts at pi, where z is negative. The
            // reshaping below must come before the rotation, or the flat underside would not turn
            // with the body.
            V3 p { 18.0f * std::sin(phi) * std::sin(theta), 15.0f * std::cos(phi), 18.0f * std::sin(phi) * std::cos(theta) };
            // A little flatter underneath and fuller at the back.
            if (p.y < 0)
                p.y *= 0.8f;
            if (p.z < 0)
                p.z *= 1.12f;
            p = RotX(RotZ(p, pose.roll), pose.pitch) + V3 { 0, 2.0f + pose.bob, 0 };
            out.push_back({ p, float(i) / float(kSlices), 0.75f * float(j) / float(kStacks) });
        }
    }
    for (int leg = 0; leg < kLegs; ++leg) {
        const LegPose& l = pose.legs[size_t(leg)];
        const float u0 = float(leg) / 8.0f;
        Tube(out, l.hip, l.knee, 3.0f, 2.3f, 0.76f, 0.87f, u0);
        Tube(out, l.knee, l.foot, 2.3f, 1.5f, 0.88f, 0.99f, u0);
    }
    return out;
}

const float kHipZ[4] = { -9, -3, 3, 9 };

// Every term is periodic in w, so t = 1 would repeat t = 0 and the cycle loops without a jump. The
// body bobs twice per cycle, once for each group of legs.
Pose WalkingPose(float t) // t in [0, 1)
{
    Pose pose;
    const float w = 2.0f * kPi * t;
    pose.bob = 1.5f * std::sin(2.0f * w);
    pose.roll = 0.05f * std::sin(w);
    for (int leg = 0; leg < kLegs; ++leg) {
        const float side = leg < 4 ? -1.0f : 1.0f;
        const int k = leg % 4;
        // Alternating tetrapod: left 0, 2 with right 1, 3.
        const bool groupA = ((k % 2) == 0) == (side < 0);
        const float phase = w + (groupA ? 0.0f : kPi);
        const float hz = kHipZ[k];
        const float stride = 8.0f * std::cos(phase);
        // The foot is in the air for the first half of its phase, while stride goes from 8 to -8,
        // and stays at y = -24 for the second half while stride returns. The other group is half a
        // cycle behind.
        const float lift = std::max(0.0f, std::sin(phase)) * 6.0f;
        const float spread = 1.0f + 0.25f * float(std::abs(k - 1.5f)) / 1.5f;
        LegPose& l = pose.legs[size_t(leg)];
        l.hip = { side * 14.0f, 2.0f + pose.bob, hz };
        // The foot ignores bob and roll, so a standing foot keeps its height while the body moves.
        // The outer legs reach x = 36.9 and the inner ones 36.3.
        l.foot = { side * 36.0f * (0.9f + 0.1f * spread), -24.0f + lift, hz * 2.2f + stride };
        l.knee = { side * 30.0f, 12.0f + pose.bob + lift * 0.5f, hz * 1.7f + stride * 0.5f };
    }
    return pose;
}

Pose HangingPose(float t)
{
    Pose pose;
    const float w = 2.0f * kPi * t;
    pose.roll = 5.0f * kPi / 180.0f * std::sin(w);
    pose.pitch = 0.05f * std::sin(w + 1.0f);
    for (int leg = 0; leg < kLegs; ++leg) {
        const float side = leg < 4 ? -1.0f : 1.0f;
        const int k = leg % 4;
        // The offsets for each leg pair and for the right side keep the legs from flexing in step.
        const float flex = 4.0f * std::sin(w + float(k) * 0.9f + (side < 0 ? 0.0f : 1.7f));
        const float hz = kHipZ[k];
        LegPose& l = pose.legs[size_t(leg)];
        // Unlike in the walk, all three joints turn with the body's roll, and knees and feet lie
        // above the hips, so the legs reach upward.
        l.hip = RotZ({ side * 14.0f, 4.0f, hz }, pose.roll);
        l.knee = RotZ({ side * 28.0f, 20.0f + flex * 0.5f, hz * 1.6f }, pose.roll);
        l.foot = RotZ({ side * (12.0f + flex), 22.0f + flex, hz * 1.2f }, pose.roll);
    }
    return pose;
}

void PutFrame(std::vector<uint8_t>& out, const std::vector<AniVertex>& frame)
{
    for (const AniVertex& v : frame)
        for (float f : { v.p.x, v.p.y, v.p.z, v.u, v.v })
            PutF(out, f);
}

std::vector<uint8_t> CreatureAnimation()
{
    std::vector<uint8_t> out;
    PutText(out, "Tarvik creature animation (generated)\r\n");
    const std::vector<uint16_t> idx = CreatureIndices();
    // The vertex count does not depend on the pose, so one sample frame gives the number for all
    // of them: 187 + 8 * 16 = 315.
    const int vertices = int(CreatureFrame(WalkingPose(0)).size());
    PutI(out, vertices);
    PutI(out, int32_t(idx.size()));
    for (uint16_t i : idx) {
        out.push_back(uint8_t(i));
        out.push_back(uint8_t(i >> 8));
    }
    PutText(out, "\r\nTarvikWalking.dat\r\n");
    // The frame count is written before the frames and must match the loop below it; each frame
    // takes 315 * 20 = 6300 bytes. The same holds for the 20 hanging frames.
    PutI(out, 16);
    for (int f = 0; f < 16; ++f)
        PutFrame(out, CreatureFrame(WalkingPose(float(f) / 16.0f)));
    PutText(out, "\r\nTarvikHanging.dat\r\n");
    PutI(out, 20);
    for (int f = 0; f < 20; ++f)
        PutFrame(out, CreatureFrame(HangingPose(float(f) / 20.0f)));
    PutText(out, "\r\nEnd\r\n");
    return out;
}

} // namespace

// The prop file names are the ones the level tables refer to, so a rename has to be made in both
// places.
void WriteMeshes(const std::string& root)
{
    WriteFile(root, "data/Rock.tarvikprop", RockProp());
    WriteFile(root, "data/Gem.tarvikprop", GemProp());
    WriteFile(root, "data/Arch.tarvikprop", ArchProp());
    WriteFile(root, "data/Tarvik.ani", CreatureAnimation());
}

} // namespace content
