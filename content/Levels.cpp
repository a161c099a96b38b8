// The default levels, as tables: shapes (rectangles or outlines), objects and props. Each level is built
// with the game's own shape builder and written with the level file's own writer, so the editor reads and
// saves it back unchanged.
//
// Every level can be finished by holding D (walk right) and leaping with W over steps of at most 6 units
// and gaps of at most 18; wires are a help, never a must. Pits have a kill floor under them, the ends have
// walls, the exit stands right before the end wall and is marked by the arch.
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/Serializer.h"
#include "Generator.h"
#include "level/LevelFile.h"
#include "level/Shape.h"

namespace content {

namespace {

struct ShapeDef {
    uint8_t kind;
    uint8_t visible;
    std::vector<float> outline; // x, y pairs, either orientation
};

// rect(x0, y0, x1, y1): (x0,y0) (x0,y1) (x1,y1) (x1,y0), clockwise with y up.
ShapeDef Rect(uint8_t kind, float x0, float y0, float x1, float y1, uint8_t visible = 1)
{
    return { kind, visible, { x0, y0, x0, y1, x1, y1, x1, y0 } };
}

ShapeDef Poly(uint8_t kind, std::vector<float> outline) { return { kind, 1, std::move(outline) }; }

// An icicle hanging from a ceiling whose underside is at y: a triangle of 8 wide, 10 long.
ShapeDef Icicle(float x, float y) { return Poly(MaterialHurt, { x, y, x + 8, y, x + 4, y - 10 }); }

struct ObjectDef {
    LevelObjectType type;
    float x, y;
};

struct PropDef {
    const char16_t* mesh;
    float x, y, z, rotation;
};

struct LevelDef {
    const char* file;
    float startX, startY;
    float left, top, right, bottom;
    uint8_t season;
    std::vector<ShapeDef> shapes;
    std::vector<ObjectDef> objects;
    std::vector<PropDef> props;
};

constexpr LevelObjectType F0 = LevelObjectStaticFlies, F6 = LevelObjectMovingFlies, F7 = LevelObjectFastFlies;
constexpr LevelObjectType EX = LevelObjectExit, QS = LevelObjectQuicksave;
constexpr LevelObjectType HA = LevelObjectHintA, HB = LevelObjectHintB, HC = LevelObjectHintC;
constexpr uint8_t K0 = MaterialNormal, K1 = MaterialSmooth, K2 = MaterialSlick, K3 = MaterialHurt, K4 = MaterialDeath,
                  K5 = MaterialDrop;
const char16_t* const Rock = u"Rock.tarvikprop";
const char16_t* const Gem = u"Gem.tarvikprop";
const char16_t* const Arch = u"Arch.tarvikprop";

// ---- The levels ----

// Spring, the tutorial: flat start with the three hints, a 5-unit step, a ramp up to 12 with a long flat
// run-up, a 10-wide pit (kill floor below, a ceiling above for a wire swing), a long landing and the exit
// by the end wall.
LevelDef Meadow()
{
    return { "01_Meadow.lvl", -30, 3, -110, 130, 430, -100, 0,
             {
                 Poly(K0, { -60, -30, -60, 60, -45, 60, -45, 0, 80, 0, 80, -30 }), // floor with the left wall
                 Rect(K0, 80, -30, 120, 5),                                       // step
                 Poly(K0, { 120, -30, 120, 5, 150, 12, 200, 12, 200, -30 }),      // ramp and run-up
                 Rect(K1, 160, 36, 190, 42),                                      // ceiling, wires slip
                 Rect(K0, 190, 36, 245, 42),                                      // ceiling over the pit
                 Rect(K5, 190, -100, 220, -45),                                   // under the pit
                 Rect(K0, 210, -30, 370, 12),                                     // landing
                 Rect(K2, 370, -30, 385, 70),                                     // end wall
             },
             {
                 { HA, -25, 3 }, { F0, 0, 3 }, { F0, 15, 3 }, { F0, 30, 3 }, { F0, 100, 8 }, { F0, 135, 12 },
                 { HB, 165, 15 }, { F0, 205, 20 }, { F0, 218, 17 },
                 { QS, 250, 15 }, { F6, 270, 19 }, { HC, 295, 15 }, { F7, 318, 17 }, { EX, 355, 15 },
             },
             { { Rock, -5, 0, 1.5f, 0.3f }, { Rock, 100, 5, 1.5f, -0.2f }, { Gem, 250, 12, 1, 0 }, { Arch, 355, 12, 2, 0 } } };
}

// Summer: a shallow basin with a thorn bed (leap it or swing from the branch), a smooth pillar, a pit with
// a death floor, a low mushroom to leap, two quicksaves.
LevelDef Orchard()
{
    return { "02_Orchard.lvl", -30, 3, -110, 100, 420, -100, 1,
             {
                 Rect(K0, -60, -30, -50, 50),                                                       // left wall
                 Rect(K0, -50, -30, 40, 0),                                                         // start floor
                 Poly(K0, { 40, -30, 40, 0, 46, 0, 46, -8, 64, -8, 64, 0, 70, 0, 70, -30 }),        // basin
                 Rect(K3, 46, -8, 64, -6),                                                          // thorn bed
                 Rect(K0, 46, 18, 64, 22),                                                          // branch
                 Rect(K0, 70, -30, 200, 0),
                 Rect(K1, 120, 0, 130, 5),                                                          // smooth pillar
                 Rect(K4, 194, -62, 224, -45),                                                      // pit bottom
                 Rect(K0, 198, 22, 220, 26),                                                        // over the pit
                 Rect(K0, 218, -30, 360, 0),
                 Poly(K0, { 290, 0, 290, 2, 284, 2, 284, 6, 316, 6, 316, 2, 310, 2, 310, 0 }),      // mushroom
                 Rect(K0, 360, -30, 370, 60),                                                       // end wall
             },
             {
                 { F0, -10, 3 }, { F0, 10, 3 }, { F0, 55, 10 }, { QS, 100, 3 }, { F0, 150, 3 }, { F0, 170, 3 },
                 { F6, 209, 10 }, { QS, 250, 3 }, { F6, 300, 12 }, { F7, 330, 4 }, { EX, 345, 3 },
             },
             { { Gem, 100, 0, 1, 0 }, { Gem, 250, 0, 1, 0 }, { Arch, 345, 0, 2, 0 }, { Rock, 160, 0, 1.5f, 0.8f } } };
}

// Autumn: gusts push right. An invisible bridge over a drop, shown by a line of flies; a low slick wall;
// a trench with a death strip to leap; the exit by the end wall.
LevelDef Windy()
{
    return { "03_Windy.lvl", -30, 3, -110, 110, 460, -120, 2,
             {
                 Rect(K0, -60, -30, -50, 60),   // left wall
                 Rect(K0, -50, -30, 30, 0),
                 Rect(K5, 25, -100, 95, -50),   // under the bridge
                 Rect(K0, 30, -3, 90, 0, 0),    // the invisible bridge
                 Rect(K0, 90, -30, 260, 0),
                 Rect(K2, 170, 0, 178, 6),      // slick wall
                 Rect(K0, 150, 24, 200, 29),    // ceiling
                 Rect(K0, 260, -30, 276, -12),  // trench floor
                 Rect(K4, 260, -12, 276, -10),  // death strip
                 Rect(K0, 252, 22, 284, 27),    // ceiling over the trench
                 Rect(K0, 276, -30, 400, 0),
                 Rect(K0, 400, -30, 410, 60),   // end wall
             },
             {
                 { F0, 45, 3 }, { F0, 60, 3 }, { F0, 75, 3 }, { QS, 120, 3 }, { F6, 200, 18 }, { F7, 268, 8 },
                 { F7, 290, 4 }, { QS, 320, 3 }, { EX, 385, 3 },
             },
             { { Rock, 10, 0, 1.5f, 0.5f }, { Rock, 230, 0, 1.5f, -0.4f }, { Gem, 120, 0, 1, 0 }, { Gem, 320, 0, 1, 0 },
               { Arch, 385, 0, 2, 0 } } };
}

// Winter: five ice floes over an abyss, 56 long with gaps of 14 (one running leap from each floe to the
// next), a ceiling with icicles above leaping height and a smooth stretch where wires slip, the exit on
// the far landing.
LevelDef Frost()
{
    LevelDef level { "04_Frost.lvl", -30, 3, -110, 90, 540, -130, 3,
                     {
                         Rect(K1, -60, -30, -50, 70),  // left wall
                         Rect(K0, -50, -30, 20, 0),    // start ledge
                         Rect(K5, 15, -120, 390, -70), // the abyss
                         Rect(K0, 20, 24, 190, 34),
                         Rect(K1, 190, 24, 230, 34),   // no wire here
                         Rect(K0, 230, 24, 400, 34),
                         Icicle(60, 24), Icicle(140, 24), Icicle(220, 24), Icicle(300, 24),
                         Rect(K0, 384, -30, 480, 0),   // landing
                         Rect(K0, 480, -30, 490, 70),  // end wall
                     },
                     {
                         { F0, 0, 3 }, { F6, 140, 10 }, { F7, 210, 12 }, { F6, 300, 10 }, { EX, 460, 3 },
                         { QS, 132, 3 }, { QS, 272, 3 },
                     },
                     { { Arch, 460, 0, 2, 0 }, { Rock, 430, 0, 1.5f, 0.2f }, { Gem, 132, 0, 1, 0 }, { Gem, 272, 0, 1, 0 } } };
    // Floes 56 long with gaps of 14, stone and slick in turn, a fly over each gap.
    for (int i = 0; i < 5; ++i) {
        const float x = 34.0f + 70.0f * float(i);
        level.shapes.push_back(Rect(i % 2 ? K2 : K0, x, -6, x + 56, 0));
        level.objects.push_back({ F0, x - 7, 8 });
    }
    return level;
}

// Not in the list: every kind, object and prop once, for trying things out and as the file to open for a
// new level in the editor.
LevelDef Sandbox()
{
    return { "Sandbox.lvl", 0, 3, -150, 80, 350, -100, 0,
             {
                 Rect(K0, -110, -20, -100, 40), // left wall
                 Rect(K0, -100, -20, 120, 0),
                 Rect(K0, 150, -20, 300, 0),
                 Rect(K0, 300, -20, 310, 40),   // right wall
                 Rect(K5, 115, -90, 155, -40),  // under the gap
                 Rect(K1, 20, 0, 30, 4), Rect(K2, 40, 0, 50, 4), Rect(K3, 60, 0, 70, 2), Rect(K0, 80, 0, 90, 4, 0),
                 Rect(K4, 260, 0, 270, 2),
                 Rect(K0, -20, 22, 110, 26), Rect(K1, 110, 22, 160, 26),
             },
             {
                 { HA, -40, 3 }, { HB, 100, 10 }, { HC, 215, 3 }, { QS, 165, 3 }, { EX, 285, 3 }, { F0, -20, 3 },
                 { F6, 240, 10 }, { F7, 255, 10 },
             },
             { { Rock, -70, 0, 1.5f, 0 }, { Gem, 165, 0, 1, 0 }, { Arch, 285, 0, 2, 0 } } };
}

void WriteLevel(const std::string& root, const LevelDef& def)
{
    const std::string path = root + "/levels/" + def.file;
    CFileStream stream(path, CFileStream::ModeWrite);
    CSerializer s(&stream);
    CLevelHeader header;
    header.m_Start = CVector2(def.startX, def.startY);
    header.m_Bounds = CVector4(def.left, def.top, def.right, def.bottom);
    header.m_Season = def.season;
    WriteLevelHeader(s, header);

    WriteRecordCount(s, uint32_t(def.shapes.size()));
    for (const ShapeDef& d : def.shapes) {
        CShape shape;
        for (size_t i = 0; i + 1 < d.outline.size(); i += 2)
            shape.AddPoint(CVector2(d.outline[i], d.outline[i + 1]));
        shape.Material() = d.kind;
        shape.VisibleFlag() = d.visible;
        shape.Build();
        // Built again from its own records, as the editor does when it opens the file: a counter-clockwise
        // outline is turned round by the first build, and only the second gives the bytes that the editor
        // saves back.
        CShape stored;
        for (uint32_t i = 0; i < shape.PointCount(); ++i)
            stored.AddPoint(shape.m_Points[i]);
        stored.Material() = shape.Material();
        stored.VisibleFlag() = shape.VisibleFlag();
        stored.Build();
        if (shape.BuildState() != CShape::Built || stored.BuildState() != CShape::Built)
            throw std::runtime_error(std::string("a shape of ") + def.file + " does not decompose");
        WriteShapeRecord(s, stored);
    }

    WriteRecordCount(s, uint32_t(def.props.size()));
    for (const PropDef& p : def.props)
        WritePropRecord(s, p.mesh, CVector3(p.x, p.y, p.z), p.rotation);

    WriteRecordCount(s, uint32_t(def.objects.size()));
    for (const ObjectDef& o : def.objects)
        WriteLevelObject(s, CLevelObject(o.type, CVector2(o.x, o.y)));
    stream.FlushWriteBuffer();
    if (!stream.WriteOk() || !stream.Close())
        throw std::runtime_error("cannot write " + path);
}

} // namespace

void WriteLevels(const std::string& root)
{
    WriteFile(root, "levels/list", std::string("01_Meadow.lvl\r\n02_Orchard.lvl\r\n03_Windy.lvl\r\n04_Frost.lvl\r\n[end]\r\n"));
    for (const LevelDef& def : { Meadow(), Orchard(), Windy(), Frost(), Sandbox() })
        WriteLevel(root, def);
}

} // namespace content
